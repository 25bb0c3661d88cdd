import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';

export interface PanelProps {
  title: string;
  /** Buttons beside the title. */
  actions?: ComponentChildren;
  children: ComponentChildren;
}

/** A titled part of a page on its own surface. */
export function Panel({ title, actions, children }: PanelProps) {
  const id = useId();
  return (
    <section class="gx-panel" aria-labelledby={id}>
      <div class="gx-panel-head">
        <h2 id={id}>{title}</h2>
        {actions}
      </div>
      {children}
    </section>
  );
}

/** A small raised box: one thing of a list, or a screen of its own when raised. */
export function Card({
  raised = false,
  class: extra,
  children,
}: {
  raised?: boolean;
  /** A page's layout class: where the card sits and how wide it is. */
  class?: string;
  children: ComponentChildren;
}) {
  const classes = raised ? 'gx-card gx-card-raised' : 'gx-card';
  return <div class={extra ? `${classes} ${extra}` : classes}>{children}</div>;
}
