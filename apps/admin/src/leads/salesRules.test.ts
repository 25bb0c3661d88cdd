import { describe, expect, it } from 'vitest';
import { parseBid, parseChance, SALES_PROBLEMS, salesProblem, salesRow } from './salesRules';

describe('sales details', () => {
  it.each([
    ['', null],
    ['0', 0],
    [' 35 % ', 35],
    ['100', 100],
    ['101', undefined],
    ['12.5', undefined],
    ['-5', undefined],
  ])('chance %j reads as %j', (text, chance) => {
    expect(parseChance(text)).toBe(chance);
  });

  it.each([
    ['', null],
    ['48500', 4_850_000],
    ['$48,500.5', 4_850_050],
    ['0.015', 2],
    ['0.014', 1],
    ['.5', 50],
    ['1000000000', 100_000_000_000],
    ['1000000000.01', undefined],
    ['12a', undefined],
    ['.', undefined],
  ])('bid %j reads as %j cents', (text, cents) => {
    expect(parseBid(text)).toBe(cents);
  });

  it('names the first problem and stores blanks as none', () => {
    const form = { next_action: 'x'.repeat(201), probability: '101', bid: 'lots', lost_reason: '' };
    expect(salesProblem(form)).toBe(SALES_PROBLEMS.nextAction);
    expect(salesProblem({ ...form, next_action: '' })).toBe(SALES_PROBLEMS.chance);
    expect(salesProblem({ ...form, next_action: '', probability: '' })).toBe(SALES_PROBLEMS.bid);
    expect(salesRow({ next_action: '  ', probability: '', bid: '', lost_reason: '' })).toEqual({
      next_action: null,
      probability_pct: null,
      bid_cents: null,
      lost_reason: null,
    });
  });
});
