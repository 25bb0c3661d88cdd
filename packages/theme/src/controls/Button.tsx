import type { JSX } from 'preact';

export type ButtonVariant = 'primary' | 'secondary' | 'danger' | 'quiet' | 'link';
export type ButtonSize = 'small' | 'standard' | 'large';

export interface ButtonProps extends Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, 'size'> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** Work started by the button is running: it shows a spinner and cannot be pressed again. */
  busy?: boolean;
}

/** The one button: primary, secondary, danger, quiet or link-like, in three sizes. */
export function Button({
  variant = 'secondary',
  size = 'standard',
  busy = false,
  disabled,
  type = 'button',
  class: extra,
  children,
  ...rest
}: ButtonProps) {
  const classes = ['gx-button', `gx-button-${variant}`];
  if (size !== 'standard') classes.push(`gx-button-${size}`);
  if (typeof extra === 'string' && extra) classes.push(extra);
  return (
    <button
      {...rest}
      type={type}
      class={classes.join(' ')}
      disabled={Boolean(disabled) || busy}
      aria-busy={busy ? 'true' : undefined}
    >
      {busy && <span class="gx-spinner" aria-hidden="true" />}
      {children}
    </button>
  );
}
