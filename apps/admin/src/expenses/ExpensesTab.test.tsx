import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ComponentChildren } from 'preact';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import type { ProjectTabProps } from '../core/shell/projectTabs';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import type { ExpenseRow } from './expenseRules';
import ExpensesTab, { CHANGED, FINISH_FIRST, SAVED } from './ExpensesTab';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const NEW_ID = 'e1000000-0000-4000-8000-0000000000aa';
const LOCK_UP = 'f1000000-0000-4000-8000-000000000003';

function expense(changes: Partial<ExpenseRow>): ExpenseRow {
  return {
    id: 'e1000000-0000-4000-8000-000000000001',
    project_id: PROJECT,
    expense_date: '2026-11-03',
    category: 'materials',
    vendor: 'Fake Lumber Co',
    amount_cents: 12_550,
    gst_cents: 628,
    pst_cents: 0,
    km: null,
    note: null,
    receipt_path: null,
    voided_at: null,
    void_reason: null,
    milestone_id: null,
    milestone_name: null,
    ...changes,
  };
}

const rows = [
  expense({ milestone_id: LOCK_UP, note: 'Sheathing' }),
  expense({
    id: 'e1000000-0000-4000-8000-000000000002',
    category: 'fuel_km',
    vendor: null,
    amount_cents: 4_000,
    gst_cents: 0,
    km: 42.5,
    receipt_path: `${COMPANY}/e1000000-0000-4000-8000-000000000002/fuel-1.pdf`,
  }),
  expense({
    id: 'e1000000-0000-4000-8000-000000000003',
    amount_cents: 99_900,
    voided_at: '2026-11-04T10:00:00Z',
    void_reason: 'Entered twice',
    // Its milestone was removed; the expense keeps the name.
    milestone_name: 'Demolition',
  }),
];

// The company's day is 10 November 2026 (noon in Vancouver), whatever this PC's clock says.
const calendar = companyCalendar('America/Vancouver', Date.UTC(2026, 10, 10, 20) - Date.now());
const OnTheCompanyCalendar = ({ children }: { children: ComponentChildren }) => (
  <CompanyCalendarProvider value={calendar}>{children}</CompanyCalendarProvider>
);

async function open(
  options: {
    answer?: (request: SentRequest) => FakeAnswer | undefined;
    startNewSignal?: number;
  } = {},
) {
  const { client, requests } = await signedInClient((request) => {
    const special = options.answer?.(request);
    if (special) return special;
    if (request.path.startsWith('/rest/v1/project_expenses')) return { body: rows };
    if (request.path.startsWith('/rest/v1/project_milestones'))
      return {
        body: [
          {
            id: 'f1000000-0000-4000-8000-000000000001',
            name: 'Footings',
            status: 'done',
            is_current: false,
          },
          { id: LOCK_UP, name: 'Lock-up', status: 'open', is_current: true },
        ],
      };
    if (request.path === '/rest/v1/rpc/expense_save') return { body: { id: NEW_ID } };
    if (request.path.startsWith('/storage/v1/object/expense-receipts/'))
      return { body: { Id: 'x', Key: 'k' } };
    return { body: {} };
  });
  const notify = vi.fn();
  const onChanged = vi.fn();
  const props: ProjectTabProps = {
    client,
    companyId: COMPANY,
    projectId: PROJECT,
    myRole: 'office',
    notify,
    milestones: [],
    startNewSignal: options.startNewSignal ?? 0,
    onChanged,
  };
  const view = render(<ExpensesTab {...props} />, { wrapper: OnTheCompanyCalendar });
  await screen.findByText('Fake Lumber Co', {}, { timeout: 3000 }).catch(() => undefined);
  await waitFor(() => expect(screen.queryByText('Loading…')).toBeNull());
  return { client, requests, notify, onChanged, props, view, user: userEvent.setup() };
}

const rpcs = (requests: SentRequest[]) =>
  requests
    .filter((r) => r.method === 'POST' && !r.path.startsWith('/auth/'))
    .map((r) => [r.path, r.body]);

