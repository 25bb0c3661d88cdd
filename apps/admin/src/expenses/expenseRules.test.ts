import { describe, expect, it } from 'vitest';
import type { ExpenseForm, ExpenseRow } from './expenseRules';
import {
  categoryLabel,
  checkExpense,
  expenseFormOf,
  expenseTotals,
  newExpenseForm,
  receiptPath,
} from './expenseRules';

const C = 'a1000000-0000-4000-8000-000000000000';
const E = 'e1000000-0000-4000-8000-000000000001';

const good: ExpenseForm = { ...newExpenseForm('2026-11-03', null), amount: '125.50' };
// The company's today: the form's date may be today, not later.
const TODAY = '2026-11-03';
const pdf = (size: number) => ({ name: 'r.pdf', type: 'application/pdf', size });

describe('checks on save', () => {
  it.each([
    ['a day that does not exist', { date: '2026-02-30' }, null, 'Choose the expense date.'],
    ['a category outside the list', { category: 'gifts' }, null, 'Choose a category.'],
    [
      'an amount the parser cannot read',
      { amount: '12.345' },
      null,
      'Amount: Type the value in dollars, e.g. 485000 or 485,000.50.',
    ],
    ['an amount of 0.00', { amount: '0.00' }, null, 'Type the amount before tax, e.g. 125.50.'],
    ['no amount', { amount: '' }, null, 'Type the amount before tax, e.g. 125.50.'],
    [
      'a GST the parser cannot read',
      { gst: 'five' },
      null,
      'GST: Type the value in dollars, e.g. 485000 or 485,000.50.',
    ],
    [
      "a day after the company's today",
      { date: '2026-11-04' },
      null,
      'The expense date cannot be in the future.',
    ],
    [
      'a GST larger than the amount',
      { gst: '125.51' },
      null,
      'GST: the GST paid cannot be more than the amount before tax.',
    ],
    [
      'a PST the parser cannot read',
      { pst: '7 %' },
      null,
      'PST: Type the value in dollars, e.g. 485000 or 485,000.50.',
    ],
    [
      'a PST larger than the amount',
      { pst: '125.51' },
      null,
      'PST: the PST paid cannot be more than the amount before tax.',
    ],
    [
      'kilometres with two decimals',
      { category: 'fuel_km', km: '42.55' },
      null,
      'Kilometres: a number with at most 1 decimal, e.g. 42.5.',
    ],
    [
      'a million kilometres',
      { category: 'fuel_km', km: '1000000' },
      null,
      'Kilometres: a number with at most 1 decimal, e.g. 42.5.',
    ],
    [
      'bad kilometres left behind on another category',
      { category: 'tools', km: '4.25' },
      null,
      'Kilometres: a number with at most 1 decimal, e.g. 42.5.',
    ],
    [
      'a vendor of 121 characters',
      { vendor: ` ${'é'.repeat(121)} ` },
      null,
      'Vendor is too long (120 characters at most).',
    ],
    [
      'a note of 501 characters',
      { note: 'n'.repeat(501) },
      null,
      'Note is too long (500 characters at most).',
    ],
    [
      'a GIF receipt',
      {},
      { name: 'r.gif', type: 'image/gif', size: 10 },
      'Receipt: use a JPG, PNG or PDF file.',
    ],
    ['an empty receipt', {}, pdf(0), 'That file is empty.'],
    [
      'a receipt one byte over 10 MB',
      {},
      pdf(10_485_761),
      'Receipt: the file is bigger than 10 MB.',
    ],
    [
      'the date before anything else',
      { date: '', amount: '0' },
      pdf(0),
      'Choose the expense date.',
    ],
  ])('refuses %s', (_why, changes, file, problem) => {
    expect(checkExpense({ ...good, ...changes }, file, TODAY)).toEqual({ problem, values: null });
  });

  it.each([
    ['1,250 as thousands', { amount: '1,250' }, { amount_cents: 125_000 }],
    ['GST and PST left empty as 0', { gst: '', pst: '' }, { gst_cents: 0, pst_cents: 0 }],
    ['a PST as large as the amount', { pst: '125.50' }, { pst_cents: 12_550 }],
    [
      'vendor and note trimmed, empty as none',
      { vendor: '  Fake Lumber Co ', note: '   ' },
      { vendor: 'Fake Lumber Co', note: null },
    ],
    ['kilometres on fuel', { category: 'fuel_km', km: '1,042.5' }, { km: 1042.5 }],
    ['the top of the kilometre range', { category: 'fuel_km', km: '999999.9' }, { km: 999_999.9 }],
    [
      'kilometres typed before leaving fuel, saved as none',
      { category: 'materials', km: '42.5' },
      { km: null },
    ],
    ['a milestone, or none', { milestoneId: '' }, { milestone_id: null }],
  ])('saves %s', (_why, changes, expected) => {
    const result = checkExpense({ ...good, ...changes }, pdf(10_485_760), TODAY);
    expect(result.problem).toBe('');
    expect(result.values).toMatchObject(expected);
  });
});

