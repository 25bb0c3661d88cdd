import { describe, expect, it } from 'vitest';
import { BURDEN_PROBLEMS, checkBurden, checkRate, RATE_PROBLEMS, rowOn } from './payTimeline';

const rates = [
  { effective_from: '2026-01-01', rate_cents: 3000 },
  { effective_from: '2025-01-01', rate_cents: 2800 },
  { effective_from: '2026-07-01', rate_cents: 3300 },
];

describe('which rate applies on a day', () => {
  it.each([
    ['2024-12-31', null],
    ['2025-01-01', 2800],
    ['2025-12-31', 2800],
    ['2026-01-01', 3000],
    ['2026-06-30', 3000],
    ['2026-07-01', 3300],
    ['2099-01-01', 3300],
  ])('%s → %s', (day, cents) => {
    expect(rowOn(rates, day)?.rate_cents ?? null).toBe(cents);
  });
});

describe('the new-rate form', () => {
  it.each([
    ['2026-02-30', '30', '', RATE_PROBLEMS.date],
    ['1999-12-31', '30', '', RATE_PROBLEMS.date],
    ['2026-01-01', 'abc', '', 'Rate: Type the value in dollars, e.g. 485000 or 485,000.50.'],
    ['2026-01-01', '', '', RATE_PROBLEMS.range],
    ['2026-01-01', '0.00', '', RATE_PROBLEMS.range],
    ['2026-01-01', '1000.01', '', RATE_PROBLEMS.range],
    ['2026-01-01', '30', 'n'.repeat(201), RATE_PROBLEMS.note],
  ])('%s, %j, note of %#: refused', (day, dollars, note, problem) => {
    expect(checkRate(day, dollars, note)).toEqual({ problem });
  });

  it.each([
    ['1,000.00', ' raise ', { cents: 100_000, note: 'raise', problem: '' }],
    ['0.01', '  ', { cents: 1, note: null, problem: '' }],
  ])('%s is accepted', (dollars, note, result) => {
    expect(checkRate('2026-01-01', dollars, note)).toEqual(result);
  });
});

describe('the burden form', () => {
  it.each([
    ['2026-01-01', '18.5', { points: 1850, problem: '' }],
    ['2026-01-01', '0', { points: 0, problem: '' }],
    ['2026-01-01', '100.5', { problem: 'At most 100 %.' }],
    ['2026-01-01', '18.555', { problem: 'Type a percent, e.g. 30 or 32.5.' }],
    ['2026-01-01', ' ', { problem: BURDEN_PROBLEMS.empty }],
    ['not a day', '18', { problem: BURDEN_PROBLEMS.date }],
  ])('%s, %j', (day, percent, result) => {
    expect(checkBurden(day, percent)).toEqual(result);
  });
});
