import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initBridge } from '../core/bridge';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { PayPeriodsPage } from './PayPeriodsPage';
import { exportBlocker, type PeriodSummary, type PersonSummary } from './payPeriodRules';

afterEach(() => {
  cleanup();
  initBridge({});
  approveFails = false;
  periodEnd = '2099-01-01';
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
let approveFails = false;
let periodEnd = '2099-01-01';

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
    const start = (request.body as { p_period_start: string }).p_period_start;
    const people = periodEnd === '2099-01-01' ? [ana, bo] : [bo];
    return { body: { period_start: start, period_end: periodEnd, people } };
  }
  if (table === 'rpc/hours_approve_exact') {
    if (approveFails) return { status: 409, body: { message: 'A line changed meanwhile.' } };
    return { body: { approved: 2 } };
  }
  if (table === 'rpc/hours_reopen') return { body: { reopened: 2 } };
  if (table === 'rpc/hours_export') {
    return {
      body: {
        entry_count: 1,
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

async function renderPage(waitFor = '2 waiting for approval') {
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  render(<PayPeriodsPage client={client} companyId={COMPANY} notify={notify} />);
  await screen.findByText(waitFor);
  const summaries = () => requests.filter((r) => r.path.includes('hours_period_summary')).length;
  return { requests, notify, summaries };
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

describe('exporting on the pay periods page', () => {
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
  ])('%s', (_, given, expected) => {
    expect(exportBlocker(given, '2026-01-20')).toBe(expected);
  });
});
