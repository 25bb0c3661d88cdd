import { describe, expect, it } from 'vitest';
import type { ContractLine } from './ContractView';
import {
  addDays,
  chequeProblem,
  type Invoice,
  invoicePayload,
  invoicesQuery,
  invoiceStatus,
  invoiceTermsProblem,
  percentTexts,
  progressRows,
} from './invoiceRules';
import { newRow } from '../money-rules/lineRows';

const TODAY = '2026-12-15';

describe('the invoice pill', () => {
  it.each([
    ['draft', 1000, 0, null, 'Draft', 'off'],
    ['void', 1000, 0, '2026-01-01', 'Void', 'off'],
    ['issued', 1000, 1000, '2026-01-01', 'Paid', 'ok'],
    ['issued', 1000, 400, '2026-12-14', 'Overdue · partly paid', 'bad'],
    ['issued', 1000, 0, '2026-12-14', 'Overdue', 'bad'],
    ['issued', 1000, 0, TODAY, 'Unpaid', 'wait'],
    ['issued', 1000, 1, null, 'Partly paid', 'wait'],
  ])('%s, total %i, paid %i, due %s: %s', (status, total, paid, due, label, tone) => {
    expect(
      invoiceStatus({ status, total_cents: total, paid_cents: paid, due_date: due }, TODAY),
    ).toEqual({
      label,
      tone,
    });
  });
});

describe('the cheque form', () => {
  const good = { reference: ' 000123 ', receivedOn: TODAY, amount: '1,250.00', note: '' };
  it.each([
    [{}, ''],
    [{ reference: '  ' }, 'Type the cheque number.'],
    [{ reference: 'x'.repeat(41) }, 'The cheque number is too long (40 characters at most).'],
    [{ receivedOn: '' }, 'Choose the date the cheque was received.'],
    [{ receivedOn: '2026-12-16' }, ''],
    [{ receivedOn: '2026-12-17' }, 'The date received cannot be in the future.'],
    [{ amount: '0' }, 'Type the amount received, e.g. 1250.00.'],
    [{ amount: 'ten' }, 'Type the amount received, e.g. 1250.00.'],
    [{ amount: '1 250,00' }, 'Use a point for cents, e.g. 1850.00.'],
    [{ amount: '1250.01' }, 'The amount is more than the balance owing ($1,250.00).'],
    [{ note: 'n'.repeat(501) }, 'The note is too long (500 characters at most).'],
  ])('%o gives %j', (change, problem) => {
    expect(chequeProblem({ ...good, ...change }, 125000, TODAY)).toBe(problem);
  });
});

const contract: ContractLine[] = [
  {
    id: 'c1',
    position: 1,
    description: 'Framing',
    tax_code: 'gst',
    amount_cents: 1_000_000,
    billed_cents: 200_000,
    billed_bp: 2000,
  },
  {
    id: 'c2',
    position: 2,
    description: 'Windows',
    tax_code: 'gst_pst',
    amount_cents: 500_000,
    billed_cents: 0,
    billed_bp: 0,
  },
];

describe('progress rows', () => {
  it('bills each line its share less what is billed, and says when it is below', () => {
    const rows = progressRows(contract, { c1: '10', c2: '100.5' });
    expect(rows.map((row) => [row.bp, row.amount, row.problem])).toEqual([
      [1000, 0, 'Lower than what is already billed.'],
      [null, 0, 'At most 100 %.'],
    ]);
    expect(
      progressRows(contract, { c1: '30%', c2: ' ' }).map((row) => [
        row.bp,
        row.amount,
        row.problem,
      ]),
    ).toEqual([
      [3000, 100_000, ''],
      [null, 0, ''],
    ]);
  });

  it('saves the typed percents in contract order, then the extra lines; blank boxes are left out', () => {
    const invoice = { id: 'i1', project_id: 'p1' } as Invoice;
    const extra = { ...newRow('l1'), description: ' Cleanup ', unitPrice: '50' };
    const payload = invoicePayload(invoice, contract, {
      customerId: 'k1',
      customerRef: '  ',
      terms: '',
      notes: ' Thanks ',
      percents: { c2: '100', c1: '' },
      rows: [extra, newRow('l2')],
    });
    expect(payload).toEqual({
      id: 'i1',
      project_id: 'p1',
      customer_id: 'k1',
      customer_ref: null,
      terms_days: null,
      notes: 'Thanks',
      lines: [
        { contract_line_id: 'c2', progress_to_date_bp: 10000 },
        {
          description: 'Cleanup',
          quantity: 1,
          unit: null,
          unit_price_cents: 5000,
          tax_code: 'gst',
        },
      ],
    });
  });

  it('reads the percent boxes back from the stored progress lines', () => {
    expect(
      percentTexts([
        {
          position: 1,
          description: 'a',
          quantity: null,
          unit: null,
          unit_price_cents: null,
          amount_cents: 1,
          tax_code: 'gst',
          contract_line_id: 'c1',
          progress_to_date_bp: 3250,
        },
        {
          position: 2,
          description: 'b',
          quantity: 1,
          unit: null,
          unit_price_cents: 1,
          amount_cents: 1,
          tax_code: 'gst',
          contract_line_id: null,
          progress_to_date_bp: null,
        },
      ]),
    ).toEqual({ c1: '32.5' });
  });
});

describe('terms, dates and the list', () => {
  it.each([
    ['', ''],
    ['0', ''],
    ['120', ''],
    ['121', 'Payment terms: a number of days from 0 to 120.'],
    ['30.5', 'Payment terms: a number of days from 0 to 120.'],
  ])('terms %j: %j', (terms, problem) => {
    expect(invoiceTermsProblem(terms)).toBe(problem);
  });

  it('adds days on the calendar', () => {
    expect(addDays('2026-12-15', 30)).toBe('2027-01-14');
    expect(addDays('2028-02-28', 1)).toBe('2028-02-29');
    expect(addDays('2026-03-08', 0)).toBe('2026-03-08');
  });

  it('orders drafts by age and sent invoices by number, filtered to a project', () => {
    expect(invoicesQuery('t1', 'draft', '', 0, '')).toContain(
      '&status=eq.draft&order=created_at.desc,id.asc&limit=51&offset=0',
    );
    expect(invoicesQuery('t1', 'sent', 'p1', 2, 'INV-10')).toMatch(
      /&tenant_id=eq\.t1&status=eq\.issued&project_id=eq\.p1&order=number\.desc\.nullsfirst,created_at\.desc,id\.asc&limit=51&offset=100&number_text=ilike\.\*INV-10\*$/,
    );
  });
});
