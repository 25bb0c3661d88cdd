import {
  Button,
  DateInput,
  Select,
  Skeleton,
  StatusBox,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { dayLabel, todayDate } from '../core/dates';
import { errorText } from '../core/errorText';
import { moneyWithCents, parseDollars } from '../core/money';
import { percentText } from '../core/percent';
import type { PageProps } from '../core/shell/pages';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import type { DocumentCustomer } from '../documents/documentModel';
import { DocumentView } from '../documents/DocumentView';
import { IssuedHistory } from '../documents/IssuedHistory';
import { LEGACY_NOTE } from '../documents/LegacyDocument';
import { PreviewPane } from '../documents/PreviewPane';
import { PrintButtons } from '../documents/PrintButtons';
import { newId } from '../projects/newId';
import { DocumentWordingPanel } from '../templates/DocumentWordingPanel';
import './billing.css';
import { documentSums, taxLabel } from '../money-rules/billingMath';
import { ConfirmDialog } from './ConfirmDialog';
import type { ContractLine } from './ContractView';
import { documentFileName, previewLines, samePayload } from './documentRules';
import {
  addDays,
  type ChequeForm,
  chequeProblem,
  type Invoice,
  INVOICE_COLUMNS,
  type InvoiceForm,
  type InvoicePayload,
  invoicePayload,
  invoiceStatus,
  invoiceTermsProblem,
  type Payment,
  percentTexts,
  progressRows,
} from './invoiceRules';
import { LineEditor } from './LineEditor';
import {
  dollarsWithCents,
  rowFromStored,
  rowKeys,
  rowsProblem,
  type StoredLine,
} from '../money-rules/lineRows';
import { useLookups } from './lookups';
import { useDraftWording } from './useDraftWording';
import { StatusPill } from './StatusPill';
import { SumsBox } from './SumsBox';

const LINE_COLUMNS =
  'position,description,quantity,unit,unit_price_cents,amount_cents,tax_code,contract_line_id,progress_to_date_bp';
const PAYMENT_COLUMNS =
  'id,invoice_id,method,reference,received_on,amount_cents,note,recorded_at,voided_at,void_reason';

interface Loaded {
  invoice: Invoice;
  lines: StoredLine[];
  payments: Payment[];
  contract: ContractLine[];
  siteAddress: string;
  /** Counts the reads, so the wording panel starts again from each one. */
  read: number;
}

type Asking =
  { kind: 'send' } | { kind: 'void' } | { kind: 'void-payment'; payment: Payment } | null;

const newCheque = (): ChequeForm => ({
  reference: '',
  receivedOn: todayDate(),
  amount: '',
  note: '',
});

/** The invoice page: progress against the contract, extra lines, sending, voiding and cheques. */
export default function InvoicePage({ client, companyId, tenantName, id, go, notify }: PageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [missing, setMissing] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [form, setForm] = useState<InvoiceForm | null>(null);
  const [asking, setAsking] = useState<Asking>(null);
  const [issueDate, setIssueDate] = useState(todayDate());
  const [reason, setReason] = useState('');
  const [cheque, setCheque] = useState<ChequeForm>(newCheque);
  const nextKey = useRef(rowKeys()).current;
  const reads = useRef(0);
  const { error, setError, busy, run } = useAction();
  const lookups = useLookups(client, companyId, setError);
  const reload = useCallback(() => setReloads((count) => count + 1), []);
  const wording = useDraftWording();

  useEffect(() => {
    let current = true;
    const company = encodeURIComponent(companyId);
    const invoiceId = encodeURIComponent(id);
    (async () => {
      const [found, lines, payments] = await Promise.all([
        client.select<Invoice>(
          'invoices',
          `select=${INVOICE_COLUMNS}&tenant_id=eq.${company}&id=eq.${invoiceId}`,
        ),
        client.select<StoredLine>(
          'invoice_lines',
          `select=${LINE_COLUMNS}&tenant_id=eq.${company}&invoice_id=eq.${invoiceId}&order=position`,
        ),
        client.select<Payment>(
          'payments',
          `select=${PAYMENT_COLUMNS}&tenant_id=eq.${company}&invoice_id=eq.${invoiceId}&order=recorded_at.asc`,
        ),
      ]);
      const invoice = found[0];
      if (!invoice) {
        if (current) setMissing(true);
        return;
      }
      const [contract, sites] = await Promise.all([
        client.rpc<ContractLine[]>('billing_contract', {
          p_tenant_id: companyId,
          p_project_id: invoice.project_id,
        }),
        client.select<{ site_address: string | null }>(
          'project_sites',
          `select=site_address&tenant_id=eq.${company}&project_id=eq.${encodeURIComponent(invoice.project_id)}`,
        ),
      ]);
      if (!current) return;
      setLoaded({
        invoice,
        lines,
        payments,
        contract: contract ?? [],
        siteAddress: sites[0]?.site_address ?? '',
        read: (reads.current += 1),
      });
      setForm({
        customerId: invoice.customer_id ?? '',
        customerRef: invoice.customer_ref ?? '',
        terms: invoice.terms_days === null ? '' : String(invoice.terms_days),
        notes: invoice.notes ?? '',
        percents: percentTexts(lines),
        rows: lines
          .filter((line) => !line.contract_line_id)
          .map((line) => rowFromStored(line, nextKey())),
      });
      const balance = invoice.total_cents - invoice.paid_cents;
      setCheque((now) => ({
        ...now,
        amount: invoice.status === 'issued' ? dollarsWithCents(balance) : '',
      }));
    })().catch((failure: unknown) => current && setError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [client, companyId, id, reloads, nextKey, setError]);

  const invoice = loaded?.invoice ?? null;
  const draft = invoice?.status === 'draft';
  const stored = useMemo(() => {
    if (!loaded) return null;
    const rows = loaded.lines
      .filter((line) => !line.contract_line_id)
      .map((line) => rowFromStored(line, 'stored'));
    return invoicePayload(loaded.invoice, loaded.contract, {
      customerId: loaded.invoice.customer_id ?? '',
      customerRef: loaded.invoice.customer_ref ?? '',
      terms: loaded.invoice.terms_days === null ? '' : String(loaded.invoice.terms_days),
      notes: loaded.invoice.notes ?? '',
      percents: percentTexts(loaded.lines),
      rows,
    });
  }, [loaded]);
  const payload = invoice && form && loaded ? invoicePayload(invoice, loaded.contract, form) : null;
  const formChanged = Boolean(draft && payload && stored && !samePayload(payload, stored));
  // Unsaved wording counts too: what is sent must be what the preview shows.
  const changed = formChanged || Boolean(draft && wording.changed);
  useUnsavedGuard(changed);

  if (missing) {
    return (
      <section class="bill-page">
        <StatusBox tone="error">Invoice not found in this company.</StatusBox>
        <Button onClick={() => go({ page: 'invoices' })}>Back to invoices</Button>
      </section>
    );
  }
  if (!loaded || !invoice || !form || !stored || !payload) {
    return (
      <section class="bill-page">
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <Skeleton lines={12} />
      </section>
    );
  }

  const settings = lookups.settings;
  const today = todayDate();
  const progress = progressRows(loaded.contract, form.percents);
  const termsNumber =
    Number.isFinite(Number(form.terms.trim())) && form.terms.trim() !== ''
      ? Number(form.terms.trim())
      : 0;
  const shownTerms = draft ? termsNumber : (invoice.terms_days ?? 0);
  const draftLines: StoredLine[] = [
    ...progress
      .filter((row) => row.bp !== null)
      .map((row) => ({
        position: 0,
        description: row.line.description,
        quantity: null,
        unit: null,
        unit_price_cents: null,
        amount_cents: row.amount,
        tax_code: row.line.tax_code,
        contract_line_id: row.line.id,
        progress_to_date_bp: row.bp,
      })),
    ...previewLines(form.rows),
  ].map((line, index) => ({ ...line, position: index + 1 }));
  const shownLines = draft ? draftLines : loaded.lines;
  const gstRate = draft ? settings.gst_rate_bp : invoice.gst_rate_bp;
  const pstRate = draft ? settings.pst_rate_bp : invoice.pst_rate_bp;
  const sums = draft
    ? documentSums(draftLines, gstRate, pstRate)
    : {
        subtotal_cents: invoice.subtotal_cents,
        gst_cents: invoice.gst_cents,
        pst_cents: invoice.pst_cents,
        total_cents: invoice.total_cents,
      };
  const balance = invoice.total_cents - invoice.paid_cents;
  const heading = invoice.number_text ? `Invoice ${invoice.number_text}` : 'Draft invoice';
  const chosenCustomer =
    lookups.customers.find((c) => c.id === (draft ? form.customerId : invoice.customer_id)) ?? null;
  const customer: DocumentCustomer | null = draft
    ? chosenCustomer
    : invoice.bill_to
      ? (invoice.bill_to as unknown as DocumentCustomer)
      : chosenCustomer;
  const projectName = lookups.projects.find((p) => p.id === invoice.project_id)?.name ?? 'Project';
  const docDate = draft ? issueDate : (invoice.issue_date ?? today);
  const dueDate = draft ? addDays(issueDate, termsNumber) : (invoice.due_date ?? today);
  const facts = [
    { label: 'Invoice date', value: docDate, isDate: true },
    { label: 'Due date', value: dueDate, isDate: true },
    { label: 'Terms', value: `Net ${shownTerms}` },
    ...((draft ? form.customerRef.trim() : invoice.customer_ref)
      ? [
          {
            label: 'Your reference',
            value: (draft ? form.customerRef.trim() : invoice.customer_ref) ?? '',
          },
        ]
      : []),
  ];
  const fileName = documentFileName(heading, null, customer?.name ?? null);
  const nextNumber = `${settings.invoice_prefix}${settings.next_invoice_number}`;

  const save = (body: InvoicePayload & { expected_updated_at: string | null }) =>
    client.rpc<{ updated_at: string }>('billing_save_invoice', {
      p_tenant_id: companyId,
      p_invoice: body,
    });

  function saveDraft(): void {
    void run(async () => {
      const bad = progress.find((row) => row.problem);
      if (bad) throw new Error(`Contract line ${bad.line.position}: ${bad.problem}`);
      const problem = rowsProblem(form!.rows) || invoiceTermsProblem(form!.terms);
      if (problem) throw new Error(problem);
      const before = stored!;
      const answer = await save({ ...payload!, expected_updated_at: invoice!.updated_at });
      notify('Invoice saved.', async () => {
        await save({ ...before, expected_updated_at: answer.updated_at });
        reload();
      });
      reload();
    });
  }

  function send(): void {
    void run(async () => {
      if (changed) throw new Error('Save your changes first.');
      const answer = await client.rpc<{ number_text: string }>('billing_invoice_action', {
        p_tenant_id: companyId,
        p_invoice_id: invoice!.id,
        p_action: 'issue',
        p_issue_date: issueDate,
      });
      setAsking(null);
      notify(`Invoice ${answer.number_text} sent. Print it or save it as PDF to email.`);
      reload();
    });
  }

  function voidInvoice(): void {
    void run(async () => {
      await client.rpc('billing_invoice_action', {
        p_tenant_id: companyId,
        p_invoice_id: invoice!.id,
        p_action: 'void',
        p_reason: reason.trim(),
      });
      setAsking(null);
      setReason('');
      notify(
        `Invoice ${invoice!.number_text} voided. It keeps its number; its progress % is free to bill again.`,
      );
      reload();
    });
  }

  function deleteDraft(): void {
    void run(async () => {
      const before = stored!;
      await client.rpc('billing_invoice_action', {
        p_tenant_id: companyId,
        p_invoice_id: invoice!.id,
        p_action: 'delete',
      });
      notify('Draft invoice deleted.', async () => {
        await save({ ...before, expected_updated_at: null });
        go({ page: 'invoice', id: before.id });
      });
      go({ page: 'invoices' });
    });
  }

  function recordCheque(): void {
    void run(async () => {
      const problem = chequeProblem(cheque, balance, today);
      if (problem) throw new Error(problem);
      const paymentId = newId();
      const reference = cheque.reference.trim();
      const note = cheque.note.trim();
      await client.rpc('billing_record_payment', {
        p_tenant_id: companyId,
        p_payment: {
          id: paymentId,
          invoice_id: invoice!.id,
          method: 'cheque',
          reference,
          received_on: cheque.receivedOn,
          amount_cents: parseDollars(cheque.amount).value,
          note: note === '' ? null : note,
        },
      });
      setCheque(newCheque());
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

  function voidPayment(payment: Payment): void {
    void run(async () => {
      await client.rpc('billing_void_payment', {
        p_tenant_id: companyId,
        p_payment_id: payment.id,
        p_reason: reason.trim(),
      });
      setAsking(null);
      setReason('');
      notify(`Cheque ${payment.reference} voided. The balance owing went back up.`);
      reload();
    });
  }

  const reasonBox = (placeholder: string) => (
    <TextInput
      label="Reason"
      maxLength={500}
      placeholder={placeholder}
      value={reason}
      onInput={(event) => setReason(event.currentTarget.value)}
    />
  );

  return (
    <div class="bill-detail">
      <section class="bill-page">
        <a href="#/invoices">← Invoices</a>
        <div class="bill-head">
          <h1>{heading}</h1>
          <StatusPill status={invoiceStatus(invoice, today)} />
        </div>
        {invoice.status === 'void' && (
          <StatusBox tone="warning">
            <strong>Void.</strong> Reason: {invoice.void_reason}. A void invoice is kept with its
            number and owes nothing.
          </StatusBox>
        )}
        <div class="bill-panel">
          <strong>{projectName}</strong>
          {draft ? (
            <p>
              Type the % complete to date for each contract line (blank = not on this invoice) and
              add any extra lines. Sending gives the next number and locks it.
            </p>
          ) : (
            <p>
              Sent {dayLabel(invoice.issue_date)} · due {dayLabel(invoice.due_date)} · balance owing{' '}
              <strong>{moneyWithCents(balance)}</strong>.
            </p>
          )}
        </div>

        <div class="bill-actions">
          {draft && (
            <>
              <Button
                variant={formChanged ? 'primary' : 'secondary'}
                disabled={!formChanged || busy}
                onClick={saveDraft}
              >
                {formChanged ? 'Save' : 'Saved'}
              </Button>
              <Button
                variant={changed ? 'secondary' : 'primary'}
                disabled={changed || busy || draftLines.length === 0}
                onClick={() => {
                  setIssueDate(todayDate());
                  setAsking({ kind: 'send' });
                }}
              >
                Send invoice
              </Button>
            </>
          )}
          {invoice.status === 'issued' && invoice.paid_cents === 0 && (
            <Button
              variant="quiet"
              class="bill-danger"
              disabled={busy}
              onClick={() => setAsking({ kind: 'void' })}
            >
              Void invoice
            </Button>
          )}
          <PrintButtons
            fileName={fileName}
            run={run}
            busy={busy}
            notify={(message) => notify(message)}
          />
        </div>

        {error && <StatusBox tone="error">{error}</StatusBox>}

        {draft && (
          <div class="bill-form">
            <Select
              key={`Customer (bill to)-${lookups.customers.length}`}
              label="Customer (bill to)"
              value={form.customerId}
              options={lookups.customers.map((c) => ({ value: c.id, label: c.name }))}
              onChange={(event) => setForm({ ...form, customerId: event.currentTarget.value })}
            />
            <TextInput
              label="Customer PO / reference"
              help="Optional, e.g. the GC’s purchase order."
              maxLength={60}
              value={form.customerRef}
              onInput={(event) => setForm({ ...form, customerRef: event.currentTarget.value })}
            />
            <TextInput
              label="Payment terms (days)"
              inputMode="numeric"
              help={`Due ${form.terms.trim() || '0'} days after the invoice date.`}
              value={form.terms}
              onInput={(event) => setForm({ ...form, terms: event.currentTarget.value })}
            />
            <h2>Contract (progress billing)</h2>
            {loaded.contract.length === 0 ? (
              <p class="bill-sub">
                This project has no accepted estimate, so there is nothing to bill by %. Use extra
                lines below, or accept an estimate first.
              </p>
            ) : (
              <table class="bill-table" aria-label="Contract lines">
                <thead>
                  <tr>
                    <th scope="col">#</th>
                    <th scope="col">Line</th>
                    <th scope="col" class="gx-num">
                      Value
                    </th>
                    <th scope="col" class="gx-num">
                      Billed before
                    </th>
                    <th scope="col">% complete to date</th>
                    <th scope="col" class="gx-num">
                      This invoice
                    </th>
                  </tr>
                </thead>
                <tbody>
                  {progress.map((row) => (
                    <tr key={row.line.id}>
                      <td>{row.line.position}</td>
                      <td>
                        {row.line.description.split('\n')[0]}
                        <div class="bill-sub">{taxLabel(row.line.tax_code)}</div>
                      </td>
                      <td class="gx-num">{moneyWithCents(row.line.amount_cents)}</td>
                      <td class="gx-num">
                        {percentText(row.line.billed_bp)}
                        <div class="bill-sub">{moneyWithCents(row.line.billed_cents)}</div>
                      </td>
                      <td>
                        <TextInput
                          label={`Contract line ${row.line.position} percent complete to date`}
                          hideLabel
                          inputMode="decimal"
                          placeholder={row.line.billed_bp >= 10000 ? 'done' : ''}
                          problem={row.problem || undefined}
                          value={row.text}
                          onInput={(event) =>
                            setForm({
                              ...form,
                              percents: {
                                ...form.percents,
                                [row.line.id]: event.currentTarget.value,
                              },
                            })
                          }
                        />
                      </td>
                      <td class="gx-num">{row.bp === null ? '—' : moneyWithCents(row.amount)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
            <h2>Extra lines (not on the contract)</h2>
            <LineEditor
              label="Extra invoice lines"
              rows={form.rows}
              nextKey={nextKey}
              disabled={busy}
              onChange={(rows) => setForm({ ...form, rows })}
            />
            <TextArea
              label="Notes on the invoice"
              rows={2}
              maxLength={2000}
              value={form.notes}
              onInput={(event) => setForm({ ...form, notes: event.currentTarget.value })}
            />
            <SumsBox
              sums={sums}
              gstRateBp={gstRate}
              pstRateBp={pstRate}
              note="Preview. When you send, the database bills again from the latest numbers and fixes today’s tax rates on the invoice."
            />
            <Button variant="quiet" class="bill-danger" disabled={busy} onClick={deleteDraft}>
              Delete draft
            </Button>
          </div>
        )}

        {!draft && (
          <section class="bill-panel" aria-label="Payments">
            <h2>Payments</h2>
            <p class="bill-sub">
              Paid {moneyWithCents(invoice.paid_cents)} of {moneyWithCents(invoice.total_cents)}
            </p>
            {loaded.payments.length === 0 ? (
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
                  {loaded.payments.map((payment) => (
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
                            onClick={() => setAsking({ kind: 'void-payment', payment })}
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
                  onInput={(event) =>
                    setCheque({ ...cheque, reference: event.currentTarget.value })
                  }
                />
                <DateInput
                  label="Date received"
                  value={cheque.receivedOn}
                  onInput={(event) =>
                    setCheque({ ...cheque, receivedOn: event.currentTarget.value })
                  }
                />
                <TextInput
                  label="Amount ($)"
                  inputMode="decimal"
                  value={cheque.amount}
                  onInput={(event) => setCheque({ ...cheque, amount: event.currentTarget.value })}
                />
                <TextInput
                  label="Note"
                  maxLength={500}
                  placeholder="Optional"
                  value={cheque.note}
                  onInput={(event) => setCheque({ ...cheque, note: event.currentTarget.value })}
                />
                <Button type="submit" variant="primary" busy={busy}>
                  Record cheque
                </Button>
              </form>
            )}
          </section>
        )}

        {draft && (
          <DocumentWordingPanel
            client={client}
            companyId={companyId}
            family="invoice"
            documentId={invoice.id}
            content={invoice.document_content}
            templateId={invoice.document_template_id}
            version={String(loaded.read)}
            notify={notify}
            reload={reload}
            onChangedChange={wording.setChanged}
            onWordingChange={wording.setEdited}
          />
        )}
        {!draft && !invoice.document_snapshot && <p class="bill-sub">{LEGACY_NOTE}</p>}
        {!draft && Boolean(invoice.document_snapshot) && (
          <IssuedHistory
            client={client}
            companyId={companyId}
            family="invoice"
            documentId={invoice.id}
          />
        )}

        {asking?.kind === 'send' && (
          <ConfirmDialog
            title="Send this invoice?"
            confirmLabel={`Send as ${nextNumber}`}
            busy={busy}
            onConfirm={send}
            onClose={() => setAsking(null)}
          >
            <p>
              It gets the next number and is locked. This cannot be undone: a mistake is fixed by
              voiding it (the number stays used).
            </p>
            <DateInput
              label="Invoice date"
              help={`Due ${dayLabel(addDays(issueDate || today, termsNumber))} (net ${termsNumber}).`}
              value={issueDate}
              onInput={(event) => setIssueDate(event.currentTarget.value)}
            />
            <p class="bill-sub">Total about {moneyWithCents(sums.total_cents)}.</p>
          </ConfirmDialog>
        )}
        {asking?.kind === 'void' && (
          <ConfirmDialog
            title={`Void invoice ${invoice.number_text ?? ''}?`}
            confirmLabel="Void invoice"
            danger
            busy={busy}
            onConfirm={voidInvoice}
            onClose={() => setAsking(null)}
          >
            <p>
              The invoice is kept with its number and owes nothing. Its progress % can be billed
              again on a new invoice. This cannot be undone.
            </p>
            {reasonBox('Wrong customer')}
          </ConfirmDialog>
        )}
        {asking?.kind === 'void-payment' && (
          <ConfirmDialog
            title={`Void cheque ${asking.payment.reference}?`}
            confirmLabel="Void payment"
            danger
            busy={busy}
            onConfirm={() => voidPayment(asking.payment)}
            onClose={() => setAsking(null)}
          >
            <p>
              The payment stays in the ledger as voided and the balance owing goes back up by{' '}
              {moneyWithCents(asking.payment.amount_cents)}. This cannot be undone.
            </p>
            {reasonBox('Cheque bounced')}
          </ConfirmDialog>
        )}
      </section>

      <PreviewPane>
        <DocumentView
          family="invoice"
          heading="Invoice"
          numberText={invoice.number_text}
          draft={draft}
          settings={settings}
          companyName={tenantName}
          customer={customer}
          projectName={projectName}
          siteAddress={loaded.siteAddress}
          facts={facts}
          lines={shownLines}
          gstRateBp={gstRate}
          pstRateBp={pstRate}
          sums={sums}
          paidCents={draft ? null : invoice.paid_cents}
          notes={draft ? form.notes.trim() || null : invoice.notes}
          footer={settings.invoice_note ?? ''}
          termsDays={shownTerms}
          config={invoice.document_config}
          content={draft ? wording.shown(invoice.document_content) : invoice.document_content}
          snapshot={invoice.document_snapshot}
          logo={lookups.logo}
        />
      </PreviewPane>
    </div>
  );
}
