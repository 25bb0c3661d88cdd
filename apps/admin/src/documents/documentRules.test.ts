import { describe, expect, it } from 'vitest';
import {
  CONFIG_PROBLEMS,
  CONTENT_PROBLEMS,
  configProblem,
  contentProblem,
  defaultConfig,
  emptyContent,
  readConfig,
  type DocumentContent,
} from './documentConfig';
import { documentDate, fillDays, lineDetails, milestoneSchedule, nameMark } from './documentText';
import { documentZoom } from './PreviewPane';
import { printName } from './PrintButtons';

describe('configuration check', () => {
  it.each([
    ['#9c4a26', ''],
    ['#245D63', ''],
    ['#767676', ''],
    ['#777777', CONFIG_PROBLEMS.contrast],
    ['#e0a273', CONFIG_PROBLEMS.contrast],
    ['#12345', CONFIG_PROBLEMS.colour],
    ['9c4a26', CONFIG_PROBLEMS.colour],
    ['#9c4a26;x', CONFIG_PROBLEMS.colour],
  ])('accent %s', (accent, problem) => {
    expect(configProblem({ ...defaultConfig(), accent })).toBe(problem);
  });

  it('limits the footer to 2,000 and the claims to 300 characters', () => {
    expect(
      configProblem({ ...defaultConfig(), footer: 'x'.repeat(2000), claims: 'y'.repeat(300) }),
    ).toBe('');
    expect(configProblem({ ...defaultConfig(), footer: 'x'.repeat(2001) })).toBe(
      CONFIG_PROBLEMS.lengths,
    );
    expect(configProblem({ ...defaultConfig(), claims: 'y'.repeat(301) })).toBe(
      CONFIG_PROBLEMS.lengths,
    );
  });

  it('ends with the content check', () => {
    const content = { ...emptyContent(), intro: 'x'.repeat(2001) };
    expect(configProblem({ ...defaultConfig(), content })).toBe(CONTENT_PROBLEMS.texts);
  });
});

describe('content check', () => {
  const milestone = (label: string, percent: string, description = '') => ({
    label,
    percent,
    description,
  });
  it.each<[string, Partial<DocumentContent>, string]>([
    ['empty content', {}, ''],
    ['a closing of 2,001', { closing: 'x'.repeat(2001) }, CONTENT_PROBLEMS.texts],
    ['51 terms', { terms: Array(51).fill('t') }, CONTENT_PROBLEMS.lists],
    ['an included item of 501', { included: ['x'.repeat(501)] }, CONTENT_PROBLEMS.lists],
    [
      'good milestones',
      { milestones: [milestone('Deposit', '10.5'), milestone('Rest', '89.5')] },
      '',
    ],
    ['a blank label', { milestones: [milestone('  ', '10')] }, CONTENT_PROBLEMS.milestones],
    ['0 %', { milestones: [milestone('A', '0')] }, CONTENT_PROBLEMS.milestones],
    ['100.01 %', { milestones: [milestone('A', '100.01')] }, CONTENT_PROBLEMS.milestones],
    ['three decimals', { milestones: [milestone('A', '33.333')] }, CONTENT_PROBLEMS.milestones],
    ['not a number', { milestones: [milestone('A', 'half')] }, CONTENT_PROBLEMS.milestones],
    [
      '21 milestones',
      { milestones: Array(21).fill(milestone('A', '1')) },
      CONTENT_PROBLEMS.milestones,
    ],
  ])('%s', (_why, content, problem) => {
    expect(contentProblem({ ...emptyContent(), ...content })).toBe(problem);
  });
});

describe('reading a stored configuration', () => {
  it('keeps good fields and puts defaults in place of bad ones', () => {
    const config = readConfig({
      layout: 'compact',
      accent: 'red;background:url(https://example.test/x)',
      font: 'comic',
      show_logo: false,
      show_contact: 'no',
      default_province: 'ZZ',
      content: { terms: ['Net 15', 7], milestones: [{ label: 'A', percent: 50 }, 'x'] },
    });
    expect(config).toMatchObject({
      layout: 'compact',
      accent: '#9c4a26',
      font: 'reference',
      show_logo: false,
      show_contact: true,
      default_province: '',
    });
    expect(config?.content.terms).toEqual(['Net 15']);
    expect(config?.content.milestones).toEqual([{ label: 'A', description: '', percent: '50' }]);
    expect(readConfig(null)).toBeNull();
  });
});

describe('document texts', () => {
  it.each([
    ['2026-10-09', 'Oct 9, 2026'],
    ['2026-01-01', 'Jan 1, 2026'],
    ['2026-02-30', ''],
    ['2026-10-09T10:00:00Z', ''],
    ['', ''],
  ])('the date %j shows as %j', (date, shown) => {
    expect(documentDate(date)).toBe(shown);
  });

  it('marks the company name in capitals, the words after the first apart', () => {
    expect(nameMark('Cedar Ridge  builders')).toEqual({ first: 'CEDAR', rest: 'RIDGE BUILDERS' });
    expect(nameMark('Birch')).toEqual({ first: 'BIRCH', rest: '' });
  });

  it('puts the payment days into a term only when the document has them', () => {
    const term = 'Payment due within [days] days of invoice date.';
    expect(fillDays(term, 15)).toBe('Payment due within 15 days of invoice date.');
    expect(fillDays(term, null)).toBe(term);
  });

  it('details a line by quantity and price unless it is one plain item, and a progress line by its percentage', () => {
    const line = {
      position: 1,
      description: 'A',
      quantity: 1,
      unit: null,
      unit_price_cents: 1000,
      amount_cents: 1000,
      tax_code: 'gst',
    };
    expect(lineDetails(line)).toBe('');
    expect(lineDetails({ ...line, unit: 'h' })).toBe('1 h × $10.00');
    expect(lineDetails({ ...line, quantity: 2.5 })).toBe('2.5 × $10.00');
    expect(
      lineDetails({
        ...line,
        quantity: null,
        unit_price_cents: null,
        contract_line_id: 'c1',
        progress_to_date_bp: 3250,
      }),
    ).toBe('Progress 32.5 % complete to date');
  });
});

describe('payment schedule', () => {
  const m = (percent: string) => ({ label: percent, description: '', percent });
  it('gives the last milestone the remainder when the percentages make 100', () => {
    const schedule = milestoneSchedule([m('33.33'), m('33.33'), m('33.34')], 100_001);
    expect(schedule.map((row) => row.amount_cents)).toEqual([33_330, 33_330, 33_341]);
    expect(schedule.map((row) => row.cumulative)).toEqual(['33.33', '66.66', '100']);
  });

  it('rounds each share on its own when they do not make 100', () => {
    expect(milestoneSchedule([m('30'), m('30')], 100_000).map((row) => row.amount_cents)).toEqual([
      30_000, 30_000,
    ]);
    expect(milestoneSchedule([m('10.1'), m('20.2')], 1000).map((row) => row.cumulative)).toEqual([
      '10.1',
      '30.3',
    ]);
  });
});

describe('preview and file names', () => {
  it.each([
    [852, 1],
    [1200, 1],
    [639, 0.75],
    [300, 0.5],
    [0, 1],
    [null, 1],
  ])('a pane %j px wide zooms to %j', (width, zoom) => {
    expect(documentZoom(width)).toBe(zoom);
  });

  it('joins the name parts of a PDF, leaving blanks out', () => {
    expect(printName(['Invoice', ' INV-1001 ', '', null, 'Birch Homes'])).toBe(
      'Invoice - INV-1001 - Birch Homes',
    );
  });
});
