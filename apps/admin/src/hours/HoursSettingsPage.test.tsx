import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { employeeIdProblem, HoursSettingsPage } from './HoursSettingsPage';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const STORED = { period_type: 'biweekly', anchor_date: '2026-01-04', overtime_rule: 'bc' };

let settings: Record<string, string> = { ...STORED };

function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (table === 'rpc/hours_save_settings') {
    settings = { ...(request.body as { p_settings: Record<string, string> }).p_settings };
    return { status: 204 };
  }
  if (table.startsWith('rpc/')) return { status: 204 };
  if (table === 'hours_settings') return { body: [settings] };
  if (table === 'memberships')
    return {
      body: [
        { id: 'm1', status: 'active' },
        { id: 'm3', status: 'active' },
      ],
    };
  if (table === 'profiles')
    return {
      body: [
        { member_id: 'm1', display_name: 'Ana Silva' },
        { member_id: 'm2', display_name: 'Gone Person' },
        { member_id: 'm3', display_name: 'Bo Chen' },
      ],
    };
  if (table === 'hours_people') return { body: [{ member_id: 'm1', employee_code: 'EMP-001' }] };
  return { body: [] };
}

async function renderPage() {
  settings = { ...STORED };
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  render(<HoursSettingsPage client={client} companyId={COMPANY} notify={notify} />);
  await screen.findByRole('button', { name: 'Saved' });
  return { requests, notify };
}

describe('the hours settings page', () => {
  it('saves the pay period and its Undo saves the whole previous record', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderPage();
    await user.selectOptions(screen.getByRole('combobox', { name: 'Pay period' }), 'monthly');
    expect(screen.queryByLabelText('First day of a pay period')).toBeNull();
    await user.click(screen.getByLabelText(/^No split/));
    await user.click(screen.getByRole('button', { name: 'Save settings' }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls[0]![0]).toBe('Hours settings saved.');
    await notify.mock.calls[0]![1]();
    expect(
      writes(requests).map(([, , body]) => (body as { p_settings: unknown }).p_settings),
    ).toEqual([
      { period_type: 'monthly', anchor_date: '2026-01-04', overtime_rule: 'none' },
      STORED,
    ]);
    await waitFor(() =>
      expect(screen.getByRole('combobox', { name: 'Pay period' })).toHaveProperty(
        'value',
        'biweekly',
      ),
    );
  });

  it('refuses an empty first day, also for a monthly period, and calls nothing', async () => {
    const user = userEvent.setup();
    const { requests } = await renderPage();
    await user.clear(screen.getByLabelText('First day of a pay period'));
    await user.selectOptions(screen.getByRole('combobox', { name: 'Pay period' }), 'monthly');
    await user.click(screen.getByRole('button', { name: 'Save settings' }));
    await screen.findByText('Choose the first day of a pay period.');
    expect(writes(requests)).toEqual([]);
  });

  it('lists active people only and saves a trimmed employee ID', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderPage();
    expect(screen.queryByText('Gone Person')).toBeNull();
    const box = screen.getByLabelText('Bo Chen employee ID');
    await user.type(box, '  EMP 2 ');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Employee ID: up to 30 letters, digits or . _ / -');
    await user.clear(box);
    await user.type(box, ' EMP-002 ');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith('Employee ID for Bo Chen saved.', expect.any(Function)),
    );
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/hours_set_employee_code',
        { p_tenant_id: COMPANY, p_member_id: 'm3', p_code: 'EMP-002' },
      ],
    ]);
  });

  it.each([
    ['EMP-001', ''],
    ['a.b_c/d-9', ''],
    ['', ''],
    ['EMP 001', 'Employee ID: up to 30 letters, digits or . _ / -'],
    ['X'.repeat(30), ''],
    ['X'.repeat(31), 'Employee ID: up to 30 letters, digits or . _ / -'],
    ['ÉMP-1', 'Employee ID: up to 30 letters, digits or . _ / -'],
  ])('employee ID %j', (text, problem) => {
    expect(employeeIdProblem(text)).toBe(problem);
  });
});
