import { Button, Dialog, DialogActions } from '@gantrex/theme/controls';
import type { ComponentChildren } from 'preact';

export interface ConfirmDialogProps {
  title: string;
  confirmLabel: string;
  /** Destructive actions confirm in the danger style. */
  danger?: boolean;
  busy: boolean;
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
  onConfirm,
  onClose,
  children,
}: ConfirmDialogProps) {
  return (
    <Dialog title={title} onClose={onClose} boxClass="bill-dialog">
      <div class="bill-dialog-body">{children}</div>
      <DialogActions>
        <Button variant="quiet" onClick={onClose}>
          Cancel
        </Button>
        <Button
          variant={danger ? 'danger' : 'primary'}
          disabled={busy}
          busy={busy}
          onClick={onConfirm}
        >
          {confirmLabel}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