describe('the list', () => {
  it('shows the expenses that count, their details and totals, and voided ones on request', async () => {
    const { user } = await open();
    const table = screen.getByRole('table', { name: 'Expenses' });
    expect(within(table).getByText('Lock-up · Sheathing')).toBeTruthy();
    expect(within(table).getByText('42.5 km')).toBeTruthy();
    expect(within(table).queryByText('Void: Entered twice')).toBeNull();
    const total = within(table).getByText('Total (not void)').closest('tr')!;
    expect(total.textContent).toContain('$165.50');
    expect(total.textContent).toContain('$6.28');
    expect(within(table).getAllByRole('button', { name: 'Receipt' })).toHaveLength(1);

    await user.click(screen.getByLabelText('Show 1 voided expense'));
    const voided = within(table).getByText('Void: Entered twice').closest('tr')!;
    expect(voided.textContent).toContain('Demolition');
    expect(voided.className).toBe('pj-void');
    expect(within(voided).queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(within(voided).queryByRole('button', { name: 'Void' })).toBeNull();
    expect(total.textContent).toContain('$165.50');
  });
});

describe('saving', () => {
  it('saves a new expense, stores its receipt under the answered id, and Undo voids it', async () => {
    const { requests, notify, onChanged, props, view, user } = await open();
    view.rerender(<ExpensesTab {...props} startNewSignal={1} />);
    expect(await screen.findByRole('heading', { name: 'New expense' })).toBeTruthy();
    expect((screen.getByLabelText('Milestone') as HTMLSelectElement).value).toBe(LOCK_UP);
    expect(screen.getByLabelText('Milestone').textContent).not.toContain('Footings');
    await user.type(screen.getByLabelText('Amount before tax ($)'), '1,250');
    await user.upload(
      screen.getByLabelText('Receipt (JPG, PNG or PDF, up to 10 MB)'),
      new File(['%PDF-1.4'], 'Bill (2).pdf', { type: 'application/pdf' }),
    );
    requests.length = 0;
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith(SAVED, expect.any(Function)));

    const sent = rpcs(requests);
    expect(sent[0]).toEqual([
      '/rest/v1/rpc/expense_save',
      {
        p_tenant_id: COMPANY,
        p_expense: expect.objectContaining({
          project_id: PROJECT,
          amount_cents: 125_000,
          milestone_id: LOCK_UP,
        }),
      },
    ]);
    expect(sent[1]![0]).toMatch(
      new RegExp(
        `^/storage/v1/object/expense-receipts/${COMPANY}/${NEW_ID}/Bill-2--[0-9a-z]+\\.pdf$`,
      ),
    );
    const path = (sent[1]![0] as string).replace('/storage/v1/object/expense-receipts/', '');
    expect(sent[2]).toEqual([
      '/rest/v1/rpc/expense_save',
      {
        p_tenant_id: COMPANY,
        p_expense: expect.objectContaining({ id: NEW_ID, receipt_path: path }),
      },
    ]);
    expect(screen.queryByRole('heading', { name: 'New expense' })).toBeNull();
    expect(onChanged).toHaveBeenCalled();

    requests.length = 0;
    await notify.mock.calls[0]![1]();
    expect(rpcs(requests)[0]).toEqual([
      '/rest/v1/rpc/expense_void',
      { p_tenant_id: COMPANY, p_expense_id: NEW_ID, p_reason: 'Undone right after entering' },
    ]);
  });

  it("starts a new expense on the company's today, and refuses a later day and a GST above the amount", async () => {
    const { requests, user } = await open();
    await user.click(screen.getByRole('button', { name: 'Add expense' }));
    const date = screen.getByLabelText('Date') as HTMLInputElement;
    expect(date.value).toBe('2026-11-10');
    await user.type(screen.getByLabelText('Amount before tax ($)'), '100');
    await user.type(screen.getByLabelText('GST paid ($)'), '100.01');
    requests.length = 0;
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    await screen.findByText('GST: the GST paid cannot be more than the amount before tax.');
    await user.clear(screen.getByLabelText('GST paid ($)'));
    await user.type(screen.getByLabelText('PST paid ($)'), '7');
    await user.clear(date);
    await user.type(date, '2026-11-11');
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    await screen.findByText('The expense date cannot be in the future.');
    expect(rpcs(requests)).toEqual([]);
    await user.clear(date);
    await user.type(date, '2026-11-10');
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    await waitFor(() => expect(rpcs(requests)).toHaveLength(1));
    expect((rpcs(requests)[0]![1] as { p_expense: unknown }).p_expense).toMatchObject({
      expense_date: '2026-11-10',
      amount_cents: 10_000,
      pst_cents: 700,
      gst_cents: 0,
    });
  });

  it('keeps an open edit when the page asks for a new expense', async () => {
    const { props, view, user } = await open();
    const fuel = screen.getByText('42.5 km').closest('tr')!;
    await user.click(within(fuel).getByRole('button', { name: 'Edit' }));
    await user.type(screen.getByLabelText('Kilometres'), '1');
    view.rerender(<ExpensesTab {...props} startNewSignal={1} />);
    await screen.findByText(FINISH_FIRST);
    expect(screen.getByRole('heading', { name: 'Edit expense' })).toBeTruthy();
    expect((screen.getByLabelText('Kilometres') as HTMLInputElement).value).toBe('42.51');
  });

  it('reads every expense of the project, a thousand at a time, so the total counts them all', async () => {
    const many = Array.from({ length: 1001 }, (_, n) =>
      expense({ id: `e1000000-0000-4000-8000-${String(n).padStart(12, '0')}`, amount_cents: 100 }),
    );
    const { requests } = await open({
      answer: (request) => {
        if (!request.path.startsWith('/rest/v1/project_expenses')) return undefined;
        const offset = Number(new URL(request.url).searchParams.get('offset') ?? '0');
        return { body: many.slice(offset, offset + 1000) };
      },
    });
    const table = screen.getByRole('table', { name: 'Expenses' });
    // A thousand rows take the test's DOM a while to draw on a busy machine.
    await waitFor(
      () =>
        expect(within(table).getByText('Total (not void)').closest('tr')!.textContent).toContain(
          '$1,001.00',
        ),
      { timeout: 15_000 },
    );
    const reads = requests.filter((r) => r.path.startsWith('/rest/v1/project_expenses'));
    expect(reads.map((r) => new URL(r.url).searchParams.get('offset'))).toEqual(['0', '1000']);
  }, 20_000);

  it('opens the new-expense form when the page asked for it before the tab was there', async () => {
    await open({ startNewSignal: 3 });
    expect(await screen.findByRole('heading', { name: 'New expense' })).toBeTruthy();
    expect((screen.getByLabelText('Milestone') as HTMLSelectElement).value).toBe(LOCK_UP);
    expect((screen.getByLabelText('Category') as HTMLSelectElement).value).toBe('materials');
  });

  it('keeps a saved expense open for its receipt when the upload fails', async () => {
    const { notify, onChanged, user } = await open({
      answer: (request) =>
        request.path.startsWith('/storage/')
          ? {
              status: 400,
              body: {
                statusCode: '415',
                error: 'invalid_mime_type',
                message: 'mime type not supported',
              },
            }
          : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Add expense' }));
    await user.type(screen.getByLabelText('Amount before tax ($)'), '80');
    await user.upload(
      screen.getByLabelText('Receipt (JPG, PNG or PDF, up to 10 MB)'),
      new File(['png'], 'photo.png', { type: 'image/png' }),
    );
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    expect(
      await screen.findByText(
        'The expense is saved, but its receipt was not: mime type not supported Attach the receipt again.',
      ),
    ).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Edit expense' })).toBeTruthy();
    expect((screen.getByLabelText('Amount before tax ($)') as HTMLInputElement).value).toBe('80');
    expect(
      (screen.getByLabelText('Receipt (JPG, PNG or PDF, up to 10 MB)') as HTMLInputElement).files,
    ).toHaveLength(0);
    expect(onChanged).toHaveBeenCalled();
    expect(notify).not.toHaveBeenCalled();
  });

  it('refuses a bad form without a call, and Undo of an edit saves the old values with the old receipt', async () => {
    const { requests, notify, user } = await open();
    const fuel = screen.getByText('42.5 km').closest('tr')!;
    await user.click(within(fuel).getByRole('button', { name: 'Edit' }));
    expect((screen.getByLabelText('Amount before tax ($)') as HTMLInputElement).value).toBe(
      '40.00',
    );
    expect(
      screen.getByText('A receipt is already attached. Pick a file only to add another one.'),
    ).toBeTruthy();
    const km = screen.getByLabelText('Kilometres');
    await user.clear(km);
    await user.type(km, '42.55');
    requests.length = 0;
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    expect(
      await screen.findByText('Kilometres: a number with at most 1 decimal, e.g. 42.5.'),
    ).toBeTruthy();
    expect(rpcs(requests)).toEqual([]);

    await user.clear(km);
    await user.type(km, '50');
    await user.click(screen.getByRole('button', { name: 'Save expense' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith(CHANGED, expect.any(Function)));
    const edit = rpcs(requests)[0]![1] as { p_expense: Record<string, unknown> };
    expect(edit.p_expense).toMatchObject({ id: rows[1]!.id, km: 50 });
    expect(edit.p_expense).not.toHaveProperty('receipt_path');

    requests.length = 0;
    await notify.mock.calls[0]![1]();
    expect((rpcs(requests)[0]![1] as { p_expense: unknown }).p_expense).toMatchObject({
      id: rows[1]!.id,
      km: 42.5,
      receipt_path: rows[1]!.receipt_path,
    });
  });
});

describe('voiding and receipts', () => {
  it('asks for a reason before voiding', async () => {
    const { requests, notify, user } = await open();
    const first = screen.getByText('Fake Lumber Co', { selector: 'td' }).closest('tr')!;
    await user.click(within(first).getByRole('button', { name: 'Void' }));
    const dialog = screen.getByRole('dialog', { name: 'Void this expense?' });
    expect(dialog.textContent).toContain('Materials · $125.50 · Tue, Nov 3.');
    await user.type(within(dialog).getByLabelText('Reason'), ' x ');
    requests.length = 0;
    await user.click(within(dialog).getByRole('button', { name: 'Void expense' }));
    expect(within(dialog).getByText('Type a reason (at least 3 characters).')).toBeTruthy();
    await user.type(within(dialog).getByLabelText('Reason'), 'Wrong job ');
    await user.click(within(dialog).getByRole('button', { name: 'Void expense' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(rpcs(requests)).toEqual([
      [
        '/rest/v1/rpc/expense_void',
        { p_tenant_id: COMPANY, p_expense_id: rows[0]!.id, p_reason: 'x Wrong job' },
      ],
    ]);
    expect(notify).toHaveBeenCalledWith(
      'Expense voided. It is kept with its reason, but no longer counts.',
    );
  });

  it('opens a PDF receipt in a new window without access to this one', async () => {
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    const { user } = await open({
      answer: (request) =>
        request.path.startsWith('/storage/v1/object/sign/')
          ? { body: { signedURL: '/object/sign/expense-receipts/x.pdf?token=t' } }
          : undefined,
    });
    await user.click(screen.getByRole('button', { name: 'Receipt' }));
    await waitFor(() =>
      expect(opened).toHaveBeenCalledWith(
        'http://127.0.0.1:54321/storage/v1/object/sign/expense-receipts/x.pdf?token=t',
        '_blank',
        'noopener,noreferrer',
      ),
    );
    opened.mockRestore();
  });
});
