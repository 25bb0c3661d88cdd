import { describe, expect, it } from 'vitest';
import { dayStartIn } from './companyDay';
import { fittingName, hoursCells, nameForms } from './hoursTile';
import { summaryFrom, UNREADABLE } from './homeSummary';
import { dotDiameter, monthLabels, sourceSummary, sourceWeeks } from './leadSources';
import { onSiteDay, type PunchRow } from './onSite';
import { operationalChecks } from './operationalChecks';

describe('the hours tile', () => {
  it('shows six people and a "more" cell past eight, most hours first', () => {
    const rows = Array.from({ length: 9 }, (_, at) => ({
      member_id: `m${at}`,
      name: `Crew ${at}`,
      total: 10 + at,
    }));
    const cells = hoursCells([...rows, { member_id: 'z', name: 'Zero', total: 0 }]);
    expect(cells.people.map((p) => p.total)).toEqual([18, 17, 16, 15, 14, 13]);
    expect(cells.more).toBe(3);
    expect(cells.total).toBe(126);
  });

  it('keeps eight people whole, ties by name, and names the unnamed', () => {
    const cells = hoursCells([
      { member_id: 'a', name: 'Bo Chen', total: 8.125 },
      { member_id: 'b', name: '', total: 8.125 },
      { member_id: 'c', name: 'Ana Silva', total: 8.125 },
    ]);
    expect(cells.people.map((p) => p.name)).toEqual(['Ana Silva', 'Bo Chen', 'Unnamed']);
    expect(cells.total).toBe(24.38);
  });

  it.each([
    ['Ana Maria Silva', 'Ana S.', 'AS'],
    ['  Bo   Chen ', 'Bo C.', 'BC'],
    ['Cher', 'Cher', 'C'],
    ['', '', '?'],
  ])('shortens "%s" to "%s" and "%s"', (name, short, initials) => {
    expect(nameForms(name)).toMatchObject({ short, initials });
  });

  it('picks the longest form that fits the cell', () => {
    const forms = nameForms('Daniel Kowalski');
    expect([200, 70, 20].map((width) => fittingName(forms, width))).toEqual([
      'Daniel Kowalski',
      'Daniel K.',
      'DK',
    ]);
  });
});

describe('lead sources', () => {
  const today = '2026-12-16';

  it('counts the 26 weeks up to this one by source, most first, ties in the fixed order', () => {
    const weeks = sourceWeeks(today);
    expect([weeks[0], weeks[25]]).toEqual(['2026-06-22', '2026-12-14']);
    const summary = sourceSummary(
      [
        { source: 'referral', created_at: '2026-12-15T18:00:00Z' },
        { source: 'permit', created_at: '2026-12-15T18:00:00Z' },
        { source: 'web', created_at: '2026-11-02T18:00:00Z' },
        { source: null, created_at: '2026-06-22T07:00:00Z' },
        // 23:30 on the Sunday before the window, BC time
        { source: 'permit', created_at: '2026-06-22T06:30:00Z' },
      ],
      today,
    );
    expect(summary.rows.map((row) => [row.source, row.total])).toEqual([
      ['permit', 1],
      ['referral', 1],
      ['other', 1],
      ['none', 1],
    ]);
    expect(summary.rows[3]!.weeks[0]).toBe(1);
    expect(summary).toMatchObject({ leads: 4, maximum: 1 });
  });

  it.each([
    [0, 4, 3],
    [2, 0, 3],
    [4, 4, 18],
    [1, 4, 12],
    [1, 3, 2 * 6.5],
  ])('a week of %i with a maximum of %i is a dot %d px wide', (week, maximum, diameter) => {
    expect(dotDiameter(week, maximum)).toBeCloseTo(diameter, 5);
  });

  it.each([
    // the first label goes when the second follows within three weeks
    ['2026-12-16', ['Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']],
    // June 8 to Dec 7: June has four weeks of its own, so it keeps its label
    ['2026-12-07', ['Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']],
  ])('marks the months of the weeks up to %s', (day, labels) => {
    expect(monthLabels(sourceWeeks(day)).map((label) => label.label)).toEqual(labels);
  });
});

