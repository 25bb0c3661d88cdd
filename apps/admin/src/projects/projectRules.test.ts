import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { startOfToday } from './projectList';
import {
  cleanHazards,
  colourCss,
  isRealDate,
  nameProblem,
  PROJECT_COLOURS,
  projectStatus,
} from './projectRules';

describe('cleaning the hazards text', () => {
  const forty = (n: number) => `Hazard ${String(n).padStart(2, '0')}`;
  it.each([
    [
      'keeps the first of lines equal ignoring case and spaces',
      'Ladder\nladder \n LADDER',
      ['Ladder'],
      '',
    ],
    [
      'folds runs of white space and drops blank lines',
      '  Fall \t from   height \r\n\r\n\n Trench',
      ['Fall from height', 'Trench'],
      '',
    ],
    ['takes nothing from an empty box', ' \n \n', [], ''],
    [
      'accepts exactly 30 distinct lines',
      Array.from({ length: 30 }, (_, n) => forty(n)).join('\n'),
      30,
      '',
    ],
    [
      'refuses a 31st distinct line',
      Array.from({ length: 31 }, (_, n) => forty(n)).join('\n'),
      31,
      'At most 30 known hazards per site.',
    ],
    [
      'counts repeats once before the limit',
      [...Array.from({ length: 30 }, (_, n) => forty(n)), 'HAZARD 00'].join('\n'),
      30,
      '',
    ],
    ['accepts an 80-character line', 'x'.repeat(80), 1, ''],
  ])('%s', (_, text, expected, problem) => {
    const result = cleanHazards(text);
    if (typeof expected === 'number') expect(result.hazards).toHaveLength(expected);
    else expect(result.hazards).toEqual(expected);
    expect(result.problem).toBe(problem);
  });

  it('reports an 81-character line before too many lines, with its first 30 characters', () => {
    const long = `${'Scaffold '.repeat(9)}!`;
    const text = [...Array.from({ length: 40 }, (_, n) => forty(n)), long].join('\n');
    expect(cleanHazards(text).problem).toBe(
      'A hazard is too long (80 characters at most): “Scaffold Scaffold Scaffold Sca…”',
    );
  });
});

describe('the real date rule', () => {
  it.each([
    ['2000-01-01', true],
    ['2100-01-01', true],
    ['2024-02-29', true],
    ['1999-12-31', false],
    ['2100-01-02', false],
    ['2023-02-30', false],
    ['2026-13-01', false],
    ['2026-1-05', false],
    ['', false],
  ])('%s → %s', (text, real) => {
    expect(isRealDate(text)).toBe(real);
  });
});

describe('names, status and colours', () => {
  it.each([
    ['', 'Type a project name.'],
    ['   ', 'Type a project name.'],
    [` ${'n'.repeat(200)} `, ''],
    ['n'.repeat(201), 'The name is too long (200 characters at most).'],
    // Counted in characters, as the database counts them, not UTF-16 units.
    ['🏠'.repeat(200), ''],
  ])('name %j', (name, problem) => {
    expect(nameProblem(name)).toBe(problem);
  });

  it.each([
    [{ status: 'closed', on_hold: true }, 'Closed', 'bad'],
    [{ status: 'active', on_hold: true }, 'On hold', 'wait'],
    [{ status: 'active', on_hold: false }, 'Active', 'ok'],
  ])('status %j', (project, label, tone) => {
    expect(projectStatus(project)).toEqual({ label, tone });
  });

  it('draws an unknown or missing colour with the strong border', () => {
    expect(colourCss('pink')).toBe('var(--gx-border-strong)');
    expect(colourCss(null)).toBe('var(--gx-border-strong)');
  });

  it('starts today at local midnight, written in UTC', () => {
    const now = new Date(2026, 11, 15, 23, 59);
    expect(new Date(startOfToday(now)).getTime()).toBe(new Date(2026, 11, 15).getTime());
    expect(startOfToday(now)).toMatch(/Z$/);
  });
});

const THEME = join(dirname(fileURLToPath(import.meta.url)), '../../../../packages/theme/src');

describe('project colours', () => {
  const theme = ['tokens.css', 'palettes.css']
    .map((file) => readFileSync(join(THEME, file), 'utf8'))
    .join('\n');

  /** Every value a token takes in any style and mode. */
  function drawn(css: string): string[] {
    const token = /^var\(--gx-([\w-]+)\)$/.exec(css)?.[1] ?? '';
    const values = [
      ...theme.matchAll(new RegExp(`--gx-(?:light-|dark-)?${token}:\\s*(#[0-9a-f]{6})`, 'gi')),
    ];
    return values.map((match) => match[1]!);
  }

  function hueAndSaturation(hex: string): [number, number] {
    const [r, g, b] = [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16) / 255) as [
      number,
      number,
      number,
    ];
    const max = Math.max(r, g, b);
    const span = max - Math.min(r, g, b);
    if (span === 0) return [0, 0];
    const hue =
      max === r ? ((g - b) / span + 6) % 6 : max === g ? (b - r) / span + 2 : (r - g) / span + 4;
    return [hue * 60, span / max];
  }

  // The hues a name may be drawn in (degrees), or a grey.
  const HUES: Record<string, [number, number]> = {
    petrol: [170, 200],
    blue: [200, 250],
    green: [90, 170],
    amber: [25, 50],
    red: [-15, 15],
    purple: [250, 300],
  };

  it.each(PROJECT_COLOURS.map((colour) => [colour.value, colour.css]))(
    '%s is drawn as its name says in every style and mode',
    (name, css) => {
      const values = drawn(css);
      expect(values.length).toBeGreaterThan(0);
      for (const value of values) {
        const [hue, saturation] = hueAndSaturation(value);
        if (name === 'grey') {
          expect(saturation, value).toBeLessThan(0.2);
          continue;
        }
        const [from, to] = HUES[name]!;
        const near = hue > 180 && from < 0 ? hue - 360 : hue;
        expect(saturation, value).toBeGreaterThan(0.3);
        expect(near, value).toBeGreaterThanOrEqual(from);
        expect(near, value).toBeLessThanOrEqual(to);
      }
    },
  );
});
