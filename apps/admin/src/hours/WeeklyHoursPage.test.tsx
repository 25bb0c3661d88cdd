import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import type { ComponentChildren } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import { hasUnsavedMark } from '../core/shell/guard';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { WeeklyHoursPage } from './WeeklyHoursPage';

afterEach(() => {
  cleanup();
  saveFailures = 0;
  weekFailures = 0;
  projectStatus = 'active';
  clockIns = [];
  holdWeek = null;
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const ANA = 'a2000000-0000-4000-8000-000000000001';
const BO = 'a2000000-0000-4000-8000-000000000002';
const MON = '2026-03-02';
const TUE = '2026-03-03';

let saveFailures = 0;
let weekFailures = 0;
let projectStatus = 'active';
let clockIns: unknown[] = [];
let savedHours: Record<string, number> = {};
// Each save's hours before it, by the undo id the backend answers.
let undoable = new Map<string, Record<string, number>>();
// While set, the week's lines wait for it: the gap between a save's answer and the reload.
let holdWeek: Promise<void> | null = null;

// Ana has 8 hours on Monday; Bo nothing. Saves are kept, so a reload shows them.
async function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  const query = decodeURIComponent(request.path);
  if (table === 'rpc/hours_save') {
    if (saveFailures-- > 0)
      return { status: 503, body: { message: 'The backend is not reachable.' } };
    const cells = (
      request.body as { p_cells: { member_id: string; work_date: string; hours: number }[] }
    ).p_cells;
    const undoId = `undo-${undoable.size + 1}`;
    undoable.set(undoId, { ...savedHours });
    for (const cell of cells) savedHours[`${cell.member_id}|${cell.work_date}`] = cell.hours;
    return { body: { saved: cells.length, removed: 0, undo_id: undoId } };
  }
  if (table === 'rpc/hours_undo_save') {
    savedHours = undoable.get((request.body as { p_undo_id: string }).p_undo_id) ?? savedHours;
    return { body: { restored: 1 } };
  }
  if (table === 'rpc/hours_clock_in_right') return { body: { cleared: 1 } };
  if (table === 'projects')
    return { body: [{ id: PROJECT, name: 'Harbourview', status: projectStatus }] };
  if (table === 'memberships') return { body: [ANA, BO].map((id) => ({ id, status: 'active' })) };
  if (table === 'profiles' || table === 'crew_directory')
    return {
      body: [
        { member_id: ANA, display_name: 'Ana Silva' },
        { member_id: BO, display_name: 'Bo Chen' },
      ],
    };
  if (table === 'time_punches') return { body: clockIns };
  if (table === 'time_entries' && query.includes('select=id,tenant_id')) {
    if (holdWeek) await holdWeek;
    if (weekFailures-- > 0)
      return { status: 503, body: { message: 'The backend is not reachable.' } };
    return {
      body: Object.entries(savedHours)
        .filter(([, hours]) => hours > 0)
        .map(([key, hours]) => {
          const [member_id, work_date] = key.split('|');
          return {
            id: `l-${key}`,
            tenant_id: COMPANY,
            member_id,
            project_id: PROJECT,
            work_date,
            hours,
            note: null,
            status: 'entered',
            source: 'office',
            export_id: null,
          };
        }),
    };
  }
  return { body: [] };
}

/** The company's calendar with its backend's clock at noon in Vancouver on a day. */
function calendarOn(day: string) {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  return companyCalendar('America/Vancouver', Date.UTC(y, m - 1, d, 20) - Date.now());
}

async function renderPage(
  options: { wait?: string; today?: string; start?: Record<string, unknown> } = {},
) {
  savedHours = { [`${ANA}|${MON}`]: 8 };
  undoable = new Map();
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  const page = (
    <WeeklyHoursPage
      client={client}
      companyId={COMPANY}
      notify={notify}
      myRole="office"
      myUserId="u1"
      start={{ page: 'hours', projectId: PROJECT, weekStart: '2026-03-04', ...options.start }}
    />
  );
  const Calendar = ({ children }: { children: ComponentChildren }) =>
    options.today ? (
      <CompanyCalendarProvider value={calendarOn(options.today)}>
        {children}
      </CompanyCalendarProvider>
    ) : (
      <>{children}</>
    );
  render(<Calendar>{page}</Calendar>);
  if (options.wait !== '') await screen.findByDisplayValue(options.wait ?? '8');
  const cell = (member: string, day: string) =>
    document.getElementById(`cell-${member}|${day}`) as HTMLInputElement;
  const saves = () => writes(requests).filter(([, table]) => table === 'rpc/hours_save');
  return { requests, notify, cell, saves };
}

describe('the weekly grid', () => {
  it('moves with Enter, arrows and Tab, and Escape puts a cell back', async () => {
    const user = userEvent.setup();
    const { cell } = await renderPage();
    // Ana and Bo in name order, Sunday 1 March to Saturday 7 March.
    cell(ANA, MON).focus();
    await user.keyboard('{Enter}');
    expect(document.activeElement).toBe(cell(BO, MON));
    await user.keyboard('{ArrowUp}');
    expect(document.activeElement).toBe(cell(ANA, MON));
    // The caret at the end of "8" (the text was selected): Right moves on.
    await user.keyboard('{ArrowRight}{ArrowRight}');
    expect(document.activeElement).toBe(cell(ANA, TUE));
    await user.tab();
    expect(document.activeElement).toBe(cell(ANA, '2026-03-04'));
    await user.keyboard('{Shift>}{Tab}{/Shift}');
    await user.type(cell(ANA, TUE), '6');
    expect(hasUnsavedMark()).toBe(true);
    await user.keyboard('{Escape}');
    expect(cell(ANA, TUE).value).toBe('');
    expect(hasUnsavedMark()).toBe(false);
    expect(screen.getByRole('button', { name: 'Saved' })).toHaveProperty('disabled', true);
  });

  it('holds the guard while typed, keeps the text through a failed save, and undoes a save', async () => {
    const user = userEvent.setup();
    const { cell, requests, notify, saves } = await renderPage();
    await user.type(cell(BO, TUE), '7:30');
    expect(hasUnsavedMark()).toBe(true);
    screen.getByText('Not saved yet: save before changing week or project.');
    expect(screen.getByRole('button', { name: 'Previous week' })).toHaveProperty('disabled', true);

    saveFailures = 1;
    await user.click(screen.getByRole('button', { name: 'Save hours' }));
    await screen.findByText('The backend is not reachable.');
    expect(cell(BO, TUE).value).toBe('7:30');
    expect(hasUnsavedMark()).toBe(true);

    await user.click(screen.getByRole('button', { name: 'Save hours' }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls[0]![0]).toBe('Hours saved (1 change).');
    await waitFor(() => expect(cell(BO, TUE).value).toBe('7.5'));
    expect(hasUnsavedMark()).toBe(false);

    // Undo asks the backend to put back the very save it answered for.
    await notify.mock.calls[0]![1]();
    expect(saves().map(([, , body]) => (body as { p_cells: unknown }).p_cells)).toEqual([
      [{ member_id: BO, project_id: PROJECT, work_date: TUE, hours: 7.5, note: null }],
      [{ member_id: BO, project_id: PROJECT, work_date: TUE, hours: 7.5, note: null }],
    ]);
    expect(writes(requests).filter(([, table]) => table === 'rpc/hours_undo_save')).toEqual([
      ['POST', 'rpc/hours_undo_save', { p_tenant_id: COMPANY, p_undo_id: 'undo-1' }],
    ]);
    await waitFor(() => expect(cell(BO, TUE).value).toBe(''));
  });

  it('cannot save the same hours twice while the saved week is on its way', async () => {
    const user = userEvent.setup();
    const { cell, notify, saves } = await renderPage();
    await user.type(cell(BO, TUE), '6');
    let release = () => {};
    holdWeek = new Promise((resolve) => (release = resolve));
    await user.click(screen.getByRole('button', { name: 'Save hours' }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    // The typed 6 still shows, but it is saved: the button says so and does nothing.
    expect(cell(BO, TUE).value).toBe('6');
    const button = screen.getByRole('button', { name: 'Saved' });
    expect(button).toHaveProperty('disabled', true);
    await user.click(button);
    release();
    holdWeek = null;
    await waitFor(() => expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy());
    expect(saves()).toHaveLength(1);
  });

  it('blocks the save while a cell has a problem, and saves an emptied cell as 0', async () => {
    const user = userEvent.setup();
    const { cell, saves } = await renderPage();
    await user.type(cell(BO, TUE), '7:20');
    expect(cell(BO, TUE).classList.contains('bad')).toBe(true);
    screen.getByText('2026-03-03: Use quarter hours: .25, .5 or .75 (15, 30 or 45 minutes).');
    expect(screen.getByRole('button', { name: 'Save hours' })).toHaveProperty('disabled', true);

    await user.clear(cell(BO, TUE));
    await user.clear(cell(ANA, MON));
    await user.click(screen.getByRole('button', { name: 'Save hours' }));
    await screen.findByRole('button', { name: 'Saved' });
    expect(saves()).toEqual([
      [
        'POST',
        'rpc/hours_save',
        {
          p_tenant_id: COMPANY,
          p_cells: [{ member_id: ANA, project_id: PROJECT, work_date: MON, hours: 0, note: null }],
        },
      ],
    ]);
  });

  it('says a week could not be loaded instead of loading for ever, and loads it again', async () => {
    const user = userEvent.setup();
    weekFailures = 1;
    await renderPage({ wait: '' });
    await screen.findByText('The week could not be loaded.');
    expect(screen.queryByText('Loading…')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByDisplayValue('8');
  });

  it('takes today from the company calendar, not from this PC', async () => {
    // The PC's clock says December; the company's day is Monday 2 March.
    const { cell } = await renderPage({ today: MON });
    expect(cell(ANA, MON).disabled).toBe(false);
    expect(cell(BO, TUE).disabled).toBe(true);
    // The week of Sunday 1 March is the company's this week.
    expect(screen.queryByRole('button', { name: 'This week' })).toBeNull();
  });

  it('takes no new hours on a closed project but lets its lines be corrected', async () => {
    projectStatus = 'closed';
    const { cell } = await renderPage();
    expect(cell(ANA, MON).disabled).toBe(false);
    expect(cell(BO, TUE).disabled).toBe(true);
    expect(cell(BO, TUE).title).toBe('This project is closed. Open it again to add hours to it.');
  });

  it('clears a clock-in problem whose hours are right, with an Undo', async () => {
    const user = userEvent.setup();
    clockIns = [
      {
        id: 'p1',
        project_id: PROJECT,
        subject_member_id: BO,
        kind: 'in',
        punched_at: '2026-03-03T15:00:00Z',
        work_date: TUE,
        by_foreman: false,
        problems: ['device_clock'],
        site_check_status: null,
        site_distance_m: null,
      },
    ];
    const { requests, notify } = await renderPage({ today: '2026-03-07' });
    await user.click(
      await screen.findByRole('button', { name: `Hours are right: Bo Chen, ${TUE}` }),
    );
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls[0]![0]).toBe(
      'Hours of Bo Chen on Tue, Mar 3 marked right. It is kept in the hours audit log.',
    );
    await notify.mock.calls[0]![1]();
    expect(writes(requests).filter(([, table]) => table === 'rpc/hours_clock_in_right')).toEqual([
      [
        'POST',
        'rpc/hours_clock_in_right',
        { p_tenant_id: COMPANY, p_punch_id: 'p1', p_right: true },
      ],
      [
        'POST',
        'rpc/hours_clock_in_right',
        { p_tenant_id: COMPANY, p_punch_id: 'p1', p_right: false },
      ],
    ]);
  });
});
