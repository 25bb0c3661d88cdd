import {
  Button,
  Dialog,
  DialogActions,
  EmptyRow,
  LoadingRows,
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
import { useCompanyCalendar } from '../core/companyCalendar';
import { timeStamp } from '../core/dates';
import { errorText } from '../core/errorText';
import type { Route } from '../core/shell/routes';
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
  exportDialogText,
  exportedMessage,
  personStatus,
  readPeriodSummary,
  reopenedMessage,
  UNDO_APPROVE_REASON,
  type PeriodSummary,
  type PersonSummary,
} from './payPeriodRules';
import {
  correctionLine,
  payrollCsvText,
  payrollFileName,
  type PayrollFile,
  type PayrollRow,
} from './payrollCsv';
import { PeriodProblemsPanel, rightMessage } from './ClockInProblems';
import { ExportsPanel, type StoredExport } from './ExportsPanel';
import { PayrollCheckPanel, PayrollRefusalDialog } from './PayrollFile';
import { payrollBlocker, payrollButtonLabel, payrollDialogText } from './payroll/payrollTexts';
import { usePayrollFile } from './usePayrollFile';
import {
  loadPeople,
  loadPeriodProblems,
  loadProjects,
  markHoursRight,
  type PeriodProblems,
} from './weekReads';
import { sundayOf, type ProblemItem, type ProjectChoice } from './weekGrid';
import './hours.css';

const EXPORT_COLUMNS =
  'id,period_start,period_end,entry_count,total_hours,created_at,replaces_created_at,rows';

export interface PayPeriodsPageProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
  go: (route: Route) => void;
}

