import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initBridge } from '../core/bridge';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { PayPeriodsPage } from './PayPeriodsPage';

// The payroll file on Pay periods, against a recording stand-in backend: the
// check of the shown period, the file made with a new export, and the file
// of a stored export.

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const BO = 'b0000000-0000-4000-8000-0000000000b0';

let format = 'paymentevolution';
let boCode = '52';
let exportedRows: unknown[] = [];

afterEach(() => {
  cleanup();
  initBridge({});
  format = 'paymentevolution';
  boCode = '52';
  exportedRows = [];
});

const row = (over: Record<string, unknown>) => ({
  period_start: '2026-01-04',
  period_end: '2026-01-17',
  employee_id: '52',
  worker: 'Bo Chen',
  date: '2026-01-05',
  project: 'Harbourview',
  regular_hours: 8,
  overtime_hours: 1.5,
  double_time_hours: 0,
  notes: null,
  member_id: BO,
  ...over,
});

const STORED_EXPORT = {
  id: 'x1',
  period_start: '2025-12-21',
  period_end: '2026-01-03',
  entry_count: 1,
  total_hours: 13,
  created_at: '2026-01-05T17:00:00+00:00',
  replaces_created_at: null,
  rows: [row({ period_start: '2025-12-21', period_end: '2026-01-03', double_time_hours: 1 })],
};

function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (table === 'hours_settings') {
    return {
      body: [
        {
          period_type: 'biweekly',
          anchor_date: '2026-01-04',
          overtime_rule: 'bc',
          payroll_format: format,
          payroll_company_code: null,
          payroll_batch_id: null,
          payroll_double_time_code: null,
        },
      ],
    };
  }
  if (table === 'rpc/hours_period_summary') {
    return {
      body: {
        period_start: '2026-01-04',
        period_end: '2026-01-17',
        people: [
          {
            member_id: BO,
            name: 'Bo Chen',
            employee_id: boCode,
            entered: 0,
            approved: 1,
            exported: 0,
            entered_ids: [],
            entered_versions: [],
            approved_ids: ['a1'],
            total: 9.5,
            regular: 8,
            overtime: 1.5,
            double_time: 0,
          },
        ],
        last_export: null,
        changed_since_export: false,
      },
    };
  }
  if (table === 'rpc/hours_payroll_people') {
    const body = request.body as { p_export_id: string | null };
    return {
      body: {
        people: [
          {
            member_id: BO,
            name: 'Bo Chen',
            employee_code: boCode,
            waiting: 0,
            lines: 1,
            regular: 8,
            overtime: 1.5,
            double_time: body.p_export_id ? 1 : 0,
            rate_change_from: null,
          },
        ],
      },
    };
  }
  if (table === 'rpc/hours_export') {
    return {
      body: { entry_count: exportedRows.length, replaces_created_at: null, rows: exportedRows },
    };
  }
  if (table === 'time_exports') return { body: [STORED_EXPORT] };
  return { body: [] };
}

async function renderPage() {
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  render(
    <CompanyCalendarProvider
      value={companyCalendar('America/Vancouver', Date.UTC(2026, 0, 20, 20) - Date.now())}
    >
      <PayPeriodsPage client={client} companyId={COMPANY} notify={notify} go={vi.fn()} />
    </CompanyCalendarProvider>,
  );
  await screen.findByText('Approved · ready to export');
  return { requests, notify };
}

function desktop(answerOfSave: unknown = { saved: true, path: '/tmp/pay.csv' }) {
  const invoke = vi.fn(async (_command: string, _args: Record<string, string>) => answerOfSave);
  initBridge({ gxDesktop: { invoke } });
  return invoke;
}

