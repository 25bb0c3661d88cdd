import { useState } from 'preact/hooks';

export interface ToastProps {
  message: string;
  /** Reverses what the message reports, and reports its own failure; the button shows while it is set. */
  onUndo?: () => void | Promise<void>;
  action?: { label: string; run: () => void };
  onClose: () => void;
}

/** The message at the bottom of the window, with Undo and one more action when given. */
export function Toast({ message, onUndo, action, onClose }: ToastProps) {
  const [undoing, setUndoing] = useState(false);
  return (
    <div class="gx-toast" role="status">
      <span class="gx-toast-text">{message}</span>
      {onUndo && (
        <button
          type="button"
          class="gx-toast-button"
          disabled={undoing}
          onClick={() => {
            // One press, one undo: a second press while it runs would reverse it twice.
            setUndoing(true);
            void Promise.resolve()
              .then(onUndo)
              .catch(() => undefined)
              .finally(() => setUndoing(false));
          }}
        >
          Undo
        </button>
      )}
      {action && (
        <button type="button" class="gx-toast-button" onClick={action.run}>
          {action.label}
        </button>
      )}
      <button
        type="button"
        class="gx-toast-button gx-toast-close"
        aria-label="Close message"
        onClick={onClose}
      >
        ✕
      </button>
    </div>
  );
}
