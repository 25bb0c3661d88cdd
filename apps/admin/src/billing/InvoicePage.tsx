import { Button, Skeleton, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { dayLabel, isRealDate } from '../core/dates';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import type { PageProps } from '../core/shell/pages';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { DocumentView } from '../documents/DocumentView';
import { IssuedHistory } from '../documents/IssuedHistory';
import { LEGACY_NOTE } from '../documents/LegacyDocument';
import { PreviewPane } from '../documents/PreviewPane';
import { PrintButtons } from '../documents/PrintButtons';
import { RELEASE_DAYS } from '../money-rules/holdback';
import { type StoredLine, dollarsWithCents, rowFromStored, rowKeys } from '../money-rules/lineRows';
import { DocumentWordingPanel } from '../templates/DocumentWordingPanel';
import './billing.css';
import type { ContractLine } from './ContractView';
import { documentFileName, samePayload } from './documentRules';
import { type DraftHoldback, loadDraftHoldback } from './holdbackLedger';
import { InvoiceDraftForm } from './InvoiceDraftForm';
import { invoiceShown } from './invoicePreview';
import {
  type ChequeForm,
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
import { rowsProblem } from '../money-rules/lineRows';
import { useLookups } from './lookups';
import { LookupsPending } from './LookupsPending';
import { PaymentsPanel } from './PaymentsPanel';
import { ReasonDialog } from './ReasonDialog';
import { INVOICE_DATE_PROBLEM, SendInvoiceDialog } from './SendInvoiceDialog';
import { StatusPill } from './StatusPill';
import { useDraftWording } from './useDraftWording';
import { useReloads } from './useReloads';

const LINE_COLUMNS =
  'position,description,quantity,unit,unit_price_cents,amount_cents,tax_code,contract_line_id,progress_to_date_bp,holdback_cents';
const PAYMENT_COLUMNS =
  'id,invoice_id,method,reference,received_on,amount_cents,note,recorded_at,voided_at,void_reason';

interface Loaded {
  invoice: Invoice;
  lines: StoredLine[];
  payments: Payment[];
  contract: ContractLine[];
  siteAddress: string;
  /** The project's holdback, which a draft is priced with; null once sent. */
  holdback: DraftHoldback | null;
  /** Counts the reads, so the wording panel starts again from each one. */
  read: number;
}

type Asking = 'send' | 'void' | null;

/** The form copy of a stored invoice. */
function formOf(invoice: Invoice, lines: StoredLine[], key: () => string): InvoiceForm {
  return {
    customerId: invoice.customer_id ?? '',
    customerRef: invoice.customer_ref ?? '',
    terms: invoice.terms_days === null ? '' : String(invoice.terms_days),
    notes: invoice.notes ?? '',
    percents: percentTexts(lines),
    rows: lines.filter((line) => !line.contract_line_id).map((line) => rowFromStored(line, key())),
  };
}

/** The invoice page: progress against the contract, extra lines, sending, voiding and cheques. */
export default function InvoicePage({ client, companyId, tenantName, id, go, notify }: PageProps) {
  const calendar = useCompanyCalendar();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [missing, setMissing] = useState(false);
  const [form, setForm] = useState<InvoiceForm | null>(null);
  const [asking, setAsking] = useState<Asking>(null);
  const [issueDate, setIssueDate] = useState(() => calendar.today());
  const newCheque = (): ChequeForm => ({
    reference: '',
    receivedOn: calendar.today(),
    amount: '',
    note: '',
  });
  const [cheque, setCheque] = useState<ChequeForm>(newCheque);
  const nextKey = useRef(rowKeys()).current;
  const reads = useRef(0);
  const formChanged = useRef(false);
  const action = useAction();
  const { error, setError, busy, run } = action;
  const lookupsState = useLookups(client, companyId, setError);
  const { lookups } = lookupsState;
  const { count: reloads, reload, reloadKeepingEdits, keepsEdits } = useReloads();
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
      const [contract, sites, holdback] = await Promise.all([
        client.rpc<ContractLine[]>('billing_contract', {
          p_tenant_id: companyId,
          p_project_id: invoice.project_id,
        }),
        client.select<{ site_address: string | null }>(
          'project_sites',
          `select=site_address&tenant_id=eq.${company}&project_id=eq.${encodeURIComponent(invoice.project_id)}`,
        ),
        // A sent invoice keeps what it was sent with; only a draft follows the project.
        invoice.status === 'draft'
          ? loadDraftHoldback(client, companyId, invoice.project_id)
          : Promise.resolve(null),
      ]);
      if (!current) return;
      const keep = keepsEdits() && formChanged.current && invoice.status === 'draft';
      setLoaded({
        invoice,
        lines,
        payments,
        contract: contract ?? [],
        siteAddress: sites[0]?.site_address ?? '',
        holdback,
        read: (reads.current += 1),
      });
      if (!keep) setForm(formOf(invoice, lines, nextKey));
      const balance = invoice.total_cents - invoice.paid_cents;
      setCheque((now) => ({
        ...now,
        amount: invoice.status === 'issued' ? dollarsWithCents(balance) : '',
      }));
    })().catch((failure: unknown) => current && setError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [client, companyId, id, reloads, nextKey, setError, keepsEdits]);

  const invoice = loaded?.invoice ?? null;
  const draft = invoice?.status === 'draft';
  const stored = useMemo(
    () =>
      loaded
        ? invoicePayload(
            loaded.invoice,
            loaded.contract,
            formOf(loaded.invoice, loaded.lines, () => 'stored'),
          )
        : null,
    [loaded],
  );
  const payload = invoice && form && loaded ? invoicePayload(invoice, loaded.contract, form) : null;
  const isFormChanged = Boolean(draft && payload && stored && !samePayload(payload, stored));
  formChanged.current = isFormChanged;
  // Unsaved wording counts too: what is sent must be what the preview shows.
  const changed = isFormChanged || Boolean(draft && wording.changed);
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
  const ready = lookupsState.status === 'ready';
  const today = calendar.today();
  const progress = progressRows(loaded.contract, form.percents);
  const shown = invoiceShown({
    invoice,
    storedLines: loaded.lines,
    contract: loaded.contract,
    form,
    rates: settings,
    issueDate,
    customers: lookups.customers,
    holdbackRateBp: loaded.holdback?.rateBp ?? null,
    heldCents: loaded.holdback?.heldCents ?? null,
  });
  const balance = invoice.total_cents - invoice.paid_cents;
  const heading = invoice.number_text ? `Invoice ${invoice.number_text}` : 'Draft invoice';
  const projectName = lookups.projects.find((p) => p.id === invoice.project_id)?.name ?? 'Project';
  const fileName = documentFileName(heading, null, shown.customer?.name ?? null);
  const nextNumber = `${settings.invoice_prefix}${settings.next_invoice_number}`;

  const save = (body: InvoicePayload & { expected_updated_at: string | null }) =>
    client.rpc<{ updated_at: string }>('billing_save_invoice', {
      p_tenant_id: companyId,
      p_invoice: body,
    });

  function ask(question: Asking): void {
    setError('');
    setAsking(question);
  }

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
      if (!isRealDate(issueDate)) throw new Error(INVOICE_DATE_PROBLEM);
      const answer = await client.rpc<{ number_text: string }>('billing_invoice_action', {
        p_tenant_id: companyId,
        p_invoice_id: invoice!.id,
        p_action: 'issue',
        p_issue_date: issueDate,
        p_expected_updated_at: invoice!.updated_at,
      });
      setAsking(null);
      notify(`Invoice ${answer.number_text} sent. Print it or save it as PDF to email.`);
      reload();
    });
  }

  function voidInvoice(reason: string): void {
    void run(async () => {
      await client.rpc('billing_invoice_action', {
        p_tenant_id: companyId,
        p_invoice_id: invoice!.id,
        p_action: 'void',
        p_reason: reason,
        p_expected_updated_at: invoice!.updated_at,
      });
      setAsking(null);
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
        p_expected_updated_at: invoice!.updated_at,
      });
      notify('Draft invoice deleted.', async () => {
        await save({ ...before, expected_updated_at: null });
        go({ page: 'invoice', id: before.id });
      });
      go({ page: 'invoices' });
    });
  }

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
          ) : invoice.status === 'void' ? (
            <p>
              Sent {dayLabel(invoice.issue_date)} · voided{' '}
              {dayLabel(calendar.dateOf(invoice.voided_at))} · nothing owing.
            </p>
          ) : (
            <p>
              Sent {dayLabel(invoice.issue_date)} · due {dayLabel(invoice.due_date)} · balance owing{' '}
              <strong>{moneyWithCents(balance)}</strong>.
            </p>
          )}
          {invoice.kind === 'holdback_release' && (
            <p>Releases the holdback kept on this project’s progress invoices, with its taxes.</p>
          )}
          {!draft && typeof invoice.holdback_rate_bp === 'number' && (
            <p>
              Holdback kept on this invoice: {moneyWithCents(invoice.holdback_cents ?? 0)} (
              {percentText(invoice.holdback_rate_bp)}), released with its GST {RELEASE_DAYS} days
              after completion.
            </p>
          )}
          {draft && shown.holdback && (
            <p>
              This project keeps a {percentText(shown.holdback.rate_bp)} holdback: each line keeps
              its share, and the amount due is this invoice less the holdback.
            </p>
          )}
        </div>

        <div class="bill-actions">
          {draft && (
            <>
              <Button
                variant={isFormChanged ? 'primary' : 'secondary'}
                disabled={!isFormChanged || busy}
                onClick={saveDraft}
              >
                {isFormChanged ? 'Save' : 'Saved'}
              </Button>
              <Button
                variant={changed ? 'secondary' : 'primary'}
                disabled={changed || busy || !ready || shown.lines.length === 0}
                onClick={() => {
                  setIssueDate(calendar.today());
                  ask('send');
                }}
              >
                Send invoice
              </Button>
            </>
          )}
          {invoice.status === 'issued' && invoice.paid_cents === 0 && (
            <Button variant="quiet" class="bill-danger" disabled={busy} onClick={() => ask('void')}>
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

        {error && !asking && <StatusBox tone="error">{error}</StatusBox>}

        {draft && (
          <InvoiceDraftForm
            form={form}
            onChange={setForm}
            contract={loaded.contract}
            progress={progress}
            customers={lookups.customers}
            lookups={lookupsState}
            sums={shown.sums}
            gstRateBp={shown.gstRateBp}
            pstRateBp={shown.pstRateBp}
            nextKey={nextKey}
            busy={busy}
            onDelete={deleteDraft}
            holdback={shown.holdback}
          />
        )}

        {!draft && (
          <PaymentsPanel
            client={client}
            companyId={companyId}
            invoice={invoice}
            payments={loaded.payments}
            cheque={cheque}
            onCheque={setCheque}
            newCheque={newCheque}
            today={today}
            action={action}
            notify={notify}
            reload={reload}
          />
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
            reload={reloadKeepingEdits}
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
            companyName={tenantName}
          />
        )}

        {asking === 'send' && (
          <SendInvoiceDialog
            nextNumber={nextNumber}
            customerName={shown.customer?.name ?? ''}
            totalCents={shown.sums.total_cents}
            termsDays={shown.termsDays}
            issueDate={issueDate}
            onIssueDate={setIssueDate}
            busy={busy}
            error={error}
            onConfirm={send}
            onClose={() => setAsking(null)}
          />
        )}
        {asking === 'void' && (
          <ReasonDialog
            title={`Void invoice ${invoice.number_text ?? ''}?`}
            confirmLabel="Void invoice"
            placeholder="Wrong customer"
            busy={busy}
            error={error}
            onConfirm={voidInvoice}
            onClose={() => setAsking(null)}
          >
            <p>
              The invoice is kept with its number and owes nothing. Its progress % can be billed
              again on a new invoice. This cannot be undone.
            </p>
          </ReasonDialog>
        )}
      </section>

      <PreviewPane>
        {/* A sent copy draws from its snapshot; everything else needs the company's settings. */}
        {ready || (!draft && Boolean(invoice.document_snapshot)) ? (
          <DocumentView
            family="invoice"
            heading="Invoice"
            numberText={invoice.number_text}
            draft={draft}
            settings={settings}
            companyName={tenantName}
            customer={shown.customer}
            projectName={projectName}
            siteAddress={loaded.siteAddress}
            facts={shown.facts}
            lines={shown.lines}
            gstRateBp={shown.gstRateBp}
            pstRateBp={shown.pstRateBp}
            sums={shown.sums}
            paidCents={draft ? null : invoice.paid_cents}
            notes={draft ? form.notes.trim() || null : invoice.notes}
            footer={settings.invoice_note ?? ''}
            termsDays={shown.termsDays}
            holdback={shown.holdback}
            config={invoice.document_config}
            content={draft ? wording.shown(invoice.document_content) : invoice.document_content}
            snapshot={draft ? null : invoice.document_snapshot}
            logo={lookups.logo}
          />
        ) : (
          <LookupsPending state={lookupsState} />
        )}
      </PreviewPane>
    </div>
  );
}
