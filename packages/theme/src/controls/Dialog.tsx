import type { ComponentChildren } from 'preact';
import { useEffect, useId, useRef } from 'preact/hooks';
import { StatusBox } from './StatusBox';

const FOCUSABLE =
  'input:not([disabled]):not([type="hidden"]), textarea:not([disabled]), select:not([disabled]), button:not([disabled]), a[href]';

/** The box's enabled controls and links, in document order. */
export function focusableIn(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>(FOCUSABLE));
}

export interface DialogProps {
  title: string;
  wide?: boolean;
  onClose: () => void;
  /** An area's own class for the box, beside the dialog's. */
  boxClass?: string;
  /**
   * What went wrong with the dialog's action. It is shown inside the box, under
   * the title: the page's own error line lies under the overlay, out of sight.
   */
  error?: string;
  children: ComponentChildren;
}

/**
 * The modal: a dimmed overlay and a box named by its title. Escape or a press on the overlay
 * closes it without asking, Tab and Shift+Tab cycle through the box's controls, and focus goes
 * back where it was when it closes. The first control (or the one marked data-autofocus) takes
 * focus when it opens. Its action's error shows inside it.
 */
export function Dialog({ title, wide = false, onClose, boxClass, error, children }: DialogProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const current = box.current;
    if (!current) return;
    const opener = document.activeElement as HTMLElement | null;
    const first = current.querySelector<HTMLElement>('[data-autofocus]') ?? focusableIn(current)[0];
    first?.focus();

    function onKey(event: KeyboardEvent): void {
      if (event.key === 'Escape') {
        event.preventDefault();
        close.current();
        return;
      }
      if (event.key !== 'Tab' || !current) return;
      const items = focusableIn(current);
      if (items.length === 0) return;
      event.preventDefault();
      const at = items.indexOf(document.activeElement as HTMLElement);
      const step = event.shiftKey ? -1 : 1;
      const next = at === -1 ? (event.shiftKey ? items.length - 1 : 0) : at + step;
      items[(next + items.length) % items.length]!.focus();
    }
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const classes = ['gx-dialog'];
  if (boxClass) classes.push(boxClass);
  if (wide) classes.push('wide');
  return (
    <div
      class="gx-overlay overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close.current();
      }}
    >
      <div
        ref={box}
        class={classes.join(' ')}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <h2 id={titleId} class="gx-dialog-title">
          {title}
        </h2>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        {children}
      </div>
    </div>
  );
}

/** The row of buttons at the foot of a dialog, the main one last. */
export function DialogActions({ children }: { children: ComponentChildren }) {
  return <div class="gx-dialog-actions">{children}</div>;
}
