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
let payroll: Record<string, string> = {};

function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (table === 'rpc/hours_save_settings') {
    settings = { ...(request.body as { p_settings: Record<string, string> }).p_settings };
    return { status: 204 };
  }
  if (table === 'rpc/hours_save_payroll_settings') {
    payroll = { ...(request.body as { p_settings: Record<string, string> }).p_settings };
    return { status: 204 };
  }
  if (table.startsWith('rpc/')) return { status: 204 };
  if (table === 'hours_settings') return { body: [{ ...settings, ...payroll }] };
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
  payroll = {};
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  render(<HoursSettingsPage client={client} companyId={COMPANY} notify={notify} />);
  // The pay period's own button; the other panels have theirs.
  await screen.findByRole('combobox', { name: 'Pay period' });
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

describe('the payroll file settings', () => {
  it('saves the ADP codes in capitals and its Undo saves the record before', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderPage();
    const service = screen.getByRole('combobox', { name: 'Payroll service' });
    expect(screen.queryByLabelText('Batch ID')).toBeNull();
    await user.selectOptions(service, 'adp_wfn');
    await user.type(screen.getByLabelText('ADP company code (Co Code)'), 'arb');
    await user.type(screen.getByLabelText('Batch ID'), ' GX01 ');
    await user.type(screen.getByLabelText('Hours code for double time (Hours 3 Code)'), 'd');
    await user.click(screen.getByRole('button', { name: 'Save payroll file settings' }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls[0]![0]).toBe('Payroll file settings saved.');
    // Ana's EMP-001 is no ADP file number; the row says so once ADP is stored.
    await screen.findByText('⚠ Not an ADP file number (up to 6 digits)');
    await notify.mock.calls[0]![1]();
    expect(
      writes(requests).map(([, table, body]) => [
        table,
        (body as { p_settings: unknown }).p_settings,
      ]),
    ).toEqual([
      [
        'rpc/hours_save_payroll_settings',
        {
          payroll_format: 'adp_wfn',
          payroll_company_code: 'ARB',
          payroll_batch_id: 'GX01',
          payroll_double_time_code: 'D',
        },
      ],
      [
        'rpc/hours_save_payroll_settings',
        {
          payroll_format: '',
          payroll_company_code: '',
          payroll_batch_id: '',
          payroll_double_time_code: '',
        },
      ],
    ]);
  });

  it('refuses an hours code ADP keeps for itself and calls nothing', async () => {
    const user = userEvent.setup();
    const { requests } = await renderPage();
    await user.selectOptions(screen.getByRole('combobox', { name: 'Payroll service' }), 'adp_wfn');
    await user.type(screen.getByLabelText('Hours code for double time (Hours 3 Code)'), '40');
    await user.click(screen.getByRole('button', { name: 'Save payroll file settings' }));
    await screen.findByText(
      'ADP hours code: one capital letter, or a number from 0 to 79 but 40, 50, 60 and 61.',
    );
    expect(writes(requests)).toEqual([]);
  });
});
