import type { ToastControl } from './useToast';

/** The message line at the bottom of the window. */
export function ToastLine({ control }: { control: ToastControl }) {
  const { toast } = control;
  return (
    <div class="shell-toast-slot">
      {toast && (
        <div class="shell-toast" role="status" key={toast.id}>
          <span class="shell-toast-text">{toast.message}</span>
          {toast.undo && (
            <button
              type="button"
              class="shell-toast-button"
              onClick={() => void control.pressUndo()}
            >
              Undo
            </button>
          )}
          {toast.action && (
            <button type="button" class="shell-toast-button" onClick={control.pressAction}>
              {toast.action.label}
            </button>
          )}
          <button
            type="button"
            class="shell-toast-close"
            aria-label="Close message"
            onClick={control.dismiss}
          >
            ✕
          </button>
        </div>
      )}
    </div>
  );
}
