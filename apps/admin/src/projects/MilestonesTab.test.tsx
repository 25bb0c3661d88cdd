import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import type { Milestone } from './milestoneRules';
import { MilestonesTab } from './MilestonesTab';
import { readSummary } from './projectSummary';
import { signedInClient, writes } from './testing/signedInClient';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';

const milestone = (id: string, name: string, sort: number, status = 'open'): Milestone => ({
  id,
  project_id: PROJECT,
  name,
  sort,
  status,
  start_date: null,
  end_date: null,
});

const milestones = [milestone('m1', 'Framing', 1), milestone('m2', 'Roof', 2, 'done')];

const summary = readSummary(
  {
    milestones: {
      // The done milestone is the current one: it stays in the list while chosen.
      current_milestone_id: 'm2',
      rows: [
        {
          milestone_id: 'm1',
          name: 'Framing',
          status: 'open',
          hours: 24,
          approved: 24,
          expense_cents: 0,
          labour_cents: 90000,
          cost_cents: 90000,
          missing_rate_hours: 0,
          budget_hours: 20,
          budget_cents: 0,
        },
        {
          milestone_id: 'm2',
          name: 'Roof',
          status: 'done',
          hours: 0,
          approved: 0,
          expense_cents: 0,
          labour_cents: 0,
          cost_cents: 0,
          missing_rate_hours: 0,
          budget_hours: null,
          budget_cents: null,
        },
      ],
    },
  },
  '2026-03-01',
);

const lines = ['l1', 'l2', 'l3'].map((id, n) => ({
  id,
  member_id: 'w1',
  work_date: `2026-02-0${n + 1}`,
  hours: 8,
  status: 'approved',
  milestone_id: 'm1',
  export_id: n === 0 ? 'x1' : null,
}));

function backend(request: SentRequest): FakeAnswer {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (table === 'time_entries')
    return { body: request.path.includes('milestone_id=is.null') ? [] : lines };
  if (table === 'profiles') return { body: [{ member_id: 'w1', display_name: 'Wes Worker' }] };
  return { body: null };
}

async function open(role = 'owner') {
  const { client, requests } = await signedInClient(backend);
  const notify = vi.fn();
  const onChanged = vi.fn();
  render(
    <MilestonesTab
      client={client}
      companyId={COMPANY}
      projectId={PROJECT}
      summary={summary}
      milestones={milestones}
      myRole={role}
      notify={notify}
      onChanged={onChanged}
    />,
  );
  return { requests, notify, onChanged };
}

describe('the milestones tab', () => {
  it('shows budget use and keeps the current done milestone in the list', async () => {
    await open();
    const now = screen.getByRole('combobox', { name: 'Now working on' });
    expect(
      within(now)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Nothing selected (new hours stay unassigned)', 'Framing', 'Roof']);
    const framing = screen.getByRole('row', { name: /^Framing/ });
    // 24 of 20 hours, and some cost against a money budget of 0: both over.
    expect(framing.querySelectorAll('.ms-use.over')).toHaveLength(2);
    expect(framing.textContent).toContain('120%');
    expect(framing.textContent).toContain('100%');
    // Remove is offered only for a milestone nothing counts against.
    expect(within(framing).queryByRole('button', { name: 'Remove' })).toBeNull();
    within(screen.getByRole('row', { name: /^Roof/ })).getByRole('button', { name: 'Remove' });
  });

  it('moves the ticked lines and Undo moves them back', async () => {
    const { requests, notify, onChanged } = await open('office');
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'From' }), 'Framing');
    await screen.findByText('Exported');
    await userEvent.click(screen.getByRole('checkbox', { name: 'Select all' }));
    requests.length = 0;
    await userEvent.click(screen.getByRole('button', { name: 'Move 3 selected' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/hours_set_milestone',
        { p_tenant_id: COMPANY, p_entry_ids: ['l1', 'l2', 'l3'], p_milestone_id: null },
      ],
    ]);
    const [message, undo] = notify.mock.calls[0] as [string, () => Promise<void>];
    expect(message).toBe('3 hours lines moved to Unassigned.');
    requests.length = 0;
    await undo();
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/hours_set_milestone',
        { p_tenant_id: COMPANY, p_entry_ids: ['l1', 'l2', 'l3'], p_milestone_id: 'm1' },
      ],
    ]);
    expect(onChanged).toHaveBeenCalledTimes(2);
  });

  it('removes a budget when both boxes are emptied, and offers budgets to the owner only', async () => {
    const { requests, notify } = await open();
    await userEvent.click(
      within(screen.getByRole('row', { name: /^Framing/ })).getByRole('button', { name: 'Budget' }),
    );
    const dialog = screen.getByRole('dialog', { name: 'Budget: Framing' });
    expect((within(dialog).getByLabelText('Budget hours') as HTMLInputElement).value).toBe('20');
    expect(
      (within(dialog).getByLabelText('Budget $ (labour + expenses)') as HTMLInputElement).value,
    ).toBe('0.00');
    await userEvent.clear(within(dialog).getByLabelText('Budget hours'));
    await userEvent.clear(within(dialog).getByLabelText('Budget $ (labour + expenses)'));
    requests.length = 0;
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save budget' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Budget removed.'));
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/milestone_budget_set',
        { p_tenant_id: COMPANY, p_milestone_id: 'm1', p_budget_hours: null, p_budget_cents: null },
      ],
    ]);

    cleanup();
    await open('office');
    expect(screen.queryByRole('button', { name: 'Budget' })).toBeNull();
  });
});
