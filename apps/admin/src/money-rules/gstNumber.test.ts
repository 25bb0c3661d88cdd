import { describe, expect, it } from 'vitest';
import {
  GST_NUMBER_PROBLEM,
  gstNumberDisplay,
  gstNumberProblem,
  gstNumberStored,
} from './gstNumber';

describe('GST registration number', () => {
  it.each([
    ['123456789 RT 0001', '123456789RT0001', ''],
    ['123-456-789-rt-0001', '123456789RT0001', ''],
    ['', '', ''],
    ['123456789 RT 001', '123456789RT001', GST_NUMBER_PROBLEM],
    ['123456789 RC 0001', '123456789RC0001', GST_NUMBER_PROBLEM],
  ])('%j is stored as %j', (typed, stored, problem) => {
    expect(gstNumberStored(typed)).toBe(stored);
    expect(gstNumberProblem(typed)).toBe(problem);
  });

  it('shows the stored form spaced, and any other stored value unchanged', () => {
    expect(gstNumberDisplay('123456789RT0001')).toBe('123456789 RT 0001');
    expect(gstNumberDisplay('12345 RT')).toBe('12345 RT');
    expect(gstNumberDisplay(null)).toBe('');
  });
});
