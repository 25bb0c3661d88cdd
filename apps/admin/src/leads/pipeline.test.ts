import { describe, expect, it } from 'vitest';
import cases from './pipelineCases.json';
import {
  leadValueCents,
  openTotals,
  pipelineColumns,
  weightedCents,
  type PipelineLead,
} from './pipeline';

const lead = (patch: Partial<PipelineLead>): PipelineLead => ({
  id: patch.name ?? 'x',
  name: 'x',
  status: 'new',
  est_value_cents: null,
  bid_cents: null,
  probability_pct: null,
  next_action: null,
  follow_up_on: null,
  contact_email: null,
  contact_phone: null,
  ...patch,
});

describe('pipeline values', () => {
  it.each(cases.values.map((c) => [c.why, c]))('%s', (_why, c) => {
    const value = leadValueCents(c);
    expect(value).toBe(c.value_cents);
    expect(weightedCents(value, c.probability_pct)).toBe(c.weighted_cents);
  });

  it('totals each column in stage order and the open ones together', () => {
    const columns = pipelineColumns([
      lead({
        name: 'a',
        status: 'quoted',
        bid_cents: 4_000_000,
        est_value_cents: 5_000_000,
        probability_pct: 25,
      }),
      lead({ name: 'b', status: 'quoted', est_value_cents: 100_002, probability_pct: 25 }),
      lead({ name: 'c', status: 'new', est_value_cents: 300_000 }),
      lead({ name: 'd', status: 'won', bid_cents: 9_900_000, probability_pct: 100 }),
      lead({ name: 'e', status: 'someday', est_value_cents: 700 }),
    ]);
    expect(
      columns.map((column) => [
        column.stage,
        column.leads.map((l) => l.name),
        column.totalCents,
        column.weightedCents,
      ]),
    ).toEqual([
      ['new', ['c'], 300_000, 0],
      ['contacted', [], 0, 0],
      ['quoted', ['a', 'b'], 4_100_002, 1_025_001],
      ['won', ['d'], 9_900_000, 9_900_000],
      ['lost', [], 0, 0],
    ]);
    expect(openTotals(columns)).toEqual({ totalCents: 4_400_002, weightedCents: 1_025_001 });
  });
});
