import { Button, Dialog, DialogActions } from '@gantrex/theme/controls';
import type { ComponentChildren } from 'preact';

export interface ConfirmDialogProps {
  title: string;
  confirmLabel: string;
  /** Destructive actions confirm in the danger style. */
  danger?: boolean;
  busy: boolean;
  /** The confirm button waits for something the dialog asks for (a reason). */
  confirmDisabled?: boolean;
  /** The action's error, shown inside the dialog: the page's error line is under it. */
  error?: string;
  onConfirm: () => void;
  onClose: () => void;
  children: ComponentChildren;
}

/** The question before a billing action that cannot be undone. */
export function ConfirmDialog({
  title,
  confirmLabel,
  danger = false,
  busy,
  confirmDisabled = false,
  error,
  onConfirm,
  onClose,
  children,
}: ConfirmDialogProps) {
  return (
    <Dialog title={title} onClose={onClose} boxClass="bill-dialog" error={error}>
      <div class="bill-dialog-body">{children}</div>
      <DialogActions>
        <Button variant="quiet" onClick={onClose}>
          Cancel
        </Button>
        <Button
          variant={danger ? 'danger' : 'primary'}
          disabled={busy || confirmDisabled}
          busy={busy}
          onClick={onConfirm}
        >
          {confirmLabel}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
