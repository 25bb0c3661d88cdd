import { describe, expect, it } from 'vitest';
import { buildCards, sortedCards } from './attentionCards';
import { attentionGrid, attentionItems, itemsShown } from './attentionList';
import type { HomeSummary } from './homeSummary';

const allOn = { time_hours: true, crm: true, billing: true, field_safety: true };

/** A company where every count is 0 and every module is on and visible. */
function quiet(over: Partial<HomeSummary> = {}): HomeSummary {
  return {
    modules: allOn,
    projects: { active: 4, missing_site: 0 },
    people: { members_active: 9, crew_unassigned: 0, invites_open: 0 },
    field: { reviews_pending: 0, photos_late: 0, flha_missing_today: 0, forms_today: 0 },
    crm: { leads_open: 3, follow_ups_due: 0, bids_due_soon: 0, won_no_project: 0 },
    billing: { overdue_count: 0, overdue_cents: 0, unpaid_cents: 0 },
    hours: { unapproved_count: 0, unapproved_hours: 0, to_export_count: 0 },
    safety: { incidents_unreviewed: 0, orientation_published: true, orientation_missing: 0 },
    punches: {
      punch_problems: 0,
      site_unverified: 0,
      period_start: '2026-12-06',
      period_end: '2026-12-19',
    },
    ...over,
  };
}

const busy = quiet({
  people: { members_active: 9, crew_unassigned: 1, invites_open: 2 },
  field: { reviews_pending: 1, photos_late: 2, flha_missing_today: 1, forms_today: 5 },
  crm: { leads_open: 3, follow_ups_due: 4, bids_due_soon: 1, won_no_project: 1 },
  billing: { overdue_count: 2, overdue_cents: 2_568_597, unpaid_cents: 7_036_158 },
  hours: { unapproved_count: 73, unapproved_hours: 595.5, to_export_count: 148 },
  safety: { incidents_unreviewed: 2, orientation_published: true, orientation_missing: 4 },
  punches: {
    punch_problems: 10,
    site_unverified: 5,
    period_start: '2026-12-06',
    period_end: '2026-12-19',
  },
  hotLeads: 7,
});

describe('attention cards from a summary', () => {
  it('gives each area its value, tone, link and note', () => {
    const cards = new Map(buildCards(busy).map((card) => [card.key, card]));
    expect(cards.get('incidents')).toMatchObject({ value: 2, tone: 'danger' });
    expect(cards.get('invites')).toMatchObject({
      value: 2,
      tone: 'info',
      note: 'Waiting for the person to join.',
    });
    expect(cards.get('hours')?.note).toBe('595.5 h on 73 lines. Approve them under Pay periods.');
    expect(cards.get('overdue')?.note).toBe(
      '$25,685.97 past the due date. Call the customer or record the cheque.',
    );
    expect(cards.get('unpaid')).toMatchObject({ shown: '$70,361.58', tone: 'info' });
    expect(cards.get('site')?.link).toEqual({ page: 'hours', problems: true, siteOnly: true });
    expect(cards.get('hot-leads')).toMatchObject({
      value: 7,
      tone: 'info',
      link: { page: 'lead-inbox' },
    });
  });

  it('switches counting cards to clear with their fine text at 0, and leaves out the site card', () => {
    const cards = buildCards(quiet());
    expect(cards.find((card) => card.key === 'site')).toBeUndefined();
    expect(cards.find((card) => card.key === 'hot-leads')).toBeUndefined();
    expect(cards.find((card) => card.key === 'hours')).toMatchObject({
      tone: 'clear',
      note: 'All entered hours are approved.',
    });
    expect(cards.filter((card) => card.tone !== 'clear')).toEqual([]);
  });

  it('turns an unpublished orientation into a set-up card for the library', () => {
    const card = buildCards(
      quiet({
        safety: { incidents_unreviewed: 0, orientation_published: false, orientation_missing: 0 },
      }),
    ).find((c) => c.key === 'orientation');
    expect(card).toMatchObject({
      label: 'No orientation published',
      value: null,
      tone: 'alert',
      link: { page: 'library' },
    });
  });

  it.each([
    ['off', false, 'Billing is off for this company. Its invoices are hidden, not deleted.'],
    ['hidden from the role', true, 'Not visible for your role.'],
  ])('replaces a missing section by one card without a link when it is %s', (_, on, note) => {
    const summary = quiet({ billing: null, modules: { ...allOn, billing: on } });
    const billing = buildCards(summary).filter((card) =>
      ['overdue', 'unpaid', 'billing-off'].includes(card.key),
    );
    expect(billing).toEqual([
      {
        key: 'billing-off',
        label: 'Billing',
        value: null,
        shown: '',
        tone: 'off',
        link: null,
        note,
      },
    ]);
  });

  it('sorts danger, alert, info, clear, off and keeps the build order within a tone', () => {
    const sorted = sortedCards(
      buildCards({ ...busy, crm: null, modules: { ...allOn, crm: false } }),
    );
    expect(sorted.map((card) => card.tone)).toEqual(
      [...sorted.map((card) => card.tone)].sort(
        (a, b) =>
          ['danger', 'alert', 'info', 'clear', 'off'].indexOf(a) -
          ['danger', 'alert', 'info', 'clear', 'off'].indexOf(b),
      ),
    );
    expect(sorted[0]?.key).toBe('incidents');
    expect(sorted.filter((card) => card.tone === 'alert').map((card) => card.key)).toEqual([
      'reviews',
      'photos',
      'flha',
      'orientation',
      'punches',
      'site',
      'unassigned',
      'hours',
      'overdue',
    ]);
    expect(sorted.at(-1)?.key).toBe('crm-off');
  });
});

