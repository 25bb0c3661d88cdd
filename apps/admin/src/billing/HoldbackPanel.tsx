import {
  Button,
  Checkbox,
  DateInput,
  NumberInput,
  Panel,
  Skeleton,
  StatusBox,
  Table,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { dayLabel, isRealDate } from '../core/dates';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import type { Route } from '../core/shell/routes';
import { routeHash } from '../core/shell/routes';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import './billing.css';
import { ConfirmDialog } from './ConfirmDialog';
import {
  completionText,
  deadlineText,
  type HoldbackForm,
  holdbackForm,
  holdbackFormProblem,
  type HoldbackLedger,
  holdbackPayload,
  loadLedger,
} from './holdbackLedger';
import { INVOICE_DATE_PROBLEM } from './SendInvoiceDialog';

export interface HoldbackPanelProps {
  client: BackendClient;
  companyId: string;
  projectId: string;
  notify: Notify;
  go: (route: Route) => void;
  /** Something changed that the project page shows too (the Contract card). */
  onChanged: () => void;
}

interface Loaded {
  ledger: HoldbackLedger;
  /** The number the release invoice would be sent as. */
  nextNumber: string;
}

/**
 * A project's holdback: whether it keeps one and at what rate, its completion
 * date, the ledger of what each invoice kept and what was released, and the
 * release invoice once its date has come.
 */
export function HoldbackPanel({
  client,
  companyId,
  projectId,
  notify,
  go,
  onChanged,
}: HoldbackPanelProps) {
  const calendar = useCompanyCalendar();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [form, setForm] = useState<HoldbackForm | null>(null);
  const [reloads, setReloads] = useState(0);
  const [releasing, setReleasing] = useState(false);
  const [issueDate, setIssueDate] = useState('');
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const company = encodeURIComponent(companyId);
    Promise.all([
      loadLedger(client, companyId, projectId),
      client.select<{ invoice_prefix: string; next_invoice_number: number }>(
        'billing_settings',
        `select=invoice_prefix,next_invoice_number&tenant_id=eq.${company}`,
      ),
    ]).then(
      ([ledger, settings]) => {
        if (ticket !== latest.current) return;
        if (!ledger) {
          setError('The holdback of this project could not be read.');
          return;
        }
        const numbering = settings[0] ?? { invoice_prefix: 'INV-', next_invoice_number: 1001 };
        setLoaded({
          ledger,
          nextNumber: `${numbering.invoice_prefix}${numbering.next_invoice_number}`,
        });
        setForm(holdbackForm(ledger));
      },
      (failure: unknown) => ticket === latest.current && setError(errorText(failure)),
    );
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, projectId, reloads, setError]);

  const reload = () => {
    setReloads((n) => n + 1);
    onChanged();
  };

  if (!loaded || !form) {
    return (
      <Panel title="Holdback">
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <Skeleton lines={3} />
      </Panel>
    );
  }

  const { ledger } = loaded;
  const stored = holdbackForm(ledger);
  const changed = JSON.stringify(form) !== JSON.stringify(stored);
  const today = ledger.today || calendar.today();
  const deadlines = deadlineText(ledger);
  const save = (body: ReturnType<typeof holdbackPayload>) =>
    client.rpc('billing_project_holdback_save', {
      p_tenant_id: companyId,
      p_project_id: projectId,
      p_holdback: body,
    });

  function saveSettings(): void {
    void run(async () => {
      const problem = holdbackFormProblem(form!, today);
      if (problem) throw new Error(problem);
      const before = holdbackPayload(stored);
      await save(holdbackPayload(form!));
      notify('Holdback saved.', async () => {
        await save(before);
        reload();
      });
      reload();
    });
  }

  function release(): void {
    void run(async () => {
      if (!isRealDate(issueDate)) throw new Error(INVOICE_DATE_PROBLEM);
      const answer = await client.rpc<{ invoice_id: string; number_text: string }>(
        'billing_holdback_release',
        {
          p_tenant_id: companyId,
          p_project_id: projectId,
          p_issue_date: issueDate,
          p_expected_held_cents: ledger.held_cents,
        },
      );
      setReleasing(false);
      notify(
        `Holdback release invoice ${answer.number_text} sent. Print it or save it as PDF to email.`,
        undefined,
        { label: 'Open it', run: () => go({ page: 'invoice', id: answer.invoice_id }) },
      );
      reload();
    });
  }

  return (
    <Panel title="Holdback">
      {error && !releasing && <StatusBox tone="error">{error}</StatusBox>}
      <p class="bill-sub">
        {ledger.holdback_on
          ? `This project keeps a ${percentText(ledger.rate_bp)} holdback on every progress invoice (Builders Lien Act). Its GST is charged when it is released.`
          : 'This project keeps no holdback: its invoices ask for the whole amount.'}
      </p>
      <form
        class="bill-holdback-form"
        aria-label="Holdback settings"
        onSubmit={(event) => {
          event.preventDefault();
          saveSettings();
        }}
      >
        <Checkbox
          label="Keep a holdback on progress invoices (Builders Lien Act)"
          checked={form.on}
          onChange={(event) => setForm({ ...form, on: event.currentTarget.checked })}
        />
        <NumberInput
          label="Holdback rate (%)"
          help="10 in BC."
          value={form.rate}
          onInput={(event) => setForm({ ...form, rate: event.currentTarget.value })}
        />
        <DateInput
          label="Completion date"
          help="Empty: the day an invoice bills the whole contract to 100 %."
          max={today || undefined}
          value={form.completedOn}
          onInput={(event) => setForm({ ...form, completedOn: event.currentTarget.value })}
        />
        <Button
          type="submit"
          variant={changed ? 'primary' : 'secondary'}
          disabled={!changed || busy}
        >
          {changed ? 'Save holdback' : 'Saved'}
        </Button>
      </form>

      <p>{completionText(ledger)}</p>
      {deadlines && <p>{deadlines}</p>}

      <Table label="Holdback ledger">
        <thead>
          <tr>
            <th scope="col">Invoice</th>
            <th scope="col">Date</th>
            <th scope="col" class="gx-num">
              Kept
            </th>
            <th scope="col" class="gx-num">
              Released
            </th>
          </tr>
        </thead>
        <tbody>
          {ledger.entries.length === 0 && (
            <tr>
              <td colSpan={4}>No sent invoice has kept a holdback yet.</td>
            </tr>
          )}
          {ledger.entries.map((entry) => (
            <tr key={entry.invoice_id}>
              <td>
                <a href={routeHash({ page: 'invoice', id: entry.invoice_id })}>
                  {entry.number_text}
                </a>
                {entry.kind === 'holdback_release' && <div class="bill-sub">Holdback release</div>}
              </td>
              <td>{dayLabel(entry.issue_date)}</td>
              <td class="gx-num">{entry.kept_cents ? moneyWithCents(entry.kept_cents) : '—'}</td>
              <td class="gx-num">
                {entry.released_cents ? moneyWithCents(entry.released_cents) : '—'}
              </td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row" colSpan={3}>
              Still held
            </th>
            <td class="gx-num">
              <strong>{moneyWithCents(ledger.held_cents)}</strong>
            </td>
          </tr>
        </tfoot>
      </Table>

      {ledger.releasable ? (
        <div>
          <Button
            variant="primary"
            disabled={busy}
            onClick={() => {
              setError('');
              setIssueDate(today);
              setReleasing(true);
            }}
          >
            Make the holdback release invoice
          </Button>
        </div>
      ) : (
        ledger.held_cents > 0 &&
        ledger.release_on && (
          <p class="bill-sub">
            The release invoice can be made from {dayLabel(ledger.release_on)}.
          </p>
        )
      )}

      {releasing && (
        <ConfirmDialog
          title="Release the holdback?"
          confirmLabel={`Send as ${loaded.nextNumber}`}
          busy={busy}
          confirmDisabled={!isRealDate(issueDate)}
          error={error}
          onConfirm={release}
          onClose={() => setReleasing(false)}
        >
          <p>
            A new invoice bills the {moneyWithCents(ledger.held_cents)} still held, with its GST
            (and PST on the work that had it), and is sent at once. This cannot be undone: a mistake
            is fixed by voiding it, which holds the holdback again.
          </p>
          <DateInput
            label="Invoice date"
            min={ledger.release_on ?? undefined}
            problem={isRealDate(issueDate) ? undefined : INVOICE_DATE_PROBLEM}
            value={issueDate}
            onInput={(event) => setIssueDate(event.currentTarget.value)}
          />
        </ConfirmDialog>
      )}
    </Panel>
  );
}
