import { TextInput } from '@gantrex/theme/controls';
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { ConfirmDialog } from './ConfirmDialog';

export const REASON_MIN = 3;
export const REASON_MAX = 500;
export const REASON_HELP = 'Say why, in 3 to 500 characters. It is kept with the record.';

/** Whether a typed reason is long enough to void with. */
export function reasonFits(reason: string): boolean {
  const length = Array.from(reason.trim()).length;
  return length >= REASON_MIN && length <= REASON_MAX;
}

export interface ReasonDialogProps {
  title: string;
  confirmLabel: string;
  placeholder: string;
  busy: boolean;
  error?: string;
  /** Gets the trimmed reason. */
  onConfirm: (reason: string) => void;
  onClose: () => void;
  children: ComponentChildren;
}

/**
 * A void that needs its reason: the box says how long it must be, and the
 * button waits until it is. Each dialog has its own box, so a reason typed
 * for one never turns up in another.
 */
export function ReasonDialog(props: ReasonDialogProps) {
  const [reason, setReason] = useState('');
  return (
    <ConfirmDialog
      title={props.title}
      confirmLabel={props.confirmLabel}
      danger
      busy={props.busy}
      confirmDisabled={!reasonFits(reason)}
      error={props.error}
      onConfirm={() => props.onConfirm(reason.trim())}
      onClose={props.onClose}
    >
      {props.children}
      <TextInput
        label="Reason"
        maxLength={REASON_MAX}
        placeholder={props.placeholder}
        help={REASON_HELP}
        value={reason}
        onInput={(event) => setReason(event.currentTarget.value)}
      />
    </ConfirmDialog>
  );
}
