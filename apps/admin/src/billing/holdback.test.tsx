import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageProps } from '../core/shell/pages';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import type { ContractLine } from './ContractView';
import { HoldbackPanel } from './HoldbackPanel';
import {
  COMPLETED_PROBLEM,
  contractCardHoldback,
  type HoldbackLedger,
  holdbackFormProblem,
  RATE_PROBLEM,
  readLedger,
} from './holdbackLedger';
import InvoicePage from './InvoicePage';
import { billAllLinesTo } from './invoiceRules';

// Holdback on the page: one percent for every contract line, a draft priced
// with its project's holdback, what the Contract card says, and the project's
// holdback panel with its release.

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const DOC = 'e8000000-0000-4000-8000-000000000001';

const line = (id: string, amount: number, billed: number, position = 1): ContractLine => ({
  id,
  position,
  description: `Line ${position}`,
  tax_code: 'gst',
  amount_cents: amount,
  billed_cents: billed,
  billed_bp: amount === 0 ? 0 : Math.round((billed * 10000) / amount),
});

describe('billing every contract line to one percent', () => {
  const contract = [
    line('fresh', 100_000, 0, 1),
    line('past it', 100_000, 40_000, 2),
    line('exactly there', 100_000, 30_000, 3),
    line('done', 100_000, 100_000, 4),
    line('credit', -50_000, -10_000, 5),
  ];

  it('fills every line that has something to bill and empties the rest', () => {
    expect(billAllLinesTo(contract, { done: '100' }, ' 30 % ')).toEqual({
      fresh: '30',
      'past it': '',
      'exactly there': '',
      done: '',
      credit: '30',
    });
  });

  it('changes nothing for a percent that is none', () => {
    const percents = { fresh: '10' };
    for (const text of ['', 'abc', '100.5']) {
      expect(billAllLinesTo(contract, percents, text)).toBe(percents);
    }
  });
});

const ledgerAnswer = {
  holdback_on: true,
  rate_bp: 1000,
  completed_on: null,
  completed_on_typed: null,
  billed_complete_on: null,
  completing_invoice: null,
  release_on: null,
  lien_deadline: null,
  today: '2026-12-01',
  kept_cents: 75_000,
  released_cents: 0,
  held_cents: 75_000,
  releasable: false,
  held_by_tax: [],
  entries: [
    {
      invoice_id: 'e8000000-0000-4000-8000-000000000011',
      kind: 'invoice',
      number_text: 'AR-2043',
      issue_date: '2026-09-30',
      rate_bp: 1000,
      kept_cents: 75_000,
      released_cents: 0,
    },
  ],
};
const ledger = (change: Partial<HoldbackLedger> = {}) => ({
  ...readLedger(ledgerAnswer)!,
  ...change,
});

describe('what the Contract card says of the holdback', () => {
  it.each([
    ['nothing for a project that keeps none', null, null],
    ['nothing for one that never kept any', ledger({ holdback_on: false, entries: [] }), null],
    [
      'the rate before any invoice',
      ledger({ entries: [] }),
      { held_cents: 0, note: '10 % holdback on each invoice' },
    ],
    [
      'what is held before completion',
      ledger(),
      { held_cents: 75_000, note: '$750.00 holdback held, due 55 days after completion' },
    ],
    [
      'when it falls due',
      ledger({ completed_on: '2026-11-20', release_on: '2027-01-14' }),
      { held_cents: 75_000, note: '$750.00 holdback held, due for release Thu, Jan 14' },
    ],
    [
      'that it is due now',
      ledger({ completed_on: '2026-09-01', release_on: '2026-10-26', releasable: true }),
      { held_cents: 75_000, note: '$750.00 holdback held, due for release since Mon, Oct 26' },
    ],
    [
      'what was released',
      ledger({ held_cents: 0, released_cents: 75_000 }),
      { held_cents: 0, note: '$750.00 holdback released' },
    ],
  ])('%s', (_why, shown, said) => {
    expect(contractCardHoldback(shown)).toEqual(said);
  });
});

describe('the holdback settings form', () => {
  it.each([
    ['a rate of 0', { rate: '0' }, RATE_PROBLEM],
    ['a rate over 100 %', { rate: '100.5' }, RATE_PROBLEM],
    ['no rate', { rate: '' }, RATE_PROBLEM],
    ['a completion date after today', { completedOn: '2026-12-02' }, COMPLETED_PROBLEM],
    ['a completion date that is no day', { completedOn: 'not a real date' }, COMPLETED_PROBLEM],
    ['today', { completedOn: '2026-12-01' }, ''],
    ['no completion date', { completedOn: '' }, ''],
  ])('%s', (_why, change, problem) => {
    const form = { on: true, rate: '10', completedOn: '', ...change };
    expect(holdbackFormProblem(form, '2026-12-01')).toBe(problem);
  });
});