describe('the payroll file on the pay periods page', () => {
  it('lists what stops the file and keeps its button off until it is fixed', async () => {
    boCode = '';
    await renderPage();
    const check = screen.getByRole('region', { name: 'Before the PaymentEvolution file' });
    await within(check).findByText(
      'Bo Chen has no employee ID: PaymentEvolution needs their employee number (Hours settings).',
    );
    const button = screen.getByRole('button', { name: 'Payroll file for PaymentEvolution' });
    expect(button).toHaveProperty('disabled', true);
    expect(button.title).toBe('Fix the problem of the payroll file first.');
    // The app's own CSV is not held back by the payroll file.
    expect(screen.getByRole('button', { name: 'Export CSV' })).toHaveProperty('disabled', false);
  });

  it('checks again, exports, and saves the service file as it imports, without a byte-order mark', async () => {
    const invoke = desktop();
    exportedRows = [row({ employee_id: 'OLD-1' })];
    const user = userEvent.setup();
    const { requests, notify } = await renderPage();
    await screen.findByText(/^Nothing stops the PaymentEvolution file/);
    const before = requests.length;
    await user.click(screen.getByRole('button', { name: 'Payroll file for PaymentEvolution' }));
    const dialog = screen.getByRole('dialog', {
      name: 'Export Sun, Jan 4 – Sat, Jan 17 for PaymentEvolution?',
    });
    await user.click(
      within(dialog).getByRole('button', { name: 'Payroll file for PaymentEvolution' }),
    );
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Exported 1 line. The PaymentEvolution file is saved: /tmp/pay.csv',
      ),
    );
    // Checked again right before the export, then exported; then the page reloads.
    expect(
      writes(requests.slice(before))
        .map(([, table]) => table)
        .slice(0, 2),
    ).toEqual(['rpc/hours_payroll_people', 'rpc/hours_export']);
    const [command, args] = invoke.mock.calls[0]!;
    expect(command).toBe('save_text_file');
    expect(args.suggestedName).toMatch(
      /^paymentevolution-timesheet-2026-01-04-to-2026-01-17-exported-[\d-]{16}\.csv$/,
    );
    // Bo's number as the check read it now, not the one the row was stored with.
    expect(args.contents).toBe(
      'Shift,EmployeeID,TimeCode,CostAccount,TotalHours,HourRate,Total,WorkDate,WorkDateEnd,TimeIn,TimeOut,Authorized\r\n' +
        ',000052,R,,8.00,,,05/01/2026,,,,Y\r\n' +
        ',000052,O,,1.50,,,05/01/2026,,,,Y\r\n',
    );
  });

  it('keeps the export but not the file when the export holds someone the check did not see', async () => {
    const invoke = desktop();
    exportedRows = [
      row({}),
      row({ member_id: 'someone-else', worker: 'Cy Dale', employee_id: 'C-1' }),
    ];
    const user = userEvent.setup();
    const { notify } = await renderPage();
    await screen.findByText(/^Nothing stops the PaymentEvolution file/);
    await user.click(screen.getByRole('button', { name: 'Payroll file for PaymentEvolution' }));
    await user.click(
      within(screen.getByRole('dialog')).getByRole('button', {
        name: 'Payroll file for PaymentEvolution',
      }),
    );
    const held = await screen.findByRole('dialog', {
      name: 'The PaymentEvolution file was not made',
    });
    expect(held.textContent).toContain(
      "Cy Dale's employee ID C-1 is not a PaymentEvolution employee number: up to 6 digits.",
    );
    expect(notify).toHaveBeenCalledWith(
      'Exported 2 lines, but the PaymentEvolution file was not made: fix the problems listed, then use Download PaymentEvolution file under Exports.',
    );
    expect(invoke).not.toHaveBeenCalled();
  });

  it('checks a stored export before its file and says in a dialog what stops it', async () => {
    format = 'adp_wfn';
    const invoke = desktop();
    const user = userEvent.setup();
    const { requests } = await renderPage();
    const exportsTable = screen.getByRole('table', { name: 'Exports' });
    const download = await within(exportsTable).findByRole('button', { name: 'Download ADP file' });
    const before = requests.length;
    await user.click(download);
    const refusal = await screen.findByRole('dialog', { name: 'The ADP file can’t be made yet' });
    expect(
      within(refusal)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual([
      'Type the ADP company code (Co Code) under Hours settings.',
      'Type the ADP batch ID under Hours settings.',
      'Type the ADP hours code for double time under Hours settings: this file has double-time hours.',
    ]);
    expect(writes(requests.slice(before))).toEqual([
      [
        'POST',
        'rpc/hours_payroll_people',
        { p_tenant_id: COMPANY, p_period_start: '2025-12-21', p_export_id: 'x1' },
      ],
    ]);
    expect(invoke).not.toHaveBeenCalled();
  });
});
