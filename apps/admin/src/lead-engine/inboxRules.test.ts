import { describe, expect, it } from 'vitest';
import {
  builderText,
  feedBanner,
  matchCustomer,
  permitSubline,
  readPermit,
  reasonText,
  savedMessage,
  tabOf,
  type FeedStatus,
} from './inboxRules';

const feed = (city: string, state: string): FeedStatus => ({
  source_id: city.toLowerCase(),
  city,
  state,
  attribution: null,
});

describe('the lead inbox rules', () => {
  it('writes the feed banner for delayed and stopped cities', () => {
    const cases: [FeedStatus[], string][] = [
      [[feed('A', 'ok')], ''],
      [
        [feed('A', 'delayed'), feed('B', 'off'), feed('C', 'off')],
        'A feed delayed: new permits from this city may be missing until the next good scan. B and C: not scanned at the moment.',
      ],
      [
        [feed('A', 'delayed'), feed('B', 'delayed'), feed('C', 'delayed')],
        'A, B and C feeds delayed: new permits from these cities may be missing until the next good scan.',
      ],
      // A city with two feeds (permits and applications) is named once.
      [
        [feed('Surrey', 'off'), { ...feed('Surrey', 'off'), source_id: 'surrey-applications' }],
        'Surrey: not scanned at the moment.',
      ],
    ];
    for (const [feeds, banner] of cases) expect(feedBanner(feeds)).toBe(banner);
  });

  it('matches a builder to a customer by name, never an owner-builder', () => {
    const customers = [
      { id: 'c1', name: 'North Shore Framing Ltd' },
      { id: 'c2', name: 'Owner/Builder' },
    ];
    expect(matchCustomer('NORTH SHORE  FRAMING LTD', customers)?.id).toBe('c1');
    expect(matchCustomer('owner/builder', customers)).toBeNull();
    // Capitals make it a business name, not the marker.
    expect(matchCustomer('Owner/Builder', customers)?.id).toBe('c2');
    expect(builderText('')).toBe('Builder not published');
    expect(builderText('owner/builder')).toBe('Owner/builder (private person)');
    expect(builderText('Owner/Builder')).toBe('Owner/Builder');
  });

  it('says what the card shows of a permit', () => {
    const permit = readPermit({
      permit_id: 'p1',
      state: 'inbox',
      tier: 'hot',
      score: 9,
      reasons: [{ label: 'Building permit', points: 0 }],
      address: '',
      permit_number: 'BP-1',
      city: 'Surrey',
      issued_on: '2026-01-05',
      stage: 'application',
      value_cents: 123400000,
      units: 4,
      zone_code: 'RF',
      builder_business: '',
    })!;
    expect(permitSubline(permit)).toBe(
      'Development application · Surrey · applied Mon, Jan 5 · $1,234,000 · 4 units · zone RF · #BP-1',
    );
    expect(reasonText(permit.reasons[0]!)).toBe('Building permit');
    expect(reasonText({ label: '“laneway”', points: 4 })).toBe('“laneway” +4');
    expect(readPermit({ state: 'inbox' })).toBeNull();
    expect(tabOf('nonsense').value).toBe('hot');
  });

  it('words the message after a save by customer and contact search', () => {
    expect(savedMessage(false, 'X', false, null)).toBe('This permit is already a lead.');
    expect(savedMessage(true, 'Acme Ltd', true, 'queued')).toBe(
      'Saved as a lead for Acme Ltd (new customer). Finding contact…',
    );
    expect(savedMessage(true, 'Acme Ltd', false, 'partial')).toBe(
      'Saved as a lead for Acme Ltd. Contact found.',
    );
    expect(savedMessage(true, null, false, 'not_found')).toBe(
      'Saved as a lead (choose the customer on the lead). No contact found — add it by hand.',
    );
    expect(savedMessage(true, null, false, 'over_quota')).toBe(
      'Saved as a lead (choose the customer on the lead). Contact search limit reached this month.',
    );
  });
});
