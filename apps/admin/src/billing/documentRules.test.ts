import { describe, expect, it } from 'vitest';
import {
  type Estimate,
  estimatePayload,
  estimateSaveProblem,
  estimateStatus,
  kindLabel,
  samePayload,
  storedEstimatePayload,
} from './documentRules';
import { newRow, rowFromStored, type StoredLine } from '../money-rules/lineRows';

describe('the estimate pill', () => {
  it.each([
    ['draft', null, 'Draft', 'off'],
    ['sent', '2026-12-15', 'Waiting for answer', 'wait'],
    ['sent', '2026-12-14', 'Sent · expired', 'bad'],
    ['sent', null, 'Waiting for answer', 'wait'],
    ['accepted', '2026-01-01', 'Accepted', 'ok'],
    ['declined', null, 'Declined', 'bad'],
  ])('%s, valid until %s: %s', (status, validUntil, label, tone) => {
    expect(estimateStatus(status, validUntil, '2026-12-15')).toEqual({ label, tone });
  });

  it('names the kinds', () => {
    expect([kindLabel('change_order'), kindLabel('estimate'), kindLabel('other')]).toEqual([
      'Change order',
      'Estimate',
      'Estimate',
    ]);
  });
});

const estimate = {
  id: 'e1',
  kind: 'estimate',
  project_id: 'p1',
  customer_id: 'k1',
  title: 'Framing',
  notes: null,
  valid_until: null,
} as Estimate;
const lines: StoredLine[] = [
  {
    position: 1,
    description: 'Walls',
    quantity: 2.5,
    unit: 'hr',
    unit_price_cents: 1001,
    amount_cents: 2503,
    tax_code: 'gst',
  },
  {
    position: 2,
    description: 'Permit',
    quantity: 1,
    unit: null,
    unit_price_cents: 160000,
    amount_cents: 160000,
    tax_code: 'none',
  },
];
const formOf = () => ({
  title: estimate.title,
  customerId: 'k1',
  validUntil: '',
  notes: '',
  rows: lines.map((line, index) => rowFromStored(line, `l${index}`)),
});

describe('the draft guard', () => {
  it('sees an untouched form, blank rows and stray spaces as unchanged', () => {
    const stored = storedEstimatePayload(estimate, lines);
    expect(samePayload(estimatePayload(estimate, formOf()), stored)).toBe(true);
    const form = formOf();
    form.rows.push(newRow('l9'));
    form.title = ' Framing ';
    expect(samePayload(estimatePayload(estimate, form), stored)).toBe(true);
  });

  it.each([
    ['title', (f: ReturnType<typeof formOf>) => void (f.title = 'Framing package')],
    ['price', (f: ReturnType<typeof formOf>) => void (f.rows[0]!.unitPrice = '10.02')],
    ['tax', (f: ReturnType<typeof formOf>) => void (f.rows[1]!.taxCode = 'gst')],
    ['removed line', (f: ReturnType<typeof formOf>) => void f.rows.pop()],
    ['valid until', (f: ReturnType<typeof formOf>) => void (f.validUntil = '2027-01-31')],
  ])('sees a changed %s', (_what, change) => {
    const form = formOf();
    change(form);
    expect(
      samePayload(estimatePayload(estimate, form), storedEstimatePayload(estimate, lines)),
    ).toBe(false);
  });

  it('stops a save without a title before the lines are checked', () => {
    expect(estimateSaveProblem({ ...formOf(), title: '  ' })).toBe('Type a title.');
    expect(
      estimateSaveProblem({ ...formOf(), rows: [newRow('a'), { ...newRow('b'), unitPrice: '5' }] }),
    ).toBe('Line 2: type a description.');
  });
});
