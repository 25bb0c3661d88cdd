import { describe, expect, it } from 'vitest';
import type { Milestone, MilestoneForm } from './milestoneRules';
import {
  BUDGET_HOURS_PROBLEM,
  milestoneProblem,
  movedMessage,
  movedOrder,
  parseBudget,
  pickerMilestones,
} from './milestoneRules';

const milestone = (id: string, name: string, sort: number, status = 'open'): Milestone => ({
  id,
  project_id: 'p',
  name,
  sort,
  status,
  start_date: null,
  end_date: null,
});

const project = [
  milestone('b', 'Roof', 2, 'done'),
  milestone('a', 'First Floor', 1),
  milestone('c', 'Attic', 2),
];

const form = (over: Partial<MilestoneForm>): MilestoneForm => ({
  id: '',
  name: 'Deck',
  status: 'open',
  start_date: '',
  end_date: '',
  ...over,
});

describe('the milestone form', () => {
  it.each([
    ['a new name', form({}), ''],
    ['an empty name', form({ name: ' \t ' }), 'Type a name, e.g. First floor.'],
    [
      '61 characters',
      form({ name: 'x'.repeat(61) }),
      'The name is too long (60 characters at most).',
    ],
    [
      "another milestone's name with other spaces and case",
      form({ name: 'first  floor' }),
      'This project already has "first floor".',
    ],
    ['its own name in another case', form({ id: 'a', name: 'FIRST FLOOR' }), ''],
    ['a day that does not exist', form({ start_date: '2026-02-30' }), 'Pick real dates.'],
    [
      'an end before the start',
      form({ start_date: '2026-03-02', end_date: '2026-03-01' }),
      'The end date must be on or after the start date.',
    ],
    ['one date only', form({ end_date: '2026-03-01' }), ''],
  ])('%s', (_, typed, problem) => {
    expect(milestoneProblem(typed, project)).toBe(problem);
  });
});

describe('the order and the pickers', () => {
  it('orders by sort then name, and moves one place or not at all at either end', () => {
    expect(movedOrder(project, 'c', -1)).toEqual(['c', 'a', 'b']);
    expect(movedOrder(project, 'a', 1)).toEqual(['c', 'a', 'b']);
    expect(movedOrder(project, 'a', -1)).toBeNull();
    expect(movedOrder(project, 'b', 1)).toBeNull();
  });

  it('offers open milestones, and a done one only while it is the chosen one', () => {
    expect(pickerMilestones(project, null).map((m) => m.id)).toEqual(['a', 'c']);
    expect(pickerMilestones(project, 'b').map((m) => m.id)).toEqual(['a', 'c', 'b']);
  });

  it.each([
    [1, 'Roof', '1 hours line moved to Roof.'],
    [3, 'Unassigned', '3 hours lines moved to Unassigned.'],
  ])('says %i line(s) moved', (n, to, text) => {
    expect(movedMessage(n, to)).toBe(text);
  });
});

describe('the budget dialog', () => {
  it.each([
    ['120.25', '', 120.25, null, ''],
    ['1,000', '42,000', 1000, 4200000, ''],
    ['', '', null, null, ''],
    ['120.3', '', null, null, BUDGET_HOURS_PROBLEM],
    ['100,000.25', '', null, null, BUDGET_HOURS_PROBLEM],
    ['100000', '', 100000, null, ''],
    ['12h', '', null, null, BUDGET_HOURS_PROBLEM],
    ['', '12.345', null, null, 'Budget $: Type the value in dollars, e.g. 485000 or 485,000.50.'],
  ])('reads %j h and %j $', (hours, dollars, wantHours, wantCents, problem) => {
    expect(parseBudget(hours, dollars)).toEqual({ hours: wantHours, cents: wantCents, problem });
  });
});