describe('on site today', () => {
  const punch = (member: string, kind: string, time: string, project = 'p1'): PunchRow => ({
    subject_member_id: member,
    project_id: project,
    kind,
    punched_at: `2026-12-16T${time}:00Z`,
  });
  const names = new Map([
    ['ana', 'Ana Silva'],
    ['bo', 'Bo Chen'],
  ]);
  const projects = new Map([['p1', 'Harbourview Duplex']]);

  it('counts open stretches up to the load time, so the hours grow with each refresh', () => {
    const punches = [
      punch('ana', 'in', '15:00'),
      punch('ana', 'in', '15:05'),
      punch('bo', 'in', '15:00'),
      punch('bo', 'out', '19:30'),
    ];
    const early = onSiteDay(
      punches,
      names,
      projects,
      new Date('2026-12-16T17:00:00Z'),
      'America/Vancouver',
    );
    const later = onSiteDay(
      punches,
      names,
      projects,
      new Date('2026-12-16T18:00:00Z'),
      'America/Vancouver',
    );
    expect(early.hours).toBe(6.5);
    expect(later.hours).toBe(7.5);
    expect(early).toMatchObject({ onSite: 1, left: 1 });
    expect(early.people).toEqual([
      {
        memberId: 'ana',
        name: 'Ana Silva',
        project: 'Harbourview Duplex',
        onSite: true,
        detail: 'in 7:05 a.m.',
      },
      {
        memberId: 'bo',
        name: 'Bo Chen',
        project: 'Harbourview Duplex',
        onSite: false,
        detail: 'left 11:30 a.m.',
      },
    ]);
  });

  it('counts a clock-out before its clock-in as nothing and names strangers', () => {
    const day = onSiteDay(
      [
        punch('cy', 'in', '16:00', 'p9'),
        punch('cy', 'out', '15:00', 'p9'),
        punch('cy', 'in', '16:00', 'p9'),
      ],
      names,
      projects,
      new Date('2026-12-16T16:00:00Z'),
      'America/Vancouver',
    );
    expect(day.hours).toBe(0);
    expect(day.people[0]).toMatchObject({
      name: 'Unknown worker',
      project: 'Project',
      onSite: true,
    });
  });
});

describe('operational checks', () => {
  const base = summaryFrom(
    {
      modules: { time_hours: true, crm: true, billing: true, field_safety: true },
      projects: { active: 1, missing_site: 0 },
      people: { members_active: 4, crew_unassigned: 2, invites_open: 0 },
    },
    null,
    {
      safety: { incidents_unreviewed: 0, orientation_published: false, orientation_missing: 0 },
      time: {
        punch_problems: 0,
        site_unverified: 0,
        period_start: '2026-12-06',
        period_end: '2026-12-19',
      },
    },
  );

  it('reads each area and links only what needs doing', () => {
    expect(operationalChecks(base, '2026-12-18')).toEqual([
      { label: 'Clock-in problems', status: 'Clear', tone: 'ok', link: null },
      {
        label: 'Orientations',
        status: 'Not published',
        tone: 'problem',
        link: { page: 'library' },
      },
      {
        label: 'Crew assignments',
        status: '2 on no project',
        tone: 'problem',
        link: { page: 'crew' },
      },
      { label: 'Pay period ends', status: 'Dec 19 · 1 day', tone: 'plain', link: null },
    ]);
    expect(operationalChecks(base, '2026-12-20')[3]!.status).toBe('Dec 19 · ended');
  });

  it('tells "not visible" from "off" for a missing section', () => {
    const hidden = { ...base, punches: null, safety: null, people: null };
    expect(operationalChecks(hidden, '2026-12-18').map((row) => row.status)).toEqual([
      'Not visible',
      'Not visible',
      'Not visible',
    ]);
    const off = { ...hidden, modules: { ...base.modules, field_safety: false } };
    expect(operationalChecks(off, '2026-12-18').map((row) => row.status)).toEqual([
      'Off',
      'Off',
      'Not visible',
    ]);
  });
});

describe('reading the home answers', () => {
  it.each([
    ['no module flags', { projects: { active: 1, missing_site: 0 } }],
    [
      'a count that is text',
      {
        modules: { time_hours: true, crm: true, billing: true, field_safety: true },
        projects: { active: '1', missing_site: 0 },
      },
    ],
  ])('refuses an answer with %s', (_, home) => {
    expect(() => summaryFrom(home, null, { safety: null, time: null })).toThrow(UNREADABLE);
  });
});

describe("the company's day", () => {
  it.each([
    ['2026-12-16', '2026-12-16T08:00:00.000Z'],
    ['2026-07-01', '2026-07-01T07:00:00.000Z'],
    // the spring change happens at 02:00, so midnight itself still exists
    ['2026-03-08', '2026-03-08T08:00:00.000Z'],
  ])('%s starts at %s in Vancouver', (date, start) => {
    expect(dayStartIn('America/Vancouver', date)).toBe(start);
  });
});
