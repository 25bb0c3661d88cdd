import { DateInput } from '@gantrex/theme/controls';
import { dayLabel, isRealDate } from '../core/dates';
import { moneyWithCents } from '../core/money';
import { ConfirmDialog } from './ConfirmDialog';
import { addDays } from './invoiceRules';

export const INVOICE_DATE_PROBLEM = 'Invoice date: choose a real date.';

export interface SendInvoiceDialogProps {
  /** The number it is sent as: the company's prefix and next invoice number. */
  nextNumber: string;
  customerName: string;
  totalCents: number;
  termsDays: number;
  issueDate: string;
  onIssueDate: (date: string) => void;
  busy: boolean;
  error?: string;
  onConfirm: () => void;
  onClose: () => void;
}

/** The question before an invoice is sent: its number, who it goes to, its date and total. */
export function SendInvoiceDialog(props: SendInvoiceDialogProps) {
  const due = addDays(props.issueDate, props.termsDays);
  const realDate = isRealDate(props.issueDate);
  return (
    <ConfirmDialog
      title="Send this invoice?"
      confirmLabel={`Send as ${props.nextNumber}`}
      busy={props.busy}
      confirmDisabled={!realDate}
      error={props.error}
      onConfirm={props.onConfirm}
      onClose={props.onClose}
    >
      <p>
        It gets the next number and is locked. This cannot be undone: a mistake is fixed by voiding
        it (the number stays used).
      </p>
      <p>
        To <strong>{props.customerName || 'no customer chosen'}</strong>.
      </p>
      <DateInput
        label="Invoice date"
        help={due ? `Due ${dayLabel(due)} (net ${props.termsDays}).` : undefined}
        problem={realDate ? undefined : INVOICE_DATE_PROBLEM}
        value={props.issueDate}
        onInput={(event) => props.onIssueDate(event.currentTarget.value)}
      />
      <p class="bill-sub">Total about {moneyWithCents(props.totalCents)}.</p>
    </ConfirmDialog>
  );
}
