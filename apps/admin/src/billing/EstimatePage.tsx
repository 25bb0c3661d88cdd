import { Button, Skeleton, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import type { PageProps } from '../core/shell/pages';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { type ChangeOrderContract, readContract } from '../documents/documentModel';
import { DocumentView } from '../documents/DocumentView';
import { IssuedHistory } from '../documents/IssuedHistory';
import { LEGACY_NOTE } from '../documents/LegacyDocument';
import { PreviewPane } from '../documents/PreviewPane';
import { PrintButtons } from '../documents/PrintButtons';
import {
  type StoredLine,
  newRow,
  previewSums,
  rowFromStored,
  rowKeys,
} from '../money-rules/lineRows';
import { newId } from '../projects/newId';
import { DocumentWordingPanel } from '../templates/DocumentWordingPanel';
import './billing.css';
import { ConfirmDialog } from './ConfirmDialog';
import { type ContractLine, ContractView } from './ContractView';
import {
  documentFileName,
  type Estimate,
  ESTIMATE_COLUMNS,
  type EstimateForm,
  type EstimatePayload,
  estimatePayload,
  estimateSaveProblem,
  estimateStatus,
  kindLabel,
  NO_LINES_PROBLEM,
  previewLines,
  samePayload,
  storedEstimatePayload,
} from './documentRules';
import { EstimateDraftForm } from './EstimateDraftForm';
import { useLookups } from './lookups';
import { LookupsPending } from './LookupsPending';
import { StatusPill } from './StatusPill';
import { useDraftWording } from './useDraftWording';
import { useReloads } from './useReloads';

const LINE_COLUMNS = 'position,description,quantity,unit,unit_price_cents,amount_cents,tax_code';

interface Loaded {
  estimate: Estimate;
  lines: StoredLine[];
  contract: ContractLine[];
  /** A change order's contract before it, for its printed document. */
  contractChange: ChangeOrderContract | null;
  siteAddress: string;
  /** Counts the reads, so the wording panel starts again from each one. */
  read: number;
}

type Asking = 'send' | 'accept' | null;

/** What an action answers: the document's new version among other things. */
interface ActionAnswer {
  updated_at?: string | null;
}

const STATUS_TEXT: Record<string, string> = {
  draft:
    'Add the lines, save, then send it. Sending gives it a number and locks it (you can move it back to draft).',
  sent: 'Waiting for the customer’s answer. Print or save it as PDF and email it yourself.',
  declined: 'Declined. Move it back to draft to change and send it again.',
};

function statusText(estimate: Estimate): string {
  if (estimate.status === 'accepted') {
    return estimate.kind === 'change_order'
      ? 'Accepted: its lines are on the project’s contract.'
      : 'Accepted: this is the project’s contract. Bill it with progress invoices; extra work is a change order.';
  }
  return STATUS_TEXT[estimate.status] ?? '';
}

function formOf(estimate: Estimate, lines: StoredLine[], key: () => string): EstimateForm {
  const rows = lines.map((line) => rowFromStored(line, key()));
  return {
    title: estimate.title,
    customerId: estimate.customer_id ?? '',
    validUntil: estimate.valid_until ?? '',
    notes: estimate.notes ?? '',
    rows: rows.length > 0 ? rows : [newRow(key())],
  };
}

/** The estimate or change order page: its draft form, its actions and its printed document. */
export default function EstimatePage({ client, companyId, tenantName, id, go, notify }: PageProps) {
  const calendar = useCompanyCalendar();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [missing, setMissing] = useState(false);
  const [form, setForm] = useState<EstimateForm | null>(null);
  const [asking, setAsking] = useState<Asking>(null);
  const nextKey = useRef(rowKeys()).current;
  const reads = useRef(0);
  const formChanged = useRef(false);
  const { error, setError, busy, run } = useAction();
  const lookupsState = useLookups(client, companyId, setError);
  const { lookups } = lookupsState;
  const { count: reloads, reload, reloadKeepingEdits, keepsEdits } = useReloads();
  const wording = useDraftWording();

  useEffect(() => {
    let current = true;
    const company = encodeURIComponent(companyId);
    const estimateId = encodeURIComponent(id);
    (async () => {
      const [found, lines] = await Promise.all([
        client.select<Estimate>(
          'estimates',
          `select=${ESTIMATE_COLUMNS}&tenant_id=eq.${company}&id=eq.${estimateId}`,
        ),
        client.select<StoredLine>(
          'estimate_lines',
          `select=${LINE_COLUMNS}&tenant_id=eq.${company}&estimate_id=eq.${estimateId}&order=position`,
        ),
      ]);
      const estimate = found[0];
      if (!estimate) {
        if (current) setMissing(true);
        return;
      }
      const [contract, sites, contractChange] = await Promise.all([
        client.rpc<ContractLine[]>('billing_contract', {
          p_tenant_id: companyId,
          p_project_id: estimate.project_id,
        }),
        client.select<{ site_address: string | null }>(
          'project_sites',
          `select=site_address&tenant_id=eq.${company}&project_id=eq.${encodeURIComponent(estimate.project_id)}`,
        ),
        estimate.kind === 'change_order'
          ? client.rpc<unknown>('billing_change_order_contract', {
              p_tenant_id: companyId,
              p_estimate_id: estimate.id,
            })
          : Promise.resolve(null),
      ]);
      if (!current) return;
      const keep = keepsEdits() && formChanged.current && estimate.status === 'draft';
      setLoaded({
        estimate,
        lines,
        contract: contract ?? [],
        contractChange: readContract(contractChange),
        siteAddress: sites[0]?.site_address ?? '',
        read: (reads.current += 1),
      });
      if (!keep) setForm(formOf(estimate, lines, nextKey));
    })().catch((failure: unknown) => current && setError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [client, companyId, id, reloads, nextKey, setError, keepsEdits]);

  const estimate = loaded?.estimate ?? null;
  const draft = estimate?.status === 'draft';
  const stored = useMemo(
    () => (loaded ? storedEstimatePayload(loaded.estimate, loaded.lines) : null),
    [loaded],
  );
  const payload = estimate && form ? estimatePayload(estimate, form) : null;
  const isFormChanged = Boolean(draft && payload && stored && !samePayload(payload, stored));
  formChanged.current = isFormChanged;
  // Unsaved wording counts too: what is sent must be what the preview shows.
  const changed = isFormChanged || Boolean(draft && wording.changed);
  useUnsavedGuard(changed);

  if (missing) {
    return (
      <section class="bill-page">
        <StatusBox tone="error">Estimate not found in this company.</StatusBox>
        <Button onClick={() => go({ page: 'estimates' })}>Back to estimates</Button>
      </section>
    );
  }
  if (!loaded || !estimate || !form || !stored) {
    return (
      <section class="bill-page">
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <Skeleton lines={12} />
      </section>
    );
  }

  const kind = kindLabel(estimate.kind);
  const settings = lookups.settings;
  const ready = lookupsState.status === 'ready';
  const today = calendar.today();
  const customer =
    lookups.customers.find((c) => c.id === (draft ? form.customerId : estimate.customer_id)) ??
    null;
  const projectName = lookups.projects.find((p) => p.id === estimate.project_id)?.name ?? 'Project';
  const hasContract = loaded.contract.length > 0;
  const snapshot = estimate.document_snapshot;
  // The number it is sent as: the one it keeps from an earlier send, else the next one.
  const sendNumber =
    estimate.number_text ?? `${settings.estimate_prefix}${settings.next_estimate_number}`;

  const save = (body: EstimatePayload & { expected_updated_at: string | null }) =>
    client.rpc<{ updated_at: string }>('billing_save_estimate', {
      p_tenant_id: companyId,
      p_estimate: body,
    });
  const act = (action: string, version: string | null | undefined) =>
    client.rpc<ActionAnswer>('billing_estimate_action', {
      p_tenant_id: companyId,
      p_estimate_id: estimate.id,
      p_action: action,
      p_expected_updated_at: version ?? null,
    });

  function ask(question: Asking): void {
    setError('');
    setAsking(question);
  }

  function saveDraft(): void {
    void run(async () => {
      const problem = estimateSaveProblem(form!);
      if (problem) throw new Error(problem);
      const before = stored!;
      const answer = await save({ ...payload!, expected_updated_at: estimate!.updated_at });
      notify(`${kind} saved.`, async () => {
        await save({ ...before, expected_updated_at: answer.updated_at });
        reload();
      });
      reload();
    });
  }

  function askToSend(): void {
    void run(() => {
      if (changed) throw new Error('Save your changes first.');
      if (loaded!.lines.length === 0) throw new Error(NO_LINES_PROBLEM);
      ask('send');
    });
  }

  function send(): void {
    void run(async () => {
      const sent = await act('send', estimate!.updated_at);
      setAsking(null);
      notify(`${kind} sent. Print it or save it as PDF to email.`, async () => {
        await act('reopen', sent.updated_at);
        reload();
      });
      reload();
    });
  }

  function answer(name: 'decline' | 'reopen'): void {
    void run(async () => {
      if (changed) throw new Error('Save your changes first.');
      const done = await act(name, estimate!.updated_at);
      if (name === 'decline') {
        notify('Marked as declined.', async () => {
          const reopened = await act('reopen', done.updated_at);
          await act('send', reopened.updated_at);
          reload();
        });
      } else {
        notify('Back to draft. It keeps its number.');
      }
      reload();
    });
  }

  function accept(): void {
    void run(async () => {
      await act('accept', estimate!.updated_at);
      setAsking(null);
      notify(
        estimate!.kind === 'change_order'
          ? 'Change order accepted: its lines were added to the contract.'
          : 'Estimate accepted: it is now the project’s contract.',
      );
      reload();
    });
  }

  function deleteDraft(): void {
    void run(async () => {
      const before = stored!;
      const title = estimate!.title;
      await act('delete', estimate!.updated_at);
      notify(`${kind} “${title}” deleted.`, async () => {
        await save({ ...before, expected_updated_at: null });
        go({ page: 'estimate', id: before.id });
      });
      go({ page: 'estimates' });
    });
  }

  function startChangeOrder(): void {
    void run(async () => {
      const changeId = newId();
      await client.rpc('billing_save_estimate', {
        p_tenant_id: companyId,
        p_estimate: {
          id: changeId,
          kind: 'change_order',
          project_id: estimate!.project_id,
          customer_id: estimate!.customer_id,
          title: 'Change order',
          lines: [],
        },
      });
      notify('Change order started. Add the extra work, then send it for approval.');
      go({ page: 'estimate', id: changeId });
    });
  }

  function startInvoice(): void {
    void run(async () => {
      const invoiceId = newId();
      await client.rpc('billing_save_invoice', {
        p_tenant_id: companyId,
        p_invoice: {
          id: invoiceId,
          project_id: estimate!.project_id,
          customer_id: estimate!.customer_id,
          lines: [],
        },
      });
      notify('Invoice started. Type the % complete to date for each contract line.');
      go({ page: 'invoice', id: invoiceId });
    });
  }

  // What is shown: the form's lines priced now for a draft, else what is stored.
  const shownLines: StoredLine[] = draft ? previewLines(form.rows) : loaded.lines;
  const gstRate = draft ? settings.gst_rate_bp : estimate.gst_rate_bp;
  const pstRate = draft ? settings.pst_rate_bp : estimate.pst_rate_bp;
  const sums = draft
    ? previewSums(form.rows, gstRate, pstRate)
    : {
        subtotal_cents: estimate.subtotal_cents,
        gst_cents: estimate.gst_cents,
        pst_cents: estimate.pst_cents,
        total_cents: estimate.total_cents,
      };
  const validUntil = draft ? form.validUntil : estimate.valid_until;
  const facts = [
    {
      label: 'Date',
      value: estimate.sent_at && !draft ? calendar.dateOf(estimate.sent_at) : today,
      isDate: true,
    },
    ...(validUntil ? [{ label: 'Valid until', value: validUntil, isDate: true }] : []),
  ];
  const fileName = documentFileName(kind, estimate.number_text, customer?.name ?? null);
  // The invoices to come are due on the customer's terms, else the company's.
  const termsDays = customer?.payment_terms_days ?? settings.default_terms_days;

  return (
    <div class="bill-detail">
      <section class="bill-page">
        <a href="#/estimates">← Estimates</a>
        <div class="bill-head">
          <h1>{estimate.title}</h1>
          <StatusPill status={estimateStatus(estimate.status, estimate.valid_until, today)} />
        </div>
        <div class="bill-panel">
          <strong>
            {kind} {estimate.number_text ?? ''}
          </strong>
          <p>{statusText(estimate)}</p>
          {estimate.kind === 'change_order' && estimate.status !== 'accepted' && !hasContract && (
            <StatusBox tone="warning">
              This project has no accepted estimate yet: a change order can be sent only after that.
            </StatusBox>
          )}
          {estimate.kind === 'estimate' && estimate.status !== 'accepted' && hasContract && (
            <StatusBox tone="warning">
              This project already has a contract: use a change order for extra work.
            </StatusBox>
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
                disabled={changed || busy || !ready}
                onClick={askToSend}
              >
                Send
              </Button>
            </>
          )}
          {estimate.status === 'sent' && (
            <>
              <Button variant="primary" disabled={busy} onClick={() => ask('accept')}>
                Accept
              </Button>
              <Button disabled={busy} onClick={() => answer('decline')}>
                Declined
              </Button>
            </>
          )}
          {(estimate.status === 'sent' || estimate.status === 'declined') && (
            <Button variant="quiet" disabled={busy} onClick={() => answer('reopen')}>
              Back to draft
            </Button>
          )}
          {estimate.status === 'accepted' && estimate.kind === 'estimate' && (
            <>
              <Button variant="primary" disabled={busy} onClick={startInvoice}>
                New invoice
              </Button>
              <Button disabled={busy} onClick={startChangeOrder}>
                New change order
              </Button>
            </>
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
          <EstimateDraftForm
            form={form}
            onChange={setForm}
            projectName={projectName}
            customers={lookups.customers}
            lookups={lookupsState}
            sums={sums}
            gstRateBp={gstRate}
            pstRateBp={pstRate}
            nextKey={nextKey}
            busy={busy}
            onDelete={snapshot ? null : deleteDraft}
          />
        )}

        {draft && (
          <DocumentWordingPanel
            client={client}
            companyId={companyId}
            family="estimate"
            changeOrder={estimate.kind === 'change_order'}
            documentId={estimate.id}
            content={estimate.document_content}
            templateId={estimate.document_template_id}
            version={String(loaded.read)}
            notify={notify}
            reload={reloadKeepingEdits}
            onChangedChange={wording.setChanged}
            onWordingChange={wording.setEdited}
          />
        )}
        {estimate.status === 'accepted' && estimate.kind === 'estimate' && hasContract && (
          <ContractView lines={loaded.contract} />
        )}
        {!draft && !snapshot && <p class="bill-sub">{LEGACY_NOTE}</p>}
        {!draft && Boolean(snapshot) && (
          <IssuedHistory
            client={client}
            companyId={companyId}
            family="estimate"
            documentId={estimate.id}
            companyName={tenantName}
          />
        )}
        {!draft && (
          <p class="bill-sub">
            Total {moneyWithCents(estimate.total_cents)} (before tax{' '}
            {moneyWithCents(estimate.subtotal_cents)}).
          </p>
        )}

        {asking === 'send' && (
          <ConfirmDialog
            title={`Send ${kind.toLowerCase()} ${sendNumber}?`}
            confirmLabel="Send"
            busy={busy}
            error={error}
            onConfirm={send}
            onClose={() => setAsking(null)}
          >
            <p>
              To <strong>{customer?.name ?? 'no customer chosen'}</strong>. Sending gives it its
              number and locks it; you can move it back to draft to change it.
            </p>
            <p class="bill-sub">
              Total {moneyWithCents(sums.total_cents)} (before tax{' '}
              {moneyWithCents(sums.subtotal_cents)}).
            </p>
          </ConfirmDialog>
        )}
        {asking === 'accept' && (
          <ConfirmDialog
            title={`Accept ${kind.toLowerCase()} ${estimate.number_text ?? ''}?`}
            confirmLabel="Accept"
            busy={busy}
            error={error}
            onConfirm={accept}
            onClose={() => setAsking(null)}
          >
            <p>
              {estimate.kind === 'change_order'
                ? 'Its lines are added to the project’s contract. This cannot be undone.'
                : 'It becomes the project’s contract: progress invoices bill against its lines. This cannot be undone; later changes are change orders.'}
            </p>
            <p class="bill-sub">
              Total {moneyWithCents(estimate.total_cents)} (before tax{' '}
              {moneyWithCents(estimate.subtotal_cents)}).
            </p>
          </ConfirmDialog>
        )}
      </section>

      <PreviewPane>
        {/* A sent copy draws from its snapshot; everything else needs the company's settings. */}
        {ready || (!draft && Boolean(snapshot)) ? (
          <DocumentView
            family="estimate"
            heading={kind}
            kind={estimate.kind}
            numberText={estimate.number_text}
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
            notes={draft ? form.notes.trim() || null : estimate.notes}
            footer=""
            termsDays={termsDays}
            contract={loaded.contractChange}
            config={estimate.document_config}
            content={draft ? wording.shown(estimate.document_content) : estimate.document_content}
            snapshot={draft ? null : snapshot}
            logo={lookups.logo}
          />
        ) : (
          <LookupsPending state={lookupsState} />
        )}
      </PreviewPane>
    </div>
  );
}
