import { describe, expect, it } from 'vitest';
import { ApiError } from '../core/apiError';
import {
  emailNote,
  foundPhone,
  pageLabel,
  readEnrichment,
  searchRefusal,
  sourceLabel,
  statusLook,
  websiteHost,
  wrongReasons,
  type FoundContact,
} from './contactRules';

const email = (patch: Partial<FoundContact> = {}): FoundContact => ({
  id: 'c1',
  channel: 'email',
  value: 'info@builder.example.test',
  confidence: 'high',
  source: 'website',
  evidence_url: 'https://builder.example.test/contact-us',
  consent_basis_ok: true,
  no_solicit_text: false,
  domain_ok: true,
  on_lead: false,
  ...patch,
});

describe('the status pill', () => {
  it.each([
    ['queued', true, 'Searching for contact…', 'wait', null],
    ['found', true, 'Found', 'ok', null],
    ['partial', true, 'Partly found', 'ok', null],
    ['found', false, 'Nothing found — add by hand', 'neutral', 'Search again'],
    ['not_found', false, 'Nothing found — add by hand', 'neutral', 'Search again'],
    ['over_quota', false, 'Limit reached, resets Jan 1', 'bad', 'Try again'],
    ['skipped', false, 'No search: the builder is not a business name', 'neutral', 'Find contact'],
    ['failed', false, 'The search did not work — try again later', 'bad', 'Try again'],
    [null, false, 'Not searched yet', 'neutral', 'Find contact'],
  ] as const)('%s with contacts %s reads “%s”', (state, contacts, text, tone, button) => {
    expect(statusLook(state, contacts, 'Jan 1')).toMatchObject({ text, tone, button });
  });

  it('leaves the reset date out when the usage is unknown', () => {
    expect(statusLook('over_quota', false, '').text).toBe('Limit reached');
  });
});

describe('where a contact was found', () => {
  it.each([
    ['https://builder.example.test/contact-us', 'contact page'],
    ['https://builder.example.test/About/Team', 'about page'],
    ['https://builder.example.test/', 'home page'],
    ['https://builder.example.test', 'home page'],
    ['https://builder.example.test/projects', 'website'],
    ['not an address', 'website'],
    [null, 'website'],
  ])('%s is the %s', (url, label) => {
    expect(pageLabel(url)).toBe(label);
  });

  it('names a third-party site as such', () => {
    expect(
      sourceLabel({ source: 'ai_third_party', evidence_url: 'https://dir.example.test/contact' }),
    ).toBe('Third-party site');
    expect(
      sourceLabel({ source: 'website', evidence_url: 'https://b.example.test/contact-us' }),
    ).toBe('Their website · contact page');
  });
});

describe('the note under an e-mail', () => {
  it.each([
    [{}, null],
    [
      { source: 'ai_third_party', consent_basis_ok: true },
      'Found on a third-party site — you need consent before emailing.',
    ],
    [
      { consent_basis_ok: false, no_solicit_text: true },
      'Their site says no unsolicited email — you need consent before emailing.',
    ],
    [{ consent_basis_ok: false, domain_ok: true }, 'You need consent before emailing.'],
    [
      { consent_basis_ok: false, domain_ok: false },
      'This address may not receive email (no mail server found).',
    ],
  ] as const)('%o gives %s', (patch, note) => {
    expect(emailNote(email(patch))).toBe(note);
  });
  it('is never shown under a phone', () => {
    expect(emailNote(email({ channel: 'phone', consent_basis_ok: false }))).toBeNull();
  });
});

describe('found phones', () => {
  it.each([
    ['+1 604 555 0123', '604-555-0123'],
    ['+16045550123', '604-555-0123'],
    ['6045550123', '604-555-0123'],
    ['555-0123', '555-0123'],
    ['+44 20 7946 0958', '+44 20 7946 0958'],
  ])('%s is shown as %s', (value, shown) => {
    expect(foundPhone(value)).toBe(shown);
  });
});

describe('refusals of the search', () => {
  const refusal = (message: string) => new ApiError(message, '22023', 400);
  it.each([
    [
      "Type the builder's business name: this lead names no builder to search for.",
      'Type the builder’s business name first.',
    ],
    [
      "The lead's builder is a private person: type the builder's business name to search for.",
      'Type the builder’s business name first.',
    ],
    [
      "That is a PRIVATE PERSON's name; contact search looks for business names only.",
      'That looks like a person’s name. Contact search is for business names only.',
    ],
    [
      'A business name to search for is 2 to 200 characters.',
      'Business name: 2 to 200 characters.',
    ],
    ['Something else.', null],
  ])('%s', (message, sentence) => {
    expect(searchRefusal(refusal(message))).toBe(sentence);
  });
});

it('offers “Email bounced” only for an e-mail', () => {
  expect(wrongReasons('phone').map((r) => r.label)).toEqual(['Not this company', 'Does not work']);
  expect(wrongReasons('email').map((r) => r.label)).toContain('Email bounced');
});

it('reads an answer of another shape without taking its parts on trust', () => {
  const read = readEnrichment({
    state: 'weird',
    contacts: [
      { id: 'x', channel: 'fax', value: '1' },
      { id: 'y', channel: 'phone', value: '+16045550123' },
      7,
    ],
    builder: { display_name: 'B', legal_status: 'closed', website: 42 },
  });
  expect(read?.state).toBeNull();
  expect(read?.contacts.map((c) => c.id)).toEqual(['y']);
  expect(read?.builder).toMatchObject({ legal_status: 'unknown', website: null });
  expect(readEnrichment('nonsense')).toBeNull();
  expect(websiteHost('https://www.builder.example.test/x')).toBe('builder.example.test');
});
