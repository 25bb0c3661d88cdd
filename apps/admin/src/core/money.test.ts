import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  DOLLARS_PROBLEM,
  MAX_CENTS,
  TOO_LARGE,
  dollarsInput,
  moneyWithCents,
  parseDollars,
  wholeDollars,
} from './money';

describe('dollars parser', () => {
  it.each([
    ['485000', 48_500_000],
    ['485,000.50', 48_500_050],
    ['CA$1,234.5', 123_450],
    ['ca $ 1 234.05', 123_405],
    ['$0.07', 7],
    ['0', 0],
    ['1000000000', MAX_CENTS],
    ['1,000,000,000.00', MAX_CENTS],
  ])('reads %j as %d cents', (text, cents) => {
    expect(parseDollars(text)).toEqual({ value: cents, problem: '' });
  });

  it.each(['', '   ', '$', 'CA'])('reads %j as no value', (text) => {
    expect(parseDollars(text)).toEqual({ value: null, problem: '' });
  });

  it.each(['1.234', '-5', '+5', '1.', '.5', '12a', 'CACA5', '1e6', '5 CA'])(
    'refuses %j',
    (text) => {
      expect(parseDollars(text)).toEqual({ value: null, problem: DOLLARS_PROBLEM });
    },
  );

  it.each(['1000000000.01', '99999999999999999999999'])('refuses %j as too large', (text) => {
    expect(parseDollars(text)).toEqual({ value: null, problem: TOO_LARGE });
  });
});

describe('money displays', () => {
  it.each([
    [48_500_000, '$485,000', '$485,000.00', '485000'],
    [48_500_050, '$485,000.50', '$485,000.50', '485000.50'],
    [5, '$0.05', '$0.05', '0.05'],
    [0, '$0', '$0.00', '0'],
    [MAX_CENTS, '$1,000,000,000', '$1,000,000,000.00', '1000000000'],
    [-12_345, '-$123.45', '-$123.45', '-123.45'],
  ])('shows %d cents', (cents, whole, withCents, input) => {
    expect(wholeDollars(cents)).toBe(whole);
    expect(moneyWithCents(cents)).toBe(withCents);
    expect(dollarsInput(cents)).toBe(input);
  });

  it('shows no value as nothing, or as $0.00 with cents', () => {
    expect(wholeDollars(null)).toBe('');
    expect(dollarsInput(null)).toBe('');
    expect(moneyWithCents(null)).toBe('$0.00');
  });

  it('reads back every amount it shows', () => {
    fc.assert(
      fc.property(fc.integer({ min: 0, max: MAX_CENTS }), (cents) => {
        expect(parseDollars(dollarsInput(cents)).value).toBe(cents);
        expect(parseDollars(wholeDollars(cents)).value).toBe(cents);
        expect(parseDollars(moneyWithCents(cents)).value).toBe(cents);
      }),
    );
  });
});
