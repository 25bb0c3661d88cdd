import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initBridge } from '../core/bridge';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { PayPeriodsPage } from './PayPeriodsPage';
import { exportBlocker, type PeriodSummary, type PersonSummary } from './payPeriodRules';

afterEach(() => {
  cleanup();
  initBridge({});
  approveFails = false;
  periodEnd = '2099-01-01';
  lastExport = null;
  summaryFailures = 0;
  exportRefusal = '';
  clockIns = [];
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
let approveFails = false;
let periodEnd = '2099-01-01';
let lastExport: { id: string; created_at: string } | null = null;
let summaryFailures = 0;
let exportRefusal = '';
let clockIns: unknown[] = [];

const person = (over: Partial<PersonSummary>): PersonSummary => ({
  member_id: 'm1',
  name: 'Ana Silva',
  employee_id: '',
  entered: 0,
  approved: 0,
  exported: 0,
  entered_ids: [],
  entered_versions: [],
  approved_ids: [],
  total: 0,
  regular: 0,
  overtime: 0,
  double_time: 0,
  ...over,
});

const ana = person({
  entered: 2,
  entered_ids: ['e1', 'e2'],
  entered_versions: [
    { id: 'e1', updated_at: '2026-01-05T10:00:00Z' },
    { id: 'e2', updated_at: '2026-01-06T10:00:00Z' },
  ],
  total: 17,
  regular: 16,
  overtime: 1,
});
const bo = person({
  member_id: 'm2',
  name: 'Bo Chen',
  approved: 3,
  approved_ids: ['a1', 'a2', 'a3'],
  total: 24,
});

function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (table === 'rpc/hours_period_summary') {
    if (summaryFailures-- > 0)
      return { status: 503, body: { message: 'The backend is not reachable.' } };
    const start = (request.body as { p_period_start: string }).p_period_start;
    const people = periodEnd === '2099-01-01' ? [ana, bo] : [bo];
    return {
      body: {
        period_start: start,
        period_end: periodEnd,
        people,
        last_export: lastExport,
        changed_since_export: false,
      },
    };
  }
  if (table === 'rpc/hours_approve_exact') {
    if (approveFails) return { status: 409, body: { message: 'A line changed meanwhile.' } };
    return { body: { approved: 2 } };
  }
  if (table === 'rpc/hours_reopen') return { body: { reopened: 2 } };
  if (table === 'time_punches') return { body: clockIns };
  if (table === 'profiles') return { body: [{ member_id: 'm2', display_name: 'Bo Chen' }] };
  if (table === 'memberships') return { body: [{ id: 'm2', status: 'active' }] };
  if (table === 'projects') return { body: [{ id: 'p1', name: 'Harbourview', status: 'active' }] };
  if (table === 'rpc/hours_export') {
    if (exportRefusal) return { status: 400, body: { code: '22023', message: exportRefusal } };
    return {
      body: {
        entry_count: 1,
        replaces_created_at: lastExport?.created_at ?? null,
        rows: [
          {
            period_start: '2026-01-04',
            period_end: '2026-01-17',
            worker: '=Bo',
            date: '2026-01-05',
            regular_hours: 8,
          },
        ],
      },
    };
  }
  return { body: [] };
}

/** The writes, without the summary's reads (a database function too). */
const changes = (requests: SentRequest[]) =>
  writes(requests).filter(([, table]) => table !== 'rpc/hours_period_summary');

/** The company's calendar with its backend's clock at noon in Vancouver on a day. */
function calendarOn(day: string) {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return companyCalendar('America/Vancouver', Date.UTC(y, m - 1, d, 20) - Date.now());
}

async function renderPage(waitFor = '2 waiting for approval', today = '2026-12-19') {
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  const go = vi.fn();
  render(
    <CompanyCalendarProvider value={calendarOn(today)}>
      <PayPeriodsPage client={client} companyId={COMPANY} notify={notify} go={go} />
    </CompanyCalendarProvider>,
  );
  await screen.findByText(waitFor);
  const summaries = () => requests.filter((r) => r.path.includes('hours_period_summary')).length;
  return { requests, notify, summaries, go };
}

describe('approving on the pay periods page', () => {
  it('approves one person exactly and undoes it by reopening those lines', async () => {
    const user = userEvent.setup();
    const { requests, notify, summaries } = await renderPage();
    const before = summaries();
    await user.click(screen.getByRole('button', { name: 'Approve' }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls[0]![0]).toBe('2 lines approved for Ana Silva.');
    await waitFor(() => expect(summaries()).toBe(before + 1));

    await notify.mock.calls[0]![1]();
    expect(changes(requests)).toEqual([
      [
        'POST',
        'rpc/hours_approve_exact',
        { p_tenant_id: COMPANY, p_entries: ana.entered_versions },
      ],
      [
        'POST',
        'rpc/hours_reopen',
        { p_tenant_id: COMPANY, p_entry_ids: ['e1', 'e2'], p_reason: 'Undo: approved by mistake' },
      ],
    ]);
  });

  it('reloads the summary when an approval is refused', async () => {
    const user = userEvent.setup();
    const { notify, summaries } = await renderPage();
    const before = summaries();
    approveFails = true;
    await user.click(screen.getByRole('button', { name: 'Approve all (2)' }));
    await screen.findByText('A line changed meanwhile.');
    await waitFor(() => expect(summaries()).toBe(before + 1));
    expect(notify).not.toHaveBeenCalled();
  });

  it('reopens with the trimmed reason', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderPage();
    await user.click(screen.getByRole('button', { name: 'Reopen' }));
    const dialog = screen.getByRole('dialog', { name: "Reopen Bo Chen's approved hours?" });
    expect(dialog.textContent).toContain(
      '3 approved lines in this pay period go back to “waiting”.',
    );
    await user.type(screen.getByLabelText('Reason'), '  Saturday was 4 h  ');
    await user.click(screen.getAllByRole('button', { name: 'Reopen' }).at(-1)!);
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        '2 lines reopened for Bo Chen. Fix them under Weekly hours, then approve again.',
      ),
    );
    expect(changes(requests)).toEqual([
      [
        'POST',
        'rpc/hours_reopen',
        { p_tenant_id: COMPANY, p_entry_ids: ['a1', 'a2', 'a3'], p_reason: 'Saturday was 4 h' },
      ],
    ]);
  });
});

