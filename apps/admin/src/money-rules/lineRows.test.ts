import { describe, expect, it } from 'vitest';
import { DECIMAL_COMMA_PROBLEM, DOLLARS_PROBLEM } from '../core/money';
import {
  type EditableLine,
  isBlankRow,
  newRow,
  parseQuantity,
  previewAmount,
  QUANTITY_PROBLEMS,
  rowFromStored,
  rowKeys,
  rowsProblem,
  rowsToLines,
} from './lineRows';

function row(fields: Partial<EditableLine>): EditableLine {
  return { ...newRow('l0'), ...fields };
}

const priced = (n: number) => row({ description: `Item ${n}`, unitPrice: '10' });

describe('quantity parser', () => {
  it.each([
    ['2.5', 2.5, ''],
    ['1,000', 1000, ''],
    [' 0.333 ', 0.333, ''],
    ['999999999', 999_999_999, ''],
    ['999,999,999.001', null, QUANTITY_PROBLEMS.large],
    ['', null, QUANTITY_PROBLEMS.missing],
    ['1.2345', null, QUANTITY_PROBLEMS.form],
    ['-2', null, QUANTITY_PROBLEMS.form],
    ['+2', null, QUANTITY_PROBLEMS.form],
    ['.5', null, QUANTITY_PROBLEMS.form],
    ['2.', null, QUANTITY_PROBLEMS.form],
    ['0', null, QUANTITY_PROBLEMS.zero],
    ['0.000', null, QUANTITY_PROBLEMS.zero],
    ['2,5', null, QUANTITY_PROBLEMS.decimalComma],
    ['12,50', null, QUANTITY_PROBLEMS.decimalComma],
    ['1,250', 1250, ''],
  ])('%j gives %j %j', (text, value, problem) => {
    expect(parseQuantity(text)).toEqual({ value, problem });
  });
});

describe('line editor rows', () => {
  it('numbers new rows l1, l2, … and starts them at quantity 1 with GST', () => {
    const next = rowKeys();
    expect([next(), next()]).toEqual(['l1', 'l2']);
    expect(newRow('l1')).toEqual({
      key: 'l1',
      description: '',
      quantity: '1',
      unit: '',
      unitPrice: '',
      taxCode: 'gst',
    });
  });

  it('writes a stored line back as typed text, progress lines blank', () => {
    const stored = {
      position: 1,
      description: 'Framing',
      quantity: 2.5,
      unit: 'sq ft',
      unit_price_cents: 160_000,
      amount_cents: 400_000,
      tax_code: 'gst_pst',
    };
    expect(rowFromStored(stored, 'l7')).toMatchObject({
      quantity: '2.5',
      unit: 'sq ft',
      unitPrice: '1600.00',
    });
    expect(rowFromStored({ ...stored, unit_price_cents: 1005 }, 'l7').unitPrice).toBe('10.05');
    expect(
      rowFromStored({ ...stored, quantity: null, unit: null, unit_price_cents: null }, 'l8'),
    ).toMatchObject({ quantity: '', unit: '', unitPrice: '' });
  });

  it('treats a row with only a quantity as blank: not checked, not summed, not saved', () => {
    const onlyQuantity = row({ quantity: '5' });
    expect(isBlankRow(onlyQuantity)).toBe(true);
    expect(rowsProblem([onlyQuantity])).toBe('');
    expect(rowsToLines([onlyQuantity, priced(1)])).toHaveLength(1);
  });

  it('shows an amount only once both quantity and price parse', () => {
    expect(previewAmount(row({ quantity: '2.5', unitPrice: '10.01' }))).toBe(2503);
    expect(previewAmount(row({ quantity: '2.5', unitPrice: '' }))).toBe(0);
    expect(previewAmount(row({ quantity: '-1', unitPrice: '10' }))).toBe(0);
  });
});

describe('row validation', () => {
  it.each<[string, EditableLine[], string]>([
    [
      'counts blank rows in the line number',
      [row({}), row({ unitPrice: '5' })],
      'Line 2: type a description.',
    ],
    [
      'a description past 500',
      [row({ description: 'x'.repeat(501), unitPrice: '1' })],
      'Line 1: the description is too long (500 characters at most).',
    ],
    [
      '500 after trimming is fine',
      [row({ description: ` ${'x'.repeat(500)} `, unitPrice: '1' })],
      '',
    ],
    [
      'a quantity problem',
      [row({ description: 'A', quantity: '0', unitPrice: '1' })],
      'Line 1: Quantity must be more than 0.',
    ],
    ['no price', [row({ description: 'A' })], 'Line 1: type the unit price.'],
    [
      'a bad price',
      [row({ description: 'A', unitPrice: '-4' })],
      `Line 1: unit price — ${DOLLARS_PROBLEM}`,
    ],
    [
      'a price with its cents after a comma',
      [row({ description: 'A', unitPrice: '1 850,00' })],
      `Line 1: unit price — ${DECIMAL_COMMA_PROBLEM}`,
    ],
    [
      'a unit past 20',
      [row({ description: 'A', unitPrice: '1', unit: 'u'.repeat(21) })],
      'Line 1: the unit is too long (20 characters at most).',
    ],
    [
      'an amount no column holds',
      [row({ description: 'A', quantity: '999999999', unitPrice: '1000000000' })],
      'Line 1: the amount is too large.',
    ],
    [
      'the first problem wins',
      [row({ description: 'A' }), row({ unitPrice: '1' })],
      'Line 1: type the unit price.',
    ],
    ['a free line', [row({ description: 'A', unitPrice: '0' })], ''],
    [
      'a price of only a dollar sign reads as no price, saved as 0',
      [row({ description: 'A', unitPrice: '$' })],
      '',
    ],
  ])('%s', (_why, rows, problem) => {
    expect(rowsProblem(rows)).toBe(problem);
  });

  it('takes 200 typed lines and refuses 201, blank rows aside', () => {
    const lines = Array.from({ length: 200 }, (_, n) => priced(n));
    expect(rowsProblem([...lines, row({})])).toBe('');
    expect(rowsProblem([...lines, priced(201)])).toBe('At most 200 lines.');
  });
});

describe('rows to lines', () => {
  it('sends trimmed texts, parsed numbers and a null unit, without position or amount', () => {
    const rows = [
      row({
        description: '  Framing\nLevel 1 ',
        quantity: '1,000',
        unit: '  ',
        unitPrice: '$1,600',
        taxCode: 'none',
      }),
      row({}),
      row({ description: 'Trim', quantity: '2.5', unit: ' sq ft ', unitPrice: '10.01' }),
    ];
    expect(rowsToLines(rows)).toEqual([
      {
        description: 'Framing\nLevel 1',
        quantity: 1000,
        unit: null,
        unit_price_cents: 160_000,
        tax_code: 'none',
      },
      {
        description: 'Trim',
        quantity: 2.5,
        unit: 'sq ft',
        unit_price_cents: 1001,
        tax_code: 'gst',
      },
    ]);
  });
});
