import { describe, expect, it } from 'vitest';
import { cellText, HOURS_PROBLEMS, hoursDisplay, parseHours, sumOfTexts } from './hoursCell';

describe('reading a typed cell', () => {
  it.each([
    ['', 0, ''],
    ['   ', 0, ''],
    ['8', 8, ''],
    [' 7.5 ', 7.5, ''],
    ['7.25', 7.25, ''],
    ['0.75', 0.75, ''],
    ['.5', 0, HOURS_PROBLEMS.format],
    ['7:30', 7.5, ''],
    ['7:15', 7.25, ''],
    ['0:45', 0.75, ''],
    ['24', 24, ''],
    ['24:00', 24, ''],
    ['7:20', 0, HOURS_PROBLEMS.quarters],
    ['7.3', 0, HOURS_PROBLEMS.quarters],
    ['7.333', 0, HOURS_PROBLEMS.format],
    ['7:60', 0, HOURS_PROBLEMS.format],
    ['7:5', 0, HOURS_PROBLEMS.format],
    ['24.25', 0, HOURS_PROBLEMS.tooMany],
    ['24:15', 0, HOURS_PROBLEMS.tooMany],
    ['25', 0, HOURS_PROBLEMS.tooMany],
    ['100', 0, HOURS_PROBLEMS.format],
    ['-8', 0, HOURS_PROBLEMS.format],
    ['8h', 0, HOURS_PROBLEMS.format],
    ['7,5', 0, HOURS_PROBLEMS.format],
    ['１０', 0, HOURS_PROBLEMS.format],
  ])('%j gives %s hours %j', (text, hours, problem) => {
    expect(parseHours(text)).toEqual({ hours, problem });
  });

  it('adds texts, counting a text with a problem as 0', () => {
    expect(sumOfTexts(['8', '7:30', '', 'abc', '7.3', '0.25'])).toBe(15.75);
    expect(sumOfTexts([])).toBe(0);
  });
});

describe('showing stored hours', () => {
  it.each([
    [7.5, '7.5'],
    [8, '8'],
    [7.25, '7.25'],
    [8.0, '8'],
    [0, ''],
    [null, ''],
    [undefined, ''],
  ])('a cell starts with %j as %j', (hours, text) => {
    expect(cellText(hours)).toBe(text);
  });

  it.each([
    [1234.5, '1,234.5'],
    [40, '40'],
    [7.25, '7.25'],
    [0, '0'],
    [0.125, '0.13'],
    [null, ''],
    [Number.NaN, ''],
  ])('%j is displayed as %j', (hours, text) => {
    expect(hoursDisplay(hours)).toBe(text);
  });
});