describe('loading, reopening and the calendar on the pay periods page', () => {
  it('opens on the last finished period of the company calendar, not of this PC', async () => {
    const { requests } = await renderPage('2 waiting for approval', '2026-01-20');
    // 20 January is in 18 – 31 January; the one before starts on 4 January.
    const first = requests.find((r) => r.path.includes('hours_period_summary'))!;
    expect((first.body as { p_period_start: string }).p_period_start).toBe('2026-01-04');
  });

  it('says a period could not be loaded instead of loading for ever, and loads it again', async () => {
    summaryFailures = 1;
    const user = userEvent.setup();
    await renderPage('The pay period could not be loaded.');
    expect(screen.getByRole('button', { name: 'Export CSV' }).title).toBe(
      'The pay period could not be loaded.',
    );
    await user.click(screen.getAllByRole('button', { name: 'Try again' })[0]!);
    await screen.findByText('2 waiting for approval');
  });

  it('forgets the reason typed for one person when the dialog is cancelled', async () => {
    const user = userEvent.setup();
    await renderPage();
    await user.click(screen.getByRole('button', { name: 'Reopen' }));
    await user.type(screen.getByLabelText('Reason'), 'Saturday was 4 h');
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    await user.click(screen.getByRole('button', { name: 'Reopen' }));
    expect((screen.getByLabelText('Reason') as HTMLInputElement).value).toBe('');
  });

  it('lists the clock-in problems of the period on screen and opens their week', async () => {
    clockIns = [
      {
        id: 'c1',
        project_id: 'p1',
        subject_member_id: 'm2',
        kind: 'in',
        punched_at: '2026-01-07T15:00:00Z',
        work_date: '2026-01-07',
        by_foreman: false,
        problems: ['site_outside'],
        site_check_status: null,
        site_distance_m: 1260,
      },
    ];
    const user = userEvent.setup();
    const { requests, go } = await renderPage('2 waiting for approval', '2026-01-20');
    const panel = screen.getByRole('region', { name: 'Clock-in problems this pay period' });
    const open = await within(panel).findByRole('button', { name: 'Open' });
    const read = requests.find((r) => r.path.startsWith('/rest/v1/time_punches'))!;
    expect(decodeURIComponent(read.path)).toContain(
      'work_date=gte.2026-01-04&work_date=lte.2026-01-17',
    );
    expect(panel.textContent).toContain('Bo Chen · Wed, Jan 7 · Harbourview In at');
    expect(panel.textContent).toContain('Outside site (1.3 km)');
    await user.click(open);
    expect(go).toHaveBeenCalledWith({ page: 'hours', projectId: 'p1', weekStart: '2026-01-04' });
  });
});

