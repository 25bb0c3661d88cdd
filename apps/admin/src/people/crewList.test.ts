import { describe, expect, it } from 'vitest';
import { crewWarning, NO_PROJECT_WARNING, profileProblem } from './crewList';

describe('the edit form checks', () => {
  it.each([
    [' ', '', '', 'Type a name.'],
    ['x'.repeat(121), '', '', 'Name: at most 120 characters.'],
    [` ${'x'.repeat(120)} `, '', '', ''],
    ['Fern', '1'.repeat(41), '', 'Phone: at most 40 characters.'],
    ['Fern', '', 't'.repeat(61), 'Trade: at most 60 characters.'],
  ])('name %j, phone %j, trade %j', (name, phone, trade, problem) => {
    expect(profileProblem(name, phone, trade)).toBe(problem);
  });

  it('does not check a trade that is not shown', () => {
    expect(profileProblem('Fern', '', null)).toBe('');
  });
});

describe('the no-project warning', () => {
  it.each([
    ['worker', 'active', 0, NO_PROJECT_WARNING],
    ['foreman', 'active', 0, NO_PROJECT_WARNING],
    ['worker', 'active', 1, ''],
    ['office', 'active', 0, ''],
    ['worker', 'removed', 0, ''],
  ])('%s, %s, on %i projects', (role, status, count, warning) => {
    const projects = Array.from({ length: count }, (_, n) => ({
      id: `p${n}`,
      name: 'P',
      status: 'active',
    }));
    expect(crewWarning({ role, status, projects })).toBe(warning);
  });
});
