import { describe, expect, it } from 'vitest';
import type { InvoiceRow, ProjectSummary } from './projectSummary';
import {
  budgetUse,
  invoiceGroups,
  mayHideCost,
  missingRateWarning,
  noBurdenWarning,
  projectTabs,
  readSummary,
  reportInvoices,
  reportPdfName,
  reportSummary,
  summaryCards,
} from './projectSummary';

const labour = (missing: number, total = 123456, burden = 2345) => ({
  total_cents: total,
  burden_cents: burden,
  missing_rate: Array.from({ length: missing }, (_, n) => ({ member_id: `m${n}` })),
  no_burden_hours: 0,
  burden_set: true,
  workers: [],
});

describe('the summary cards', () => {
  it.each<[string, ProjectSummary, Array<[string, string, string, string]>]>([
    [
      'hours in the en-CA form with two decimals at most',
      {
        as_of: '2026-12-15',
        hours: {
          total: 1234.5,
          entered: 0,
          approved: 1000.125,
          first_date: null,
          last_date: null,
          workers: [],
        },
      },
      [['Hours', '1,234.5 h', '1,000.13 h approved', 'normal']],
    ],
    [
      'labour with its burden, or incomplete when a rate is missing',
      { as_of: '', labour: labour(0) },
      [['Labour cost', '$1,234.56', 'incl. $23.45 burden', 'normal']],
    ],
    [
      'labour incomplete',
      { as_of: '', labour: labour(2) },
      [['Labour cost', '$1,234.56', 'Incomplete: missing pay rate', 'warn']],
    ],
    [
      'expenses, revenue and a profit',
      {
        as_of: '',
        expenses: { total_cents: 5000, count: 3 },
        revenue: { before_tax_cents: 100000, received_cents: 112000 },
        result: { profit_cents: 0, labour_incomplete: false, revenue_counted: true },
      },
      [
        ['Expenses', '$50.00', '3 before GST, PST included', 'normal'],
        ['Revenue (paid, before tax)', '$1,000.00', '$1,120.00 received with tax', 'normal'],
        ['Profit so far', '$0.00', 'revenue − labour − expenses', 'good'],
      ],
    ],
    [
      'a loss is bad',
      { as_of: '', result: { profit_cents: -1, labour_incomplete: false, revenue_counted: true } },
      [['Profit so far', '-$0.01', 'revenue − labour − expenses', 'bad']],
    ],
    [
      'an incomplete loss is a warning, not a loss',
      { as_of: '', result: { profit_cents: -500, labour_incomplete: true, revenue_counted: true } },
      [['Profit so far', '-$5.00', 'Incomplete: missing pay rate', 'warn']],
    ],
    [
      'with Billing off no revenue is counted, which is said instead of a loss',
      {
        as_of: '',
        result: { profit_cents: -250000, labour_incomplete: false, revenue_counted: false },
      },
      [['Profit so far', '-$2,500.00', 'Revenue is not counted while Billing is off.', 'normal']],
    ],
    [
      'the contract with what was invoiced and what is left to bill',
      { as_of: '', contract: { value_cents: 4850000, invoiced_cents: 1250050 } },
      [['Contract', '$48,500.00', '$12,500.50 invoiced · $35,999.50 left to bill', 'normal']],
    ],
  ])('%s', (_, summary, cards) => {
    expect(summaryCards(summary).map((c) => [c.label, c.value, c.note, c.tone])).toEqual(cards);
  });

  it('counts a holdback held as invoiced: it is billed, only not yet due', () => {
    const summary = { as_of: '', contract: { value_cents: 4850000, invoiced_cents: 1125045 } };
    const held = {
      held_cents: 125005,
      note: '$1,250.05 holdback held, due 55 days after completion',
    };
    expect(summaryCards(summary, held).map((c) => c.note)).toEqual([
      '$12,500.50 invoiced · $35,999.50 left to bill · $1,250.05 holdback held, due 55 days after completion',
    ]);
  });

  it('reads a backend answer, leaving out sections that are not objects', () => {
    const summary = readSummary(
      {
        hours: { total: '8.50', approved: 8, workers: [{ member_id: 'a', name: 'A', hours: 8.5 }] },
        labour: null,
        milestones: {
          rows: [{ milestone_id: null, name: 'Unassigned', hours: 1, budget_cents: null }],
        },
      },
      '2026-01-02',
    );
    expect(summary.as_of).toBe('2026-01-02');
    expect(summary.hours?.total).toBe(8.5);
    expect(summary.labour).toBeUndefined();
    // A field the role may not see stays absent; a budget that is empty stays there.
    expect(summary.milestones?.rows[0]).not.toHaveProperty('labour_cents');
    expect(summary.milestones?.rows[0]).toHaveProperty('budget_cents', null);
  });

  it.each([
    [
      1,
      '1 worker has no pay rate on some days worked. Their cost counts as $0.00, so labour cost and profit are incomplete.',
    ],
    [
      2,
      '2 workers have no pay rate on some days worked. Their cost counts as $0.00, so labour cost and profit are incomplete.',
    ],
    [0, ''],
  ])('warns about %i workers without a rate', (n, text) => {
    expect(missingRateWarning({ as_of: '', labour: labour(n) })).toBe(text);
  });

  it.each([
    [
      true,
      12.5,
      '12.5 h were worked before the first Labour burden % start date, so no burden is added to them.',
    ],
    [false, 12.5, 'No labour burden is set, so labour cost is wages only.'],
    [true, 0, ''],
  ])('with a burden set %s and %f h without one, warns: %s', (set, hours, text) => {
    expect(
      noBurdenWarning({
        as_of: '',
        labour: { ...labour(0), burden_set: set, no_burden_hours: hours },
      }),
    ).toBe(text);
  });
});

