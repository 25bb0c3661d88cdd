import { Button, DateInput, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import { dayLabel } from '../core/dates';
import { moneyWithCents, parseDollars } from '../core/money';
import type { ActionRunner } from '../core/useAction';
import type { Notify } from '../core/shell/useToast';
import type { BackendClient } from '../core/api';
import { newId } from '../projects/newId';
import { type ChequeForm, chequeProblem, type Invoice, type Payment } from './invoiceRules';
import { ReasonDialog } from './ReasonDialog';
import { StatusPill } from './StatusPill';

export interface PaymentsPanelProps {
  client: BackendClient;
  companyId: string;
  invoice: Invoice;
  payments: Payment[];
  /** The cheque form, kept by the page so a reload can fill in the new balance. */
  cheque: ChequeForm;
  onCheque: (cheque: ChequeForm) => void;
  /** A fresh cheque form dated today in the company's calendar. */
  newCheque: () => ChequeForm;
  today: string;
  action: ActionRunner;
  notify: Notify;
  reload: () => void;
}

/** The cheques of a sent invoice: what came in, what was voided, and the form for the next one. */
export function PaymentsPanel(props: PaymentsPanelProps) {
  const { client, companyId, invoice, cheque, onCheque, action, notify, reload } = props;
  const { busy, run, error, setError } = action;
  const [voiding, setVoiding] = useState<Payment | null>(null);
  const balance = invoice.total_cents - invoice.paid_cents;

  function recordCheque(): void {
    void run(async () => {
      const problem = chequeProblem(cheque, balance, props.today);
      if (problem) throw new Error(problem);
      const paymentId = newId();
      const reference = cheque.reference.trim();
      const note = cheque.note.trim();
      await client.rpc('billing_record_payment', {
        p_tenant_id: companyId,
        p_payment: {
          id: paymentId,
          invoice_id: invoice.id,
          method: 'cheque',
          reference,
          received_on: cheque.receivedOn,
          amount_cents: parseDollars(cheque.amount).value,
          note: note === '' ? null : note,
        },
      });
      onCheque(props.newCheque());
      notify(`Cheque ${reference} recorded.`, async () => {
        await client.rpc('billing_void_payment', {
          p_tenant_id: companyId,
          p_payment_id: paymentId,
          p_reason: 'Undo: recorded by mistake',
        });
        reload();
      });
      reload();
    });
  }

  function voidPayment(payment: Payment, reason: string): void {
    void run(async () => {
      await client.rpc('billing_void_payment', {
        p_tenant_id: companyId,
        p_payment_id: payment.id,
        p_reason: reason,
      });
      setVoiding(null);
      notify(`Cheque ${payment.reference} voided. The balance owing went back up.`);
      reload();
    });
  }

  return (
    <section class="bill-panel" aria-label="Payments">
      <h2>Payments</h2>
      <p class="bill-sub">
        Paid {moneyWithCents(invoice.paid_cents)} of {moneyWithCents(invoice.total_cents)}
      </p>
      {props.payments.length === 0 ? (
        <p>No payments yet.</p>
      ) : (
        <table class="bill-table" aria-label="Cheques">
          <thead>
            <tr>
              <th scope="col">Cheque</th>
              <th scope="col">Received</th>
              <th scope="col" class="gx-num">
                Amount
              </th>
              <th scope="col">Status</th>
              <th scope="col">
                <span class="bill-hidden">Void</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {props.payments.map((payment) => (
              <tr key={payment.id}>
                <td>
                  <strong>{payment.reference}</strong>
                  {payment.note && <div class="bill-sub">{payment.note}</div>}
                </td>
                <td>{dayLabel(payment.received_on)}</td>
                <td class="gx-num">{moneyWithCents(payment.amount_cents)}</td>
                <td>
                  <StatusPill
                    status={
                      payment.voided_at
                        ? { label: `Voided: ${payment.void_reason ?? ''}`, tone: 'off' }
                        : { label: 'Received', tone: 'ok' }
                    }
                  />
                </td>
                <td>
                  {!payment.voided_at && (
                    <Button
                      size="small"
                      disabled={busy}
                      onClick={() => {
                        setError('');
                        setVoiding(payment);
                      }}
                    >
                      Void
                    </Button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {invoice.status === 'issued' && balance > 0 && (
        <form
          class="bill-form"
          aria-label="Record a cheque"
          onSubmit={(event) => {
            event.preventDefault();
            recordCheque();
          }}
        >
          <TextInput
            label="Cheque number"
            maxLength={40}
            placeholder="000123"
            value={cheque.reference}
            onInput={(event) => onCheque({ ...cheque, reference: event.currentTarget.value })}
          />
          <DateInput
            label="Date received"
            value={cheque.receivedOn}
            onInput={(event) => onCheque({ ...cheque, receivedOn: event.currentTarget.value })}
          />
          <TextInput
            label="Amount ($)"
            inputMode="decimal"
            value={cheque.amount}
            onInput={(event) => onCheque({ ...cheque, amount: event.currentTarget.value })}
          />
          <TextInput
            label="Note"
            maxLength={500}
            placeholder="Optional"
            value={cheque.note}
            onInput={(event) => onCheque({ ...cheque, note: event.currentTarget.value })}
          />
          <Button type="submit" variant="primary" busy={busy}>
            Record cheque
          </Button>
        </form>
      )}
      {voiding && (
        <ReasonDialog
          title={`Void cheque ${voiding.reference}?`}
          confirmLabel="Void payment"
          placeholder="Cheque bounced"
          busy={busy}
          error={error}
          onConfirm={(reason) => voidPayment(voiding, reason)}
          onClose={() => setVoiding(null)}
        >
          <p>
            The payment stays in the ledger as voided and the balance owing goes back up by{' '}
            {moneyWithCents(voiding.amount_cents)}. This cannot be undone.
          </p>
        </ReasonDialog>
      )}
    </section>
  );
}
