import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { PERCENT_PROBLEM, parsePercent, percentInput, percentText } from './percent';

describe('percent parser', () => {
  it.each([
    ['30', 100, 3000],
    ['32.5', 100, 3250],
    ['5 %', 100, 500],
    ['0.05', 100, 5],
    ['25', 25, 2500],
    ['100', undefined, 10_000],
  ])('reads %j (at most %s %) as %d basis points', (text, max, points) => {
    expect(parsePercent(text, max)).toEqual({ value: points, problem: '' });
  });

  it.each([
    ['', 100, ''],
    ['25.01', 25, 'At most 25 %.'],
    ['100.01', undefined, 'At most 100 %.'],
    ['-5', 100, PERCENT_PROBLEM],
    ['3.333', 100, PERCENT_PROBLEM],
    ['5,5', 100, PERCENT_PROBLEM],
  ])('reads %j (at most %s %) with problem %j', (text, max, problem) => {
    expect(parsePercent(text, max)).toEqual({ value: null, problem });
  });
});

describe('percent displays', () => {
  it.each([
    [500, '5 %', '5'],
    [3250, '32.5 %', '32.5'],
    [5, '0.05 %', '0.05'],
    [0, '0 %', '0'],
    [123_456, '1,234.56 %', '1234.56'],
  ])('shows %d basis points', (points, text, input) => {
    expect(percentText(points)).toBe(text);
    expect(percentInput(points)).toBe(input);
  });

  it('shows no value as nothing and reads back what it shows', () => {
    expect(percentText(null)).toBe('');
    expect(percentInput(undefined)).toBe('');
    fc.assert(
      fc.property(fc.integer({ min: 0, max: 10_000 }), (points) => {
        expect(parsePercent(percentInput(points)).value).toBe(points);
        expect(parsePercent(percentText(points)).value).toBe(points);
      }),
    );
  });
});