describe('the tabs', () => {
  const full: ProjectSummary = readSummary(
    { hours: {}, milestones: { rows: [] }, invoices: {}, expenses: {} },
    '2026-01-01',
  );
  it.each<[string, ProjectSummary | null, string, boolean, string[]]>([
    [
      'all, in their order, for the office',
      full,
      'office',
      true,
      ['hours', 'milestones', 'invoices', 'expenses', 'crew', 'jobsite'],
    ],
    [
      'no invoices without the section',
      { ...full, invoices: undefined },
      'owner',
      true,
      ['hours', 'milestones', 'expenses', 'crew', 'jobsite'],
    ],
    ['only the crew after a failed summary', null, 'owner', true, ['crew']],
    [
      'none of another folder while it offers none',
      full,
      'owner',
      false,
      ['hours', 'milestones', 'invoices', 'crew'],
    ],
  ])('%s', (_, summary, role, offered, tabs) => {
    expect(projectTabs(summary, role, { expenses: offered, jobsite: offered })).toEqual(tabs);
  });
});

describe('budget use', () => {
  it.each([
    ['no budget', 10, null, null],
    ['a budget of 0 with use is all used and over', 1, 0, { pct: 100, over: true }],
    ['a budget of 0 without use shows nothing', 0, 0, null],
    ['rounded share', 1, 3, { pct: 33, over: false }],
    ['exactly the budget is not over', 120, 120, { pct: 100, over: false }],
    ['above the budget', 121, 120, { pct: 101, over: true }],
  ])('%s', (_, use, budget, expected) => {
    expect(budgetUse(use, budget)).toEqual(expected);
  });
});

const invoice = (over: Partial<InvoiceRow>): InvoiceRow => ({
  id: 'i',
  status: 'issued',
  number_text: 'INV-1',
  issue_date: '2026-01-01',
  due_date: '2026-01-31',
  total_cents: 1000,
  paid_cents: 0,
  ...over,
});

