import type { ComponentChildren } from 'preact';

export type StatusTone = 'info' | 'ok' | 'warning' | 'error';

export interface StatusBoxProps {
  tone: StatusTone;
  title?: string;
  /** A button that deals with it (try again, open the page). */
  action?: ComponentChildren;
  children: ComponentChildren;
}

/**
 * A boxed message on the page: an error is announced at once (alert), the others when the
 * reader gets to them (status).
 */
export function StatusBox({ tone, title, action, children }: StatusBoxProps) {
  return (
    <div class={`gx-status gx-status-${tone}`} role={tone === 'error' ? 'alert' : 'status'}>
      <div class="gx-status-body">
        {title && <strong class="gx-status-title">{title}</strong>}
        {children}
      </div>
      {action}
    </div>
  );
}