const draft = {
  id: DOC,
  tenant_id: COMPANY,
  document_template_id: null,
  document_config: null,
  document_content: null,
  document_snapshot: null,
  project_id: PROJECT,
  customer_id: 'a5000000-0000-4000-8000-000000000004',
  status: 'draft',
  number_text: null,
  notes: null,
  customer_ref: null,
  issue_date: null,
  terms_days: 30,
  due_date: null,
  gst_rate_bp: 500,
  pst_rate_bp: 700,
  subtotal_cents: 0,
  gst_cents: 0,
  pst_cents: 0,
  total_cents: 0,
  paid_cents: 0,
  bill_to: null,
  void_reason: null,
  voided_at: null,
  created_at: '2026-12-01T10:00:00Z',
  updated_at: '2026-12-01T10:00:00.123456+00:00',
  kind: 'invoice',
  holdback_rate_bp: null,
  holdback_cents: 0,
};
const CONTRACT: ContractLine[] = [
  { ...line('c1', 2_000_000, 0, 1), description: 'Framing' },
  { ...line('c2', 500_000, 0, 2), description: 'Windows supply', tax_code: 'gst_pst' },
];

async function openDraft() {
  const { client, requests } = await signedInClient((request: SentRequest) => {
    const [path, query = ''] = request.path.replace('/rest/v1/', '').split('?');
    switch (path) {
      case 'invoices':
        // The project's sent invoices hold $500.00 already.
        return query.startsWith('select=kind')
          ? { body: [{ kind: 'invoice', holdback_cents: 50_000, subtotal_cents: 450_000 }] }
          : { body: [draft] };
      case 'projects':
        return query.startsWith('select=holdback_on')
          ? { body: [{ holdback_on: true, holdback_rate_bp: 1000 }] }
          : { body: [{ id: PROJECT, name: 'Holdback cabin', status: 'active' }] };
      case 'rpc/billing_contract':
        return { body: CONTRACT };
      case 'billing_settings':
        return {
          body: [
            {
              tenant_id: COMPANY,
              invoice_prefix: 'AR-',
              next_invoice_number: 2044,
              gst_rate_bp: 500,
              pst_rate_bp: 700,
              default_terms_days: 30,
            },
          ],
        };
      default:
        return { body: path!.startsWith('rpc/') ? null : [] };
    }
  });
  const props = {
    client,
    companyId: COMPANY,
    tenantName: 'Alder Ridge',
    id: DOC,
    go: vi.fn(),
    notify: vi.fn(),
  } as unknown as PageProps;
  render(<InvoicePage {...props} />);
  await screen.findByRole('heading', { level: 1, name: 'Draft invoice' });
  return requests;
}