describe('exporting on the pay periods page', () => {
  it('shows a refused export inside its dialog', async () => {
    periodEnd = '2020-01-17';
    exportRefusal = 'everything in this pay period is already exported.';
    const user = userEvent.setup();
    await renderPage('Approved · ready to export');
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));
    const dialog = screen.getByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Export CSV' }));
    await within(dialog).findByRole('alert');
    expect(within(dialog).getByRole('alert').textContent).toContain('already exported');
  });

  it('exports a period exported before as a correction that names the file it replaces', async () => {
    const invoke = vi.fn(async () => ({ saved: true, path: '/tmp/x.csv' }));
    initBridge({ gxDesktop: { invoke } });
    periodEnd = '2020-01-17';
    lastExport = { id: 'x1', created_at: '2026-01-20T18:05:33+00:00' };
    const user = userEvent.setup();
    await renderPage('Approved · ready to export');
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('The new file is a correction');
    await user.click(within(dialog).getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(invoke).toHaveBeenCalled());
    const [, args] = invoke.mock.calls[0] as unknown as [string, Record<string, string>];
    expect(args.suggestedName).toMatch(/-replaces-2026-01-20-18-05\.csv$/);
    expect(args.contents!.split('\r\n')[0]).toBe(
      '\uFEFFCorrection: replaces the file of this pay period exported 2026-01-20 18:05. It holds the whole pay period again.',
    );
  });

  it('saves the CSV through the desktop and points to Download CSV when the save window was closed', async () => {
    const invoke = vi.fn(async () => ({ saved: false }));
    initBridge({ gxDesktop: { invoke } });
    periodEnd = '2020-01-17';
    const user = userEvent.setup();
    const { notify } = await renderPage('Approved · ready to export');
    await user.click(screen.getByRole('button', { name: 'Export CSV' }));
    const dialog = screen.getByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Export CSV' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Exported 1 line. The file was not saved (the save window was closed): use Download CSV under Exports.',
      ),
    );
    const [command, args] = invoke.mock.calls[0] as unknown as [string, Record<string, string>];
    expect(command).toBe('save_text_file');
    expect(args.suggestedName).toMatch(
      /^hours-.+-to-.+-exported-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}\.csv$/,
    );
    expect(args.contents!.split('\r\n')).toEqual([
      '\uFEFFPeriod start,Period end,Employee ID,Worker,Date,Project,Regular hours,Overtime hours,Double-time hours,Notes',
      "2026-01-04,2026-01-17,,'=Bo,2026-01-05,,8,,,",
      '',
    ]);
  });
});

describe('the export blocker', () => {
  const summary = (people: PersonSummary[], end = '2026-01-17'): PeriodSummary => ({
    period_start: '2026-01-04',
    period_end: end,
    people,
  });
  it.each([
    ['before the summary', null, 'Loading…'],
    ['a period ending today', summary([bo], '2026-01-20'), 'This pay period is not finished yet.'],
    ['one waiting line', summary([person({ entered: 1 }), bo]), '1 line is not approved yet.'],
    [
      'three waiting lines',
      summary([person({ entered: 2 }), person({ entered: 1 })]),
      '3 lines are not approved yet.',
    ],
    ['approved lines', summary([bo, person({ exported: 4 })]), ''],
    [
      'all exported',
      summary([person({ exported: 4 })]),
      'Everything in this period is already exported.',
    ],
    ['nobody', summary([]), 'No hours in this period.'],
    [
      'all exported, but changed since',
      { ...summary([person({ exported: 4 })]), changed_since_export: true },
      '',
    ],
  ])('%s', (_, given, expected) => {
    expect(exportBlocker(given, '2026-01-20')).toBe(expected);
  });
});
