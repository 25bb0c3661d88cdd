import { Button, StatusBox } from '@gantrex/theme/controls';
import { Component, type ComponentChildren, Fragment } from 'preact';

export const PAGE_FAILED = 'This page hit a problem and was closed. Your other pages are fine.';

interface Props {
  /** The page key, for the console. */
  page: string;
  children: ComponentChildren;
}

interface State {
  failed: boolean;
  /** Counts the fresh starts, so "Open it again" draws a new copy of the page. */
  attempt: number;
}

/**
 * Keeps a page that throws while it draws from taking the shell down with
 * it: the page is closed and replaced by a note, the menu, the top bar, the
 * message line and quick search stay as they are, and the error goes to the
 * console for whoever looks into it. The shell starts a new boundary with
 * every page, so the next page always starts clean.
 */
export class PageErrorBoundary extends Component<Props, State> {
  override state: State = { failed: false, attempt: 0 };

  static override getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.error(`The ${this.props.page} page failed while drawing:`, error);
  }

  override render() {
    if (!this.state.failed)
      return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
    return (
      <section class="shell-page" aria-label="Page closed">
        <StatusBox
          tone="error"
          action={
            <span class="shell-page-failed-actions">
              <Button
                onClick={() => this.setState({ failed: false, attempt: this.state.attempt + 1 })}
              >
                Open it again
              </Button>
              <a href="#/home">Go to the dashboard</a>
            </span>
          }
        >
          {PAGE_FAILED}
        </StatusBox>
      </section>
    );
  }
}
