import { describe, expect, it } from 'vitest';
import {
  formOf,
  parseIncludeWords,
  profileChanges,
  readProfile,
  unknownTemplateField,
  type ProfileForm,
} from './profileRules';

const cities = [
  { id: 'vancouver', city: 'Vancouver', applications: false, enabled: true },
  { id: 'toronto', city: 'Toronto', applications: false, enabled: false },
];
const stored = readProfile({
  preset: 'framing',
  cities: ['vancouver'],
  min_value_cents: { vancouver: 25000000 },
  include_keywords: { 'wood frame': 3 },
  exclude_keywords: ['re-roof'],
  hot_at: 7,
  warm_at: 4,
})!;
const edited = (patch: Partial<ProfileForm>) => ({ ...formOf(stored, cities), ...patch });

describe('the lead profile form', () => {
  it('starts a company without a profile on framing with every enabled city', () => {
    const form = formOf(null, cities);
    expect(form).toMatchObject({
      preset: 'framing',
      cities: ['vancouver'],
      hot: '7',
      warm: '4',
      includeText: '',
    });
    // A first save with Custom stores framing, with the preset alone.
    expect(profileChanges({ ...form, preset: 'custom' }, null).changes).toMatchObject({
      preset: 'framing',
    });
    expect(formOf(stored, cities).minimums).toEqual({ vancouver: '250000' });
  });

  it('sends the preset alone when it changes, even with edited words', () => {
    const changes = profileChanges(
      edited({ preset: 'roofing', includeText: 'laneway: 4' }),
      stored,
    ).changes!;
    expect(changes.preset).toBe('roofing');
    expect(changes).not.toHaveProperty('include_keywords');
    expect(changes).not.toHaveProperty('hot_at');
  });

  it('sends both word lists when either was edited, else the preset', () => {
    const words = profileChanges(edited({ excludeText: 're-roof\npool, Sign' }), stored).changes!;
    expect(words).toMatchObject({
      include_keywords: { 'wood frame': 3 },
      exclude_keywords: ['re-roof', 'pool', 'sign'],
      hot_at: 7,
    });
    expect(profileChanges(edited({ hot: '9' }), stored).changes).toMatchObject({
      preset: 'framing',
      hot_at: 9,
    });
  });

  it('reads the words that add points and says what is wrong', () => {
    const cases: [string, Record<string, number> | string][] = [
      ['wood frame: 3', { 'wood frame': 3 }],
      ['Wood  Frame', { 'wood frame': 1 }],
      ['laneway: 2\nlaneway: 5', { laneway: 5 }],
      ['wood frame: 11', 'Words that add points: “wood frame: 11”: points 1 to 10.'],
      ['x: 2', "Words that add points: “x: 2”: 2–40 letters, digits, spaces or - / ' only."],
      [
        Array.from({ length: 61 }, (_, i) => `word${i}`).join('\n'),
        'Words that add points: At most 60 words.',
      ],
    ];
    for (const [text, expected] of cases) {
      const parsed = parseIncludeWords(text);
      expect(typeof expected === 'string' ? parsed.problem : parsed.value).toEqual(expected);
    }
  });

  it('checks cities, minimums, sender details and thresholds in order', () => {
    const cases: [Partial<ProfileForm>, string][] = [
      [{ cities: [] }, 'Choose at least one city.'],
      [
        { minimums: { vancouver: '1.2M' } },
        'Minimum values: dollars, like 100000 (empty = show all).',
      ],
      [{ replyTo: 'office@alder' }, 'Reply-to: a full email address.'],
      [
        { mailingAddress: 'short' },
        'Mailing address: street, city, province and postal code (10–300 characters).',
      ],
      [{ hot: '4', warm: '4' }, 'Hot and warm: whole numbers, 1 ≤ warm < hot ≤ 50.'],
    ];
    for (const [patch, problem] of cases)
      expect(profileChanges(edited(patch), stored).problem).toBe(problem);
    expect(profileChanges(edited({ hot: '50', warm: '1' }), stored).problem).toBe('');
    expect(
      profileChanges(edited({ minimums: { vancouver: '$250,000' } }), stored).changes!
        .min_value_cents,
    ).toEqual({
      vancouver: 25000000,
    });
    expect(
      profileChanges(edited({ minimums: { vancouver: '' } }), stored).changes!.min_value_cents,
    ).toEqual({ vancouver: 0 });
  });

  it('names the first template field that is not allowed', () => {
    expect(unknownTemplateField('Hi {builder}', 'Dear {first_name}, {contact}')).toBe('first_name');
    expect(unknownTemplateField('{address} {permit_number}', '{my_name} {my_company}')).toBe('');
  });
});
