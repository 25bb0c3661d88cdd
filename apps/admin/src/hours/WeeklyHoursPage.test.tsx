import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasUnsavedMark } from '../core/shell/guard';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { WeeklyHoursPage } from './WeeklyHoursPage';

afterEach(() => {
  cleanup();
  saveFailures = 0;
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const ANA = 'a2000000-0000-4000-8000-000000000001';
const BO = 'a2000000-0000-4000-8000-000000000002';
const MON = '2026-03-02';
const TUE = '2026-03-03';

let saveFailures = 0;
let savedHours: Record<string, number> = {};

// Ana has 8 hours on Monday; Bo nothing. Saves are kept, so a reload shows them.
function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  const query = decodeURIComponent(request.path);
  if (table === 'rpc/hours_save') {
    if (saveFailures-- > 0)
      return { status: 503, body: { message: 'The backend is not reachable.' } };
    const cells = (
      request.body as { p_cells: { member_id: string; work_date: string; hours: number }[] }
    ).p_cells;
    for (const cell of cells) savedHours[`${cell.member_id}|${cell.work_date}`] = cell.hours;
    return { body: { saved: cells.length, removed: 0 } };
  }
  if (table === 'projects')
    return { body: [{ id: PROJECT, name: 'Harbourview', status: 'active' }] };
  if (table === 'memberships') return { body: [ANA, BO].map((id) => ({ id, status: 'active' })) };
  if (table === 'profiles')
    return {
      body: [
        { member_id: ANA, display_name: 'Ana Silva' },
        { member_id: BO, display_name: 'Bo Chen' },
      ],
    };
  if (table === 'crew_directory')
    return {
      body: [
        { member_id: ANA, display_name: 'Ana Silva' },
        { member_id: BO, display_name: 'Bo Chen' },
      ],
    };
  if (table === 'time_entries' && query.includes('select=id,tenant_id')) {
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

async function renderPage() {
  savedHours = { [`${ANA}|${MON}`]: 8 };
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  render(
    <WeeklyHoursPage
      client={client}
      companyId={COMPANY}
      notify={notify}
      myRole="office"
      myUserId="u1"
      start={{ page: 'hours', projectId: PROJECT, weekStart: '2026-03-04' }}
    />,
  );
  await screen.findByDisplayValue('8');
  const cell = (member: string, day: string) =>
    document.getElementById(`cell-${member}|${day}`) as HTMLInputElement;
  return { requests, notify, cell };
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
    const { cell, requests, notify } = await renderPage();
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
    await screen.findByRole('button', { name: 'Saved' });
    expect(cell(BO, TUE).value).toBe('7.5');
    expect(hasUnsavedMark()).toBe(false);

    await notify.mock.calls[0]![1]();
    const saves = writes(requests).filter(([, table]) => table === 'rpc/hours_save');
    expect(saves.map(([, , body]) => (body as { p_cells: unknown }).p_cells)).toEqual([
      [{ member_id: BO, project_id: PROJECT, work_date: TUE, hours: 7.5, note: null }],
      [{ member_id: BO, project_id: PROJECT, work_date: TUE, hours: 7.5, note: null }],
      [{ member_id: BO, project_id: PROJECT, work_date: TUE, hours: 0, note: null }],
    ]);
    await waitFor(() => expect(cell(BO, TUE).value).toBe(''));
  });

  it('blocks the save while a cell has a problem, and saves an emptied cell as 0', async () => {
    const user = userEvent.setup();
    const { cell, requests } = await renderPage();
    await user.type(cell(BO, TUE), '7:20');
    expect(cell(BO, TUE).classList.contains('bad')).toBe(true);
    screen.getByText('2026-03-03: Use quarter hours: .25, .5 or .75 (15, 30 or 45 minutes).');
    expect(screen.getByRole('button', { name: 'Save hours' })).toHaveProperty('disabled', true);

    await user.clear(cell(BO, TUE));
    await user.clear(cell(ANA, MON));
    await user.click(screen.getByRole('button', { name: 'Save hours' }));
    await screen.findByRole('button', { name: 'Saved' });
    const saves = writes(requests).filter(([, table]) => table === 'rpc/hours_save');
    expect(saves).toEqual([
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
});
