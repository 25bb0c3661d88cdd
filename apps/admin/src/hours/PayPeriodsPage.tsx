import {
  Button,
  Dialog,
  DialogActions,
  EmptyRow,
  LoadingRows,
  Panel,
  RowActions,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ApprovedHoursReportProps } from './ApprovedHoursReport';
import type { ComponentType } from 'preact';
import type { BackendClient } from '../core/api';
import { resultSentence, saveCsv } from '../core/bridge';
import { dayLabel, timeStamp, todayDate } from '../core/dates';
import { errorText } from '../core/errorText';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { hoursDisplay } from './hoursCell';
import { loadHoursSettings } from './hoursReads';
import {
  nextPeriod,
  periodContaining,
  PERIOD_TYPES,
  previousPeriod,
  type HoursSettings,
  type PayPeriod,
} from './payPeriod';
import {
  approvedMessage,
  exportBlocker,
  exportedMessage,
  personStatus,
  reopenedMessage,
  UNDO_APPROVE_REASON,
  type PeriodSummary,
  type PersonSummary,
} from './payPeriodRules';
import { payrollCsvText, payrollFileName, type PayrollRow } from './payrollCsv';
import './hours.css';

interface StoredExport {
  id: string;
  period_start: string;
  period_end: string;
  entry_count: number;
  total_hours: number;
  created_at: string;
  rows: PayrollRow[];
}

export interface PayPeriodsPageProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
}

/**
 * The closed "Approved hours report" disclosure. The report and its print
 * buttons load the first time it opens, so the page itself stays small.
 */
function ReportDisclosure(props: ApprovedHoursReportProps) {
  const [Report, setReport] = useState<ComponentType<ApprovedHoursReportProps> | null>(null);
  const [failure, setFailure] = useState('');
  function load(event: Event): void {
    if (Report || !(event.currentTarget as HTMLDetailsElement).open) return;
    import('./ApprovedHoursReport').then(
      (module) => setReport(() => module.ApprovedHoursReport),
      (error: unknown) => setFailure(errorText(error)),
    );
  }
  return (
    <details class="hrs-report" onToggle={load}>
      <summary class="no-print">Approved hours report</summary>
      {failure && <StatusBox tone="error">{failure}</StatusBox>}
      {Report ? <Report {...props} /> : !failure && <p aria-busy="true">Loading…</p>}
    </details>
  );
}

const span = (period: { start: string; end: string }) =>
  `${dayLabel(period.start)} – ${dayLabel(period.end)}`;

function StatusPill({ person }: { person: PersonSummary }) {
  const status = personStatus(person);
  return (
    <span class={`pill ${status.tone}`}>
      <span class="dot" aria-hidden="true" />
      {status.label}
    </span>
  );
}