describe('a draft of a project that keeps a holdback', () => {
  it('bills every line to 30 % in one entry and asks for the work less the holdback', async () => {
    const requests = await openDraft();
    fireEvent.input(await screen.findByLabelText('Every line, % complete to date'), {
      target: { value: '30' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Bill all lines to 30 %' }));
    await waitFor(() =>
      expect(
        (screen.getByLabelText('Contract line 2 percent complete to date') as HTMLInputElement)
          .value,
      ).toBe('30'),
    );
    const table = screen.getByRole('table', { name: 'Contract lines' });
    expect(within(table).getByText('Holdback 10 %')).toBeTruthy();
    expect(within(table).getByText('$600.00')).toBeTruthy();

    // $7,500.00 of work keeps $750.00; GST on $6,750.00, PST on the windows' $1,350.00.
    const sums = document.querySelector('.bill-sums-box')!;
    expect(Array.from(sums.querySelectorAll('dl > div')).map((row) => row.textContent)).toEqual([
      'This invoice$7,500.00',
      'Less holdback 10 %-$750.00',
      'Amount before tax$6,750.00',
      'GST 5 %$337.50',
      'PST 7 %$94.50',
      'Amount due$7,182.00',
    ]);
    const preview = screen.getByRole('article', { name: 'Invoice document' });
    expect(preview.querySelector('.holdback-note')?.textContent).toContain(
      '$750.00 on this invoice, $1,250.00 held to date on this contract',
    );

    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(requests.some((r) => r.path.startsWith('/rest/v1/rpc/billing_save_invoice'))).toBe(
        true,
      ),
    );
    const saved = requests.find((r) => r.path.startsWith('/rest/v1/rpc/billing_save_invoice'))!;
    expect((saved.body as { p_invoice: { lines: unknown[] } }).p_invoice.lines).toEqual([
      { contract_line_id: 'c1', progress_to_date_bp: 3000 },
      { contract_line_id: 'c2', progress_to_date_bp: 3000 },
    ]);
  });
});

async function openPanel(answer: object) {
  const { client, requests } = await signedInClient((request: SentRequest) => {
    const path = request.path.replace('/rest/v1/', '').split('?')[0];
    if (path === 'rpc/billing_holdback') return { body: answer };
    if (path === 'rpc/billing_holdback_release') {
      return {
        body: { invoice_id: 'e8000000-0000-4000-8000-000000000099', number_text: 'AR-2044' },
      };
    }
    if (path === 'billing_settings') {
      return { body: [{ invoice_prefix: 'AR-', next_invoice_number: 2044 }] };
    }
    return { body: null };
  });
  const notify = vi.fn();
  const go = vi.fn();
  render(
    <HoldbackPanel
      client={client}
      companyId={COMPANY}
      projectId={PROJECT}
      notify={notify}
      go={go}
      onChanged={vi.fn()}
    />,
  );
  await screen.findByRole('table', { name: 'Holdback ledger' });
  return { requests, notify, go };
}

const body = (requests: SentRequest[], path: string) =>
  requests.filter((r) => r.path.startsWith(`/rest/v1/${path}`)).map((r) => r.body);

describe('the holdback panel', () => {
  it('offers the release only once it is due', async () => {
    await openPanel({ ...ledgerAnswer, completed_on: '2026-11-20', release_on: '2027-01-14' });
    expect(screen.queryByRole('button', { name: 'Make the holdback release invoice' })).toBeNull();
    expect(screen.getByText('The release invoice can be made from Thu, Jan 14.')).toBeTruthy();
  });

  it('releases what it showed held, as the next invoice, and opens it on request', async () => {
    const { requests, notify, go } = await openPanel({
      ...ledgerAnswer,
      completed_on: '2026-09-01',
      release_on: '2026-10-26',
      lien_deadline: '2026-10-16',
      releasable: true,
    });
    expect(
      screen.getByText(
        'Lien-filing deadline Fri, Oct 16 (45 days after completion) · holdback due for release Mon, Oct 26 (55 days).',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Make the holdback release invoice' }));
    const dialog = await screen.findByRole('dialog', { name: 'Release the holdback?' });
    expect(dialog.textContent).toContain('A new invoice bills the $750.00 still held');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send as AR-2044' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(body(requests, 'rpc/billing_holdback_release')).toEqual([
      {
        p_tenant_id: COMPANY,
        p_project_id: PROJECT,
        p_issue_date: '2026-12-01',
        p_expected_held_cents: 75_000,
      },
    ]);
    const [message, undo, action] = notify.mock.calls[0]!;
    expect(message).toBe(
      'Holdback release invoice AR-2044 sent. Print it or save it as PDF to email.',
    );
    expect(undo).toBeUndefined();
    action.run();
    expect(go).toHaveBeenCalledWith({
      page: 'invoice',
      id: 'e8000000-0000-4000-8000-000000000099',
    });
  });

  it('saves the setting and puts it back on Undo', async () => {
    const { requests, notify } = await openPanel({ ...ledgerAnswer, holdback_on: false });
    fireEvent.click(
      screen.getByLabelText('Keep a holdback on progress invoices (Builders Lien Act)'),
    );
    fireEvent.input(screen.getByLabelText('Completion date'), { target: { value: '2026-11-30' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save holdback' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    await notify.mock.calls[0]![1]();
    expect(body(requests, 'rpc/billing_project_holdback_save')).toEqual([
      {
        p_tenant_id: COMPANY,
        p_project_id: PROJECT,
        p_holdback: {
          holdback_on: true,
          holdback_rate_bp: 1000,
          contract_completed_on: '2026-11-30',
        },
      },
      {
        p_tenant_id: COMPANY,
        p_project_id: PROJECT,
        p_holdback: { holdback_on: false, holdback_rate_bp: 1000, contract_completed_on: null },
      },
    ]);
  });
});