/** A stored export's file: its name and its text. */
function payrollFile(stored: PayrollFile, rows: readonly PayrollRow[]) {
  return { name: payrollFileName(stored), text: payrollCsvText(rows, correctionLine(stored)) };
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
export function PayPeriodsPage({ client, companyId, notify, go }: PayPeriodsPageProps) {
  const calendar = useCompanyCalendar();
  const today = calendar.today();
  const span = (period: { start: string; end: string }) =>
    `${calendar.dayLabel(period.start)} – ${calendar.dayLabel(period.end)}`;
  const [settings, setSettings] = useState<HoursSettings | null>(null);
  const [settingsFailed, setSettingsFailed] = useState(false);
  const [settingsReloads, setSettingsReloads] = useState(0);
  const [period, setPeriod] = useState<PayPeriod | null>(null);
  const [summary, setSummary] = useState<PeriodSummary | null>(null);
  const [summaryFailed, setSummaryFailed] = useState(false);
  const [exports, setExports] = useState<StoredExport[] | null>(null);
  const [exportsFailed, setExportsFailed] = useState(false);
  const [names, setNames] = useState<{
    people: Map<string, { name: string }>;
    projects: ProjectChoice[];
  } | null>(null);
  const [problems, setProblems] = useState<PeriodProblems | null>(null);
  const [problemsFailed, setProblemsFailed] = useState(false);
  const [siteOnly, setSiteOnly] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [asking, setAsking] = useState<'export' | 'payroll' | PersonSummary | null>(null);
  const [reason, setReason] = useState('');
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);

  useEffect(() => {
    let current = true;
    setSettingsFailed(false);
    loadHoursSettings(client, companyId).then(
      (loaded) => {
        if (!current) return;
        setSettings(loaded);
        const now = periodContaining(today, loaded);
        setPeriod(now ? previousPeriod(now, loaded) : null);
      },
      (failure: unknown) => {
        if (!current) return;
        setSettingsFailed(true);
        setError(errorText(failure));
      },
    );
    // The names of the problem list; without them it still lists "Person".
    Promise.all([loadPeople(client, companyId), loadProjects(client, companyId, 'office')]).then(
      ([people, projects]) => current && setNames({ people, projects }),
      () => current && setNames({ people: new Map(), projects: [] }),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, settingsReloads]);

  // The summary, the exports and the period's clock-in problems, after the
  // first paint, each time the period changes.
  useEffect(() => {
    if (!period) return;
    const ticket = ++latest.current;
    const fresh = () => ticket === latest.current;
    setSummaryFailed(false);
    setExportsFailed(false);
    setProblemsFailed(false);
    const timer = setTimeout(() => {
      client
        .rpc('hours_period_summary', { p_tenant_id: companyId, p_period_start: period.start })
        .then(
          (answer) => fresh() && setSummary(readPeriodSummary(answer)),
          (failure: unknown) => {
            if (!fresh()) return;
            setSummaryFailed(true);
            setError(errorText(failure));
          },
        );
      client
        .select<StoredExport>(
          'time_exports',
          `select=${EXPORT_COLUMNS}&tenant_id=eq.${companyId}&order=created_at.desc&limit=50`,
        )
        .then(
          (loaded) => fresh() && setExports(loaded),
          (failure: unknown) => {
            if (!fresh()) return;
            setExportsFailed(true);
            setError(errorText(failure));
          },
        );
    }, 0);
    return () => {
      clearTimeout(timer);
      latest.current += 1;
    };
  }, [client, companyId, period, reloads]);

  useEffect(() => {
    if (!period || !names) return;
    let current = true;
    setProblems(null);
    const name = (id: string) => names.people.get(id)?.name || 'Person';
    loadPeriodProblems(client, companyId, period, name).then(
      (loaded) => current && setProblems(loaded),
      (failure: unknown) => {
        if (!current) return;
        setProblemsFailed(true);
        setError(errorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [client, companyId, period, names, reloads]);

  const reload = () => setReloads((n) => n + 1);
  const payroll = usePayrollFile({
    client,
    companyId,
    period,
    reloads,
    settingsReloads,
    dayLabel: calendar.dayLabel,
    now: calendar.now,
    notify,
    run,
    reload,
  });
  const shown = summary && period && summary.period_start === period.start ? summary : null;
  const blocker =
    summaryFailed && !shown ? 'The pay period could not be loaded.' : exportBlocker(shown, today);
  const waiting = shown ? shown.people.reduce((sum, p) => sum + p.entered, 0) : 0;
  const payrollReason = payrollBlocker(blocker, payroll.problems, payroll.checkFailed);
  // The check shows while the period has lines for a file: ready to export,
  // or waiting for approval.
  const showCheck = payroll.rules !== null && shown !== null && (blocker === '' || waiting > 0);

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

  function closeDialog(): void {
    setAsking(null);
    // A reason typed for one person is never offered to the next.
    setReason('');
    setError('');
  }

  function exportPeriod(): void {
    if (!period) return;
    void run(async () => {
      const answer = await client.rpc<{
        rows: PayrollRow[];
        entry_count: number;
        replaces_created_at?: string | null;
      }>('hours_export', {
        p_tenant_id: companyId,
        p_period_start: period.start,
      });
      setAsking(null);
      reload();
      const file = payrollFile(
        {
          period_start: period.start,
          period_end: period.end,
          created_at: calendar.now().toISOString(),
          replaces_created_at: answer.replaces_created_at ?? null,
        },
        answer.rows,
      );
      const saved = await saveCsv(file.name, file.text);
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
      const file = payrollFile(stored, stored.rows);
      const saved = await saveCsv(file.name, file.text);
      notify(resultSentence(saved, 'The CSV file'));
    });
  }

  function openProblem(item: ProblemItem): void {
    go({ page: 'hours', projectId: item.clockIn.project_id, weekStart: sundayOf(item.day) });
  }

  function markRight(item: ProblemItem): void {
    void run(async () => {
      await markHoursRight(client, companyId, item.clockIn.id, true);
      notify(rightMessage(item, calendar.dayLabel(item.day)), async () => {
        try {
          await markHoursRight(client, companyId, item.clockIn.id, false);
        } finally {
          reload();
        }
      });
      reload();
    });
  }

  const typeLabel = settings
    ? PERIOD_TYPES.find((t) => t.value === settings.period_type)?.label
    : '';
  const nextStart = period && settings ? nextPeriod(period, settings) : null;
  const reopening = asking && asking !== 'export' && asking !== 'payroll' ? asking : null;

  return (
    <section class="hrs-page">
      <div class="hrs-head">
        <h1>Pay periods</h1>
        <div class="hrs-head-actions">
          <Button
            variant="primary"
            disabled={busy || blocker !== ''}
            title={blocker || undefined}
            onClick={() => setAsking('export')}
          >
            Export CSV
          </Button>
          {payroll.rules && (
            <Button
              disabled={busy || payrollReason !== ''}
              title={payrollReason || undefined}
              onClick={() => setAsking('payroll')}
            >
              {payrollButtonLabel(payroll.rules.service)}
            </Button>
          )}
        </div>
      </div>
      {error && <StatusBox tone="error">{error}</StatusBox>}

      {settingsFailed && !settings && (
        <p>
          The hours settings could not be loaded.{' '}
          <Button size="small" onClick={() => setSettingsReloads((n) => n + 1)}>
            Try again
          </Button>
        </p>
      )}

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
              <strong>{calendar.dayLabel(period.start)}</strong> – {calendar.dayLabel(period.end)}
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
      {showCheck && payroll.rules && (
        <PayrollCheckPanel
          rules={payroll.rules}
          problems={payroll.problems}
          failed={payroll.checkFailed}
          onRetry={reload}
        />
      )}
      {!blocker && shown?.last_export && (
        <p class="hrs-blocker">
          Exported before ({timeStamp(shown.last_export.created_at)}): the next export is a
          correction that carries the whole pay period again.
        </p>
      )}

      <Table label="Hours per person" busy={!shown && !summaryFailed}>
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
          {!shown && summaryFailed ? (
            <EmptyRow columns={7}>
              The pay period could not be loaded.{' '}
              <Button size="small" onClick={reload}>
                Try again
              </Button>
            </EmptyRow>
          ) : !shown ? (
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

      {period && (
        <PeriodProblemsPanel
          problems={problems && problems.period.start === period.start ? problems : null}
          failed={problemsFailed}
          onRetry={reload}
          siteOnly={siteOnly}
          setSiteOnly={setSiteOnly}
          projectName={(id) => names?.projects.find((p) => p.id === id)?.name ?? 'Project'}
          disabled={busy}
          onOpen={openProblem}
          onRight={markRight}
        />
      )}

      <ExportsPanel
        exports={exports}
        failed={exportsFailed}
        onRetry={reload}
        busy={busy}
        span={span}
        onDownload={download}
        payrollFile={
          payroll.rules ? { label: payroll.downloadLabel, onDownload: payroll.download } : null
        }
      />

      {asking === 'export' && period && (
        <Dialog title={`Export ${span(period)}?`} boxClass="hrs-dialog" onClose={closeDialog}>
          {exportDialogText(
            shown?.last_export ? timeStamp(shown.last_export.created_at) : null,
          ).map((text) => (
            <p key={text}>{text}</p>
          ))}
          {error && <StatusBox tone="error">{error}</StatusBox>}
          <DialogActions>
            <Button onClick={closeDialog}>Cancel</Button>
            <Button variant="primary" disabled={busy} onClick={exportPeriod}>
              Export CSV
            </Button>
          </DialogActions>
        </Dialog>
      )}
      {asking === 'payroll' && period && payroll.rules && (
        <Dialog
          title={`Export ${span(period)} for ${payroll.rules.service}?`}
          boxClass="hrs-dialog"
          onClose={closeDialog}
        >
          <p>
            {payrollDialogText(
              payroll.rules.service,
              shown?.last_export ? timeStamp(shown.last_export.created_at) : null,
            )}
          </p>
          <p>{exportDialogText(null)[1]}</p>
          {error && <StatusBox tone="error">{error}</StatusBox>}
          <DialogActions>
            <Button onClick={closeDialog}>Cancel</Button>
            <Button
              variant="primary"
              disabled={busy}
              onClick={() => payroll.exportPeriod(() => setAsking(null))}
            >
              {payrollButtonLabel(payroll.rules.service)}
            </Button>
          </DialogActions>
        </Dialog>
      )}
      {payroll.refusal && (
        <PayrollRefusalDialog refusal={payroll.refusal} onClose={payroll.closeRefusal} />
      )}
      {reopening && (
        <Dialog
          title={`Reopen ${reopening.name || 'Person'}'s approved hours?`}
          boxClass="hrs-dialog"
          onClose={closeDialog}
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
            <Button onClick={closeDialog}>Cancel</Button>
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