describe('the list of what needs attention', () => {
  it('walks the fixed order with the list labels and details', () => {
    const items = attentionItems(buildCards(busy), busy);
    expect(items.map((item) => item.key)).toEqual([
      'orientation',
      'unassigned',
      'reviews',
      'photos',
      'flha',
      'punches',
      'site',
      'hours',
      'overdue',
      'followups',
      'bids',
      'won',
      'export',
    ]);
    const byKey = new Map(items.map((item) => [item.key, item]));
    expect(byKey.get('flha')).toMatchObject({ label: 'Projects missing an FLHA', colour: 'amber' });
    expect(byKey.get('hours')).toMatchObject({
      label: 'Hours awaiting approval',
      detail: '73 lines · 595.5 h · Pay periods',
    });
    expect(byKey.get('overdue')).toMatchObject({
      detail: '$25,685.97 past the due date',
      colour: 'accent',
    });
    expect(byKey.get('export')?.colour).toBe('blue');
  });

  it('lists an unpublished orientation as needing setup, and nothing for a quiet company', () => {
    const summary = quiet({
      safety: { incidents_unreviewed: 0, orientation_published: false, orientation_missing: 0 },
    });
    expect(attentionItems(buildCards(summary), summary)).toEqual([
      expect.objectContaining({
        key: 'orientation',
        count: 0,
        action: 'Open Library',
        detail: 'New workers cannot sign one yet',
      }),
    ]);
    expect(attentionItems(buildCards(quiet()), quiet())).toEqual([]);
  });

  it('lists holdbacks due for release after the overdue invoices, and says nothing of none', () => {
    const due = { ...busy, holdbacksDue: { count: 2, held_cents: 2_843_816 } };
    const cards = buildCards(due);
    expect(cards.find((card) => card.key === 'holdbacks')).toMatchObject({
      label: 'Holdbacks due for release',
      value: 2,
      tone: 'alert',
      link: { page: 'invoices' },
      note: '$28,438.16 held on jobs completed 55 days ago or more. Make the release invoice on the project’s Invoices tab.',
    });
    const keys = attentionItems(cards, due).map((item) => item.key);
    expect(keys.slice(keys.indexOf('overdue'), keys.indexOf('overdue') + 2)).toEqual([
      'overdue',
      'holdbacks',
    ]);
    expect(attentionItems(cards, due).find((item) => item.key === 'holdbacks')?.detail).toBe(
      '$28,438.16 held past its release date',
    );
    // A company that keeps none, or whose holdbacks could not be read, gets no card.
    for (const summary of [{ ...busy, holdbacksDue: { count: 0, held_cents: 0 } }, busy]) {
      expect(buildCards(summary).find((card) => card.key === 'holdbacks')).toBeUndefined();
    }
  });

  it.each([
    [false, 900, 7],
    [false, 879, 5],
    [true, 700, 14],
  ])(
    'shows as many items as the window has room for (wide %s, %i px high: %i)',
    (wide, height, count) => {
      expect(itemsShown(wide, height)).toBe(count);
    },
  );
});

describe('cut and fill of the attention grid', () => {
  const cards = buildCards(busy);
  const items = attentionItems(cards, busy);

  it('fills the last slot with "View all" when items were cut', () => {
    const grid = attentionGrid(items.slice(0, 9), cards, 7, 2);
    expect(grid.shown).toHaveLength(7);
    expect(grid.fill).toEqual([{ kind: 'view-all', count: 9 }]);
    expect(grid.viewAllButton).toBe(false);
  });

  it('offers the button instead when the cut list ends on a full row', () => {
    const grid = attentionGrid(items, cards, 6, 3);
    expect(grid.fill).toEqual([]);
    expect(grid.viewAllButton).toBe(true);
  });

  it('fills with information tiles, then all-clear tiles of areas at exactly 0, up to a full row', () => {
    const summary = quiet({
      people: { members_active: 9, crew_unassigned: 0, invites_open: 1 },
      crm: { leads_open: 3, follow_ups_due: 2, bids_due_soon: 0, won_no_project: 0 },
      hotLeads: 3,
    });
    const some = buildCards(summary);
    const grid = attentionGrid(attentionItems(some, summary), some, 7, 3);
    expect(grid.shown.map((item) => item.key)).toEqual(['followups']);
    // max(1, 4) over 3 columns is two rows: 6 − 1 = 5 free slots.
    expect(grid.fill.map((tile) => ('label' in tile ? tile.label : tile.kind))).toEqual([
      'New hot leads',
      'Open invites',
      'No overdue invoices',
      'All hours approved',
      'No clock-in problems',
    ]);
  });

  it('gives a company with nothing listed a grid of all-clear tiles, without areas it cannot see', () => {
    const summary = quiet({ billing: null, modules: { ...allOn, billing: false } });
    const some = buildCards(summary);
    const grid = attentionGrid([], some, 7, 2);
    expect(grid.fill.map((tile) => ('key' in tile ? tile.key : ''))).toEqual([
      'hours',
      'punches',
      'reviews',
      'flha',
    ]);
  });
});