describe('the invoice groups', () => {
  it('sorts drafts, sent, paid and counts voids; a fully paid invoice is never overdue', () => {
    const groups = invoiceGroups(
      [
        invoice({ id: 'draft', status: 'draft', number_text: null }),
        invoice({ id: 'late', paid_cents: 400 }),
        invoice({ id: 'due today', due_date: '2026-02-10' }),
        invoice({ id: 'paid late', paid_cents: 1000 }),
        invoice({ id: 'overpaid', paid_cents: 1500 }),
        invoice({ id: 'void', status: 'void' }),
      ],
      '2026-02-10',
    );
    expect(groups.drafts.map((i) => i.id)).toEqual(['draft']);
    expect(groups.sent.map((i) => [i.id, i.overdue, i.owing_cents])).toEqual([
      ['late', true, 600],
      ['due today', false, 1000],
    ]);
    expect(groups.paid.map((i) => i.id)).toEqual(['paid late', 'overpaid']);
    expect(groups.voided).toBe(1);
  });
});

describe('the report', () => {
  const summary: ProjectSummary = readSummary(
    {
      as_of: '2026-03-01',
      hours: { total: 10 },
      labour: { total_cents: 1 },
      expenses: { total_cents: 2 },
      revenue: { before_tax_cents: 3 },
      result: { profit_cents: 4 },
      contract: { value_cents: 5 },
      invoices: {},
      milestones: {
        rows: [
          {
            milestone_id: 'm',
            name: 'Roof',
            status: 'open',
            hours: 4,
            approved: 4,
            labour_cents: 1,
            expense_cents: 2,
            cost_cents: 3,
            missing_rate_hours: 1,
            budget_hours: 5,
            budget_cents: 6,
          },
        ],
      },
    },
    '',
  );

  it('hiding cost and profit keeps hours, revenue, contract and invoices', () => {
    const hidden = reportSummary(summary, true);
    expect(Object.keys(hidden).sort()).toEqual([
      'as_of',
      'contract',
      'hours',
      'invoices',
      'milestones',
      'revenue',
    ]);
    expect(hidden.milestones?.rows[0]).toEqual({
      milestone_id: 'm',
      name: 'Roof',
      status: 'open',
      start_date: null,
      end_date: null,
      hours: 4,
      approved: 4,
    });
    expect(summaryCards(hidden).map((c) => c.label)).toEqual([
      'Hours',
      'Contract',
      'Revenue (paid, before tax)',
    ]);
    // The page's own summary is left as it was.
    expect(summary.labour).toBeDefined();
    expect(reportSummary(summary, false)).toBe(summary);
  });

  it('offers hiding only when there is cost or profit to hide', () => {
    expect(mayHideCost(summary)).toBe(true);
    expect(mayHideCost({ as_of: '', hours: summary.hours, revenue: summary.revenue })).toBe(false);
  });

  it('lists issued invoices by date then number, owing never below 0', () => {
    const rows = reportInvoices([
      invoice({ id: 'b', number_text: 'INV-10', issue_date: '2026-01-05', paid_cents: 1200 }),
      invoice({ id: 'a', number_text: 'INV-9', issue_date: '2026-01-05', paid_cents: 100 }),
      invoice({ id: 'c', issue_date: '2026-01-01' }),
      invoice({ id: 'd', status: 'draft' }),
      invoice({ id: 'e', status: 'void' }),
    ]);
    expect(rows.map((r) => [r.id, r.owing_cents])).toEqual([
      ['c', 1000],
      ['a', 900],
      ['b', 0],
    ]);
  });

  it.each([
    ['Maple Lane', 'Project report - Maple Lane - 2026-03-01'],
    ['A/B: "Unit" <3>|?*\\ ok', 'Project report - A B Unit 3 ok - 2026-03-01'],
    ['  \t ', 'Project report - Project - 2026-03-01'],
    ['//', 'Project report - Project - 2026-03-01'],
    ['x'.repeat(90), `Project report - ${'x'.repeat(80)} - 2026-03-01`],
  ])('names the PDF of %j', (name, file) => {
    expect(reportPdfName(name, '2026-03-01')).toBe(file);
  });
});
