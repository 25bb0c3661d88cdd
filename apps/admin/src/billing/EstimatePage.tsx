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
import { todayDate } from '../core/dates';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import type { PageProps } from '../core/shell/pages';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { DocumentView } from '../documents/DocumentView';
import { IssuedHistory } from '../documents/IssuedHistory';
import { LEGACY_NOTE } from '../documents/LegacyDocument';
import { PreviewPane } from '../documents/PreviewPane';
import { PrintButtons } from '../documents/PrintButtons';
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
  previewLines,
  samePayload,
  storedEstimatePayload,
} from './documentRules';
import { LineEditor } from './LineEditor';
import {
  type StoredLine,
  newRow,
  previewSums,
  rowFromStored,
  rowKeys,
} from '../money-rules/lineRows';
import { StatusPill } from './StatusPill';
import { SumsBox } from './SumsBox';
import { useLookups } from './lookups';
import { useDraftWording } from './useDraftWording';

const LINE_COLUMNS = 'position,description,quantity,unit,unit_price_cents,amount_cents,tax_code';

interface Loaded {
  estimate: Estimate;
  lines: StoredLine[];
  contract: ContractLine[];
  siteAddress: string;
  /** Counts the reads, so the wording panel starts again from each one. */
  read: number;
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

/** The estimate or change order page: its draft form, its actions and its printed document. */
export default function EstimatePage({ client, companyId, tenantName, id, go, notify }: PageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [missing, setMissing] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [form, setForm] = useState<EstimateForm | null>(null);
  const [accepting, setAccepting] = useState(false);
  const nextKey = useRef(rowKeys()).current;
  const reads = useRef(0);
  const { error, setError, busy, run } = useAction();
  const lookups = useLookups(client, companyId, setError);
  const reload = useCallback(() => setReloads((count) => count + 1), []);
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
      const [contract, sites] = await Promise.all([
        client.rpc<ContractLine[]>('billing_contract', {
          p_tenant_id: companyId,
          p_project_id: estimate.project_id,
        }),
        client.select<{ site_address: string | null }>(
          'project_sites',
          `select=site_address&tenant_id=eq.${company}&project_id=eq.${encodeURIComponent(estimate.project_id)}`,
        ),
      ]);
      if (!current) return;
      setLoaded({
        estimate,
        lines,
        contract: contract ?? [],
        siteAddress: sites[0]?.site_address ?? '',
        read: (reads.current += 1),
      });
      const rows = lines.map((line) => rowFromStored(line, nextKey()));
      setForm({
        title: estimate.title,
        customerId: estimate.customer_id ?? '',
        validUntil: estimate.valid_until ?? '',
        notes: estimate.notes ?? '',
        rows: rows.length > 0 ? rows : [newRow(nextKey())],
      });
    })().catch((failure: unknown) => current && setError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [client, companyId, id, reloads, nextKey, setError]);

  const estimate = loaded?.estimate ?? null;
  const draft = estimate?.status === 'draft';
  const stored = useMemo(
    () => (loaded ? storedEstimatePayload(loaded.estimate, loaded.lines) : null),
    [loaded],
  );
  const payload = estimate && form ? estimatePayload(estimate, form) : null;
  const formChanged = Boolean(draft && payload && stored && !samePayload(payload, stored));
  // Unsaved wording counts too: what is sent must be what the preview shows.
  const changed = formChanged || Boolean(draft && wording.changed);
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
  const customer =
    lookups.customers.find((c) => c.id === (draft ? form.customerId : estimate.customer_id)) ??
    null;
  const projectName = lookups.projects.find((p) => p.id === estimate.project_id)?.name ?? 'Project';
  const hasContract = loaded.contract.length > 0;
  const snapshot = estimate.document_snapshot;

  const save = (body: EstimatePayload & { expected_updated_at: string | null }) =>
    client.rpc<{ updated_at: string }>('billing_save_estimate', {
      p_tenant_id: companyId,
      p_estimate: body,
    });
  const act = (action: string) =>
    client.rpc('billing_estimate_action', {
      p_tenant_id: companyId,
      p_estimate_id: estimate.id,
      p_action: action,
    });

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

  function action(name: 'send' | 'decline' | 'reopen'): void {
    void run(async () => {
      if (changed) throw new Error('Save your changes first.');
      await act(name);
      if (name === 'send') {
        notify(`${kind} sent. Print it or save it as PDF to email.`, async () => {
          await act('reopen');
          reload();
        });
      } else if (name === 'decline') {
        notify('Marked as declined.', async () => {
          await act('reopen');
          await act('send');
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
      await act('accept');
      setAccepting(false);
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
      await act('delete');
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
      value: estimate.sent_at && !draft ? estimate.sent_at.slice(0, 10) : todayDate(),
      isDate: true,
    },
    ...(validUntil ? [{ label: 'Valid until', value: validUntil, isDate: true }] : []),
  ];
  const fileName = documentFileName(kind, estimate.number_text, customer?.name ?? null);

  return (
    <div class="bill-detail">
      <section class="bill-page">
        <a href="#/estimates">← Estimates</a>
        <div class="bill-head">
          <h1>{estimate.title}</h1>
          <StatusPill status={estimateStatus(estimate.status, estimate.valid_until, todayDate())} />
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
                variant={formChanged ? 'primary' : 'secondary'}
                disabled={!formChanged || busy}
                onClick={saveDraft}
              >
                {formChanged ? 'Save' : 'Saved'}
              </Button>
              <Button
                variant={changed ? 'secondary' : 'primary'}
                disabled={changed || busy}
                onClick={() => action('send')}
              >
                Send
              </Button>
            </>
          )}
          {estimate.status === 'sent' && (
            <>
              <Button variant="primary" disabled={busy} onClick={() => setAccepting(true)}>
                Accept
              </Button>
              <Button disabled={busy} onClick={() => action('decline')}>
                Declined
              </Button>
            </>
          )}
          {(estimate.status === 'sent' || estimate.status === 'declined') && (
            <Button variant="quiet" disabled={busy} onClick={() => action('reopen')}>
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

        {error && <StatusBox tone="error">{error}</StatusBox>}

        {draft && (
          <div class="bill-form">
            <TextInput
              label="Title"
              maxLength={200}
              value={form.title}
              onInput={(event) => setForm({ ...form, title: event.currentTarget.value })}
            />
            <Select
              key={`Customer-${lookups.customers.length}`}
              label="Customer"
              value={form.customerId}
              options={lookups.customers.map((c) => ({ value: c.id, label: c.name }))}
              onChange={(event) => setForm({ ...form, customerId: event.currentTarget.value })}
            />
            <DateInput
              label="Valid until"
              help="Optional. After this date the list shows “expired”."
              value={form.validUntil}
              onInput={(event) => setForm({ ...form, validUntil: event.currentTarget.value })}
            />
            <TextInput
              label="Project"
              help="Fixed for this document."
              value={projectName}
              readOnly
            />
            <h2>Lines</h2>
            <LineEditor
              label="Estimate lines"
              rows={form.rows}
              nextKey={nextKey}
              disabled={busy}
              onChange={(rows) => setForm({ ...form, rows })}
            />
            <TextArea
              label="Notes on the document"
              help="Scope, exclusions, terms. Printed under the totals."
              rows={3}
              maxLength={4000}
              value={form.notes}
              onInput={(event) => setForm({ ...form, notes: event.currentTarget.value })}
            />
            <SumsBox
              sums={sums}
              gstRateBp={gstRate}
              pstRateBp={pstRate}
              note="Preview with today’s tax rates. The rates are fixed on the document when you send it."
            />
            {!snapshot && (
              <Button variant="quiet" class="bill-danger" disabled={busy} onClick={deleteDraft}>
                Delete draft
              </Button>
            )}
          </div>
        )}

        {draft && (
          <DocumentWordingPanel
            client={client}
            companyId={companyId}
            family="estimate"
            documentId={estimate.id}
            content={estimate.document_content}
            templateId={estimate.document_template_id}
            version={String(loaded.read)}
            notify={notify}
            reload={reload}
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
          />
        )}
        {!draft && (
          <p class="bill-sub">
            Total {moneyWithCents(estimate.total_cents)} (before tax{' '}
            {moneyWithCents(estimate.subtotal_cents)}).
          </p>
        )}

        {accepting && (
          <ConfirmDialog
            title={`Accept ${kind.toLowerCase()} ${estimate.number_text ?? ''}?`}
            confirmLabel="Accept"
            busy={busy}
            onConfirm={accept}
            onClose={() => setAccepting(false)}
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
        <DocumentView
          family="estimate"
          heading={kind}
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
          config={estimate.document_config}
          content={draft ? wording.shown(estimate.document_content) : estimate.document_content}
          snapshot={snapshot}
          logo={lookups.logo}
        />
      </PreviewPane>
    </div>
  );
}
