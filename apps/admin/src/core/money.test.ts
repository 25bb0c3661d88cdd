import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import dollarsCases from './dollarsCases.json';
import {
  DECIMAL_COMMA_PROBLEM,
  DOLLARS_PROBLEM,
  MAX_CENTS,
  TOO_LARGE,
  dollarsInput,
  moneyWithCents,
  parseDollars,
  wholeDollars,
} from './money';

const PROBLEMS: Record<string, string> = {
  '': '',
  dollars: DOLLARS_PROBLEM,
  tooLarge: TOO_LARGE,
  decimalComma: DECIMAL_COMMA_PROBLEM,
};

describe('dollars parser', () => {
  it.each(dollarsCases.cases)('reads $text', ({ text, cents, problem }) => {
    expect(parseDollars(text)).toEqual({ value: cents, problem: PROBLEMS[problem] });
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
