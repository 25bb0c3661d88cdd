import { describe, expect, it } from 'vitest';
import { bidDueText, followUpText } from './leadDates';

const TODAY = '2026-03-10';

describe('next follow-up', () => {
  it.each([
    ['2026-03-09', 'quoted', '1 day late', true],
    ['2026-03-07', 'new', '3 days late', true],
    ['2026-03-10', 'contacted', 'Today', true],
    ['2026-03-11', 'new', 'Wed, Mar 11', false],
    ['2026-03-01', 'lost', 'Sun, Mar 1', false],
    ['2026-03-01', 'won', 'Sun, Mar 1', false],
    ['2025-12-30', 'lost', 'Tue, Dec 30, 2025', false],
    [null, 'new', '', false],
  ])('%s on a %s lead reads "%s"', (date, stage, text, flagged) => {
    expect(followUpText(date, stage, TODAY)).toEqual({ text, flagged });
  });
});

describe('bid due', () => {
  it.each([
    ['2026-03-09', 'quoted', 'Mon, Mar 9 (passed)', false],
    ['2026-03-10', 'quoted', 'Today', true],
    ['2026-03-11', 'quoted', 'In 1 day', true],
    ['2026-03-17', 'contacted', 'In 7 days', true],
    ['2026-03-18', 'quoted', 'Wed, Mar 18', false],
    ['2026-03-11', 'won', 'Wed, Mar 11', false],
    ['2026-02-30', 'quoted', '', false],
    [null, 'quoted', '', false],
  ])('%s on a %s lead reads "%s"', (date, stage, text, flagged) => {
    expect(bidDueText(date, stage, TODAY)).toEqual({ text, flagged });
  });
});