/** Closing a pay period: the people's hours, approval, reopening, the export and the stored exports. */
export function PayPeriodsPage({ client, companyId, notify }: PayPeriodsPageProps) {
  const today = todayDate();
  const [settings, setSettings] = useState<HoursSettings | null>(null);
  const [period, setPeriod] = useState<PayPeriod | null>(null);
  const [summary, setSummary] = useState<PeriodSummary | null>(null);
  const [exports, setExports] = useState<StoredExport[] | null>(null);
  const [reloads, setReloads] = useState(0);
  const [asking, setAsking] = useState<'export' | PersonSummary | null>(null);
  const [reason, setReason] = useState('');
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);

  useEffect(() => {
    let current = true;
    loadHoursSettings(client, companyId).then(
      (loaded) => {
        if (!current) return;
        setSettings(loaded);
        const now = periodContaining(today, loaded);
        setPeriod(now ? previousPeriod(now, loaded) : null);
      },
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId]);

  // The summary and the exports, after the first paint, each time the period changes.
  useEffect(() => {
    if (!period) return;
    const ticket = ++latest.current;
    const timer = setTimeout(() => {
      Promise.all([
        client.rpc<PeriodSummary>('hours_period_summary', {
          p_tenant_id: companyId,
          p_period_start: period.start,
        }),
        client.select<StoredExport>(
          'time_exports',
          `select=id,period_start,period_end,entry_count,total_hours,created_at,rows&tenant_id=eq.${companyId}&order=created_at.desc&limit=50`,
        ),
      ]).then(
        ([loadedSummary, loadedExports]) => {
          if (ticket !== latest.current) return;
          setSummary(loadedSummary);
          setExports(loadedExports);
        },
        (failure: unknown) => ticket === latest.current && setError(errorText(failure)),
      );
    }, 0);
    return () => {
      clearTimeout(timer);
      latest.current += 1;
    };
  }, [client, companyId, period, reloads]);

  const reload = () => setReloads((n) => n + 1);
  const shown = summary && period && summary.period_start === period.start ? summary : null;
  const blocker = exportBlocker(shown, today);
  const waiting = shown ? shown.people.reduce((sum, p) => sum + p.entered, 0) : 0;

  function goTo(next: PayPeriod | null): void {
    if (!next) return;
    setSummary(null);
    setPeriod(next);
  }

  function approve(items: PersonSummary['entered_versions'], name?: string): void {
    void run(async () => {
      let answer: { approved: number };
      try {
        answer = await client.rpc<{ approved: number }>('hours_approve_exact', {
          p_tenant_id: companyId,
          p_entries: items,
        });
      } catch (failure) {
        reload();
        throw failure;
      }
      const ids = items.map((item) => item.id);
      notify(approvedMessage(answer.approved, name), async () => {
        await client.rpc('hours_reopen', {
          p_tenant_id: companyId,
          p_entry_ids: ids,
          p_reason: UNDO_APPROVE_REASON,
        });
        reload();
      });
      reload();
    });
  }

  function reopen(person: PersonSummary): void {
    void run(async () => {
      const answer = await client.rpc<{ reopened: number }>('hours_reopen', {
        p_tenant_id: companyId,
        p_entry_ids: person.approved_ids,
        p_reason: reason.trim(),
      });
      setAsking(null);
      setReason('');
      notify(reopenedMessage(answer.reopened, person.name || 'Person'));
      reload();
    });
  }

  function exportPeriod(): void {
    if (!period) return;
    void run(async () => {
      const answer = await client.rpc<{ rows: PayrollRow[]; entry_count: number }>('hours_export', {
        p_tenant_id: companyId,
        p_period_start: period.start,
      });
      setAsking(null);
      reload();
      const name = payrollFileName(period.start, period.end, new Date().toISOString());
      const saved = await saveCsv(name, payrollCsvText(answer.rows));
      notify(
        exportedMessage(
          answer.entry_count,
          saved.how === 'cancelled' ? null : resultSentence(saved, 'The CSV file'),
        ),
      );
    });
  }

  function download(stored: StoredExport): void {
    void run(async () => {
      const name = payrollFileName(stored.period_start, stored.period_end, stored.created_at);
      const saved = await saveCsv(name, payrollCsvText(stored.rows));
      notify(resultSentence(saved, 'The CSV file'));
    });
  }

  const typeLabel = settings
    ? PERIOD_TYPES.find((t) => t.value === settings.period_type)?.label
    : '';
  const nextStart = period && settings ? nextPeriod(period, settings) : null;
  const reopening = asking && asking !== 'export' ? asking : null;

  return (
    <section class="hrs-page">
      <div class="hrs-head">
        <h1>Pay periods</h1>
        <Button
          variant="primary"
          disabled={busy || blocker !== ''}
          title={blocker || undefined}
          onClick={() => setAsking('export')}
        >
          Export CSV
        </Button>
      </div>
      {error && <StatusBox tone="error">{error}</StatusBox>}

      <div class="hrs-toolbar">
        {period && (
          <div class="hrs-week" role="group" aria-label="Pay period">
            <Button
              size="small"
              aria-label="Previous pay period"
              onClick={() => goTo(previousPeriod(period, settings!))}
            >
              ← Previous
            </Button>
            <span>
              <strong>{dayLabel(period.start)}</strong> – {dayLabel(period.end)}
            </span>
            <Button
              size="small"
              aria-label="Next pay period"
              disabled={!nextStart || period.start > today}
              onClick={() => goTo(nextStart)}
            >
              Next →
            </Button>
          </div>
        )}
        {settings && (
          <span>
            {typeLabel} ·{' '}
            {settings.overtime_rule === 'bc' ? 'BC overtime split' : 'no overtime split'}
          </span>
        )}
        {waiting > 0 && shown && (
          <Button
            disabled={busy}
            onClick={() => approve(shown.people.flatMap((p) => p.entered_versions))}
          >
            Approve all ({waiting})
          </Button>
        )}
      </div>

      {shown && waiting === 0 && (
        <ReportDisclosure
          client={client}
          companyId={companyId}
          summary={shown}
          run={run}
          busy={busy}
          notify={notify}
        />
      )}

      {blocker && shown && <p class="hrs-blocker">Export: {blocker}</p>}

      <Table label="Hours per person" busy={!shown}>
        <thead>
          <tr>
            <th scope="col">Person</th>
            <th scope="col">Status</th>
            <th scope="col" class="gx-num">
              Total
            </th>
            <th scope="col" class="gx-num">
              Regular
            </th>
            <th scope="col" class="gx-num">
              Overtime
            </th>
            <th scope="col" class="gx-num">
              Double time
            </th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {!shown ? (
            <LoadingRows columns={7} rows={1} />
          ) : shown.people.length === 0 ? (
            <EmptyRow columns={7}>No hours in this pay period.</EmptyRow>
          ) : (
            shown.people.map((person) => (
              <tr key={person.member_id}>
                <td>
                  <strong>{person.name || 'Person'}</strong>
                  <span class="hrs-sub">
                    {person.employee_id
                      ? `Employee ID ${person.employee_id}`
                      : 'No employee ID (Hours settings)'}
                  </span>
                </td>
                <td>
                  <StatusPill person={person} />
                </td>
                <td class="gx-num">{hoursDisplay(person.total)}</td>
                <td class="gx-num">{hoursDisplay(person.regular)}</td>
                <td class="gx-num">{hoursDisplay(person.overtime)}</td>
                <td class="gx-num">{hoursDisplay(person.double_time)}</td>
                <RowActions>
                  {person.entered > 0 && (
                    <Button
                      size="small"
                      disabled={busy}
                      onClick={() => approve(person.entered_versions, person.name || 'Person')}
                    >
                      Approve
                    </Button>
                  )}
                  {person.approved_ids.length > 0 && (
                    <Button size="small" disabled={busy} onClick={() => setAsking(person)}>
                      Reopen
                    </Button>
                  )}
                </RowActions>
              </tr>
            ))
          )}
        </tbody>
      </Table>
      <p class="hrs-note">
        Overtime is a preview of the export (hours only). The split follows the BC rules you chose
        in Hours settings; check it with your payroll person.
      </p>

      <Panel title="Exports">
        <p>Every export is kept. Download gives the same file again.</p>
        <Table label="Exports">
          <thead>
            <tr>
              <th scope="col">Pay period</th>
              <th scope="col">Exported</th>
              <th scope="col" class="gx-num">
                Lines
              </th>
              <th scope="col" class="gx-num">
                Hours
              </th>
              <th scope="col">
                <span class="gx-visually-hidden">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {exports === null ? (
              <LoadingRows columns={5} rows={1} />
            ) : exports.length === 0 ? (
              <EmptyRow columns={5}>No exports yet.</EmptyRow>
            ) : (
              exports.map((stored) => (
                <tr key={stored.id}>
                  <td>
                    <strong>{span({ start: stored.period_start, end: stored.period_end })}</strong>
                  </td>
                  <td>{timeStamp(stored.created_at)}</td>
                  <td class="gx-num">{stored.entry_count}</td>
                  <td class="gx-num">{hoursDisplay(Number(stored.total_hours))}</td>
                  <td>
                    <Button size="small" disabled={busy} onClick={() => download(stored)}>
                      Download CSV
                    </Button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </Table>
      </Panel>

      {asking === 'export' && period && (
        <Dialog
          title={`Export ${span(period)}?`}
          boxClass="hrs-dialog"
          error={error}
          onClose={() => setAsking(null)}
        >
          <p>
            Every approved line of this pay period that was not exported yet goes into one CSV file,
            and is marked exported so it is not exported twice by mistake.
          </p>
          <p>
            A mistake later: reopen the line (with a reason), fix it, approve it, and export again —
            only the fixed lines go into the next file.
          </p>
          <DialogActions>
            <Button onClick={() => setAsking(null)}>Cancel</Button>
            <Button variant="primary" disabled={busy} onClick={exportPeriod}>
              Export CSV
            </Button>
          </DialogActions>
        </Dialog>
      )}
      {reopening && (
        <Dialog
          title={`Reopen ${reopening.name || 'Person'}'s approved hours?`}
          boxClass="hrs-dialog"
          onClose={() => setAsking(null)}
        >
          <p>
            {reopening.approved_ids.length} approved line
            {reopening.approved_ids.length === 1 ? '' : 's'} in this pay period go back to
            “waiting”. {reopening.exported > 0 && 'Exported lines go into the next export again. '}
            The reason is kept in the audit log.
          </p>
          <TextInput
            label="Reason"
            maxLength={500}
            placeholder="Saturday was 4 h, not 6"
            value={reason}
            onInput={(event) => setReason(event.currentTarget.value)}
          />
          {error && <StatusBox tone="error">{error}</StatusBox>}
          <DialogActions>
            <Button onClick={() => setAsking(null)}>Cancel</Button>
            <Button variant="primary" disabled={busy} onClick={() => reopen(reopening)}>
              Reopen
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </section>
  );
}

export default PayPeriodsPage;