describe('receipt path', () => {
  const at = 1_765_000_000_000;
  const stamp = at.toString(36);
  it.each([
    ['My Receipt (1).JPG', 'image/jpeg', `My-Receipt-1--${stamp}.jpg`],
    ['scan', 'application/pdf', `scan-${stamp}.pdf`],
    ['C:\\Users\\dana\\Desktop\\bill.final.png', 'image/png', `bill.final-${stamp}.png`],
    ['folder.v2/plain', 'image/png', `plain-${stamp}.png`],
    ['...', 'application/pdf', `${stamp}.pdf`],
    ['Facture détaillée.pdf', 'application/pdf', `Facture-d-taill-e-${stamp}.pdf`],
    [`${'x'.repeat(70)}.pdf`, 'application/pdf', `${'x'.repeat(60)}.pdf`],
  ])('stores %s', (name, type, file) => {
    expect(receiptPath(C, E, { name, type }, at)).toBe(`${C}/${E}/${file}`);
  });
});

function row(changes: Partial<ExpenseRow>): ExpenseRow {
  return {
    id: E,
    project_id: 'p',
    expense_date: '2026-11-03',
    category: 'materials',
    vendor: null,
    amount_cents: 12_550,
    gst_cents: 0,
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

describe('totals and the edit form', () => {
  it('counts only expenses that are not void', () => {
    const rows = [
      row({ amount_cents: 10_000, gst_cents: 500, pst_cents: 700 }),
      row({
        amount_cents: 99_999,
        gst_cents: 5_000,
        voided_at: '2026-11-04T10:00:00Z',
        void_reason: 'Twice',
      }),
      row({ amount_cents: 1, gst_cents: 0 }),
    ];
    expect(expenseTotals(rows)).toEqual({ count: 2, amount: 10_001, pst: 700, gst: 500 });
    expect(expenseTotals([row({ voided_at: 'x', void_reason: 'Twice' })]).count).toBe(0);
  });

  it('fills the form with dollars to 2 decimals, an empty GST for 0 and plain kilometres', () => {
    expect(
      expenseFormOf(row({ amount_cents: 125_000, gst_cents: 0, km: 42.5, category: 'fuel_km' })),
    ).toMatchObject({
      id: E,
      amount: '1250.00',
      gst: '',
      km: '42.5',
      vendor: '',
      note: '',
      milestoneId: '',
    });
    expect(expenseFormOf(row({ amount_cents: 5, gst_cents: 1 }))).toMatchObject({
      amount: '0.05',
      gst: '0.01',
    });
  });

  it('shows a category outside the list as itself', () => {
    expect([categoryLabel('fuel_km'), categoryLabel('snacks')]).toEqual([
      'Fuel / kilometres',
      'snacks',
    ]);
  });
});
