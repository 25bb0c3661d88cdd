import { describe, expect, it } from 'vitest';
import type { PanelCustomer, PanelLead } from '../core/shell/leadPanels';
import {
  consentLine,
  consentValid,
  emailStatus,
  emailToUse,
  leadContact,
  telLink,
  validBases,
} from './emailRules';

describe('lead e-mail status', () => {
  it.each([
    ['sent', 'dry-run:2026.eml', null, 'Test mode — not emailed', 'neutral'],
    ['queued', null, '421 try later', 'Waiting to retry', 'wait'],
    ['queued', null, null, 'Sending…', 'wait'],
    ['sent', '4Xb1QZ', null, 'Sent', 'ok'],
    ['delivered', 'msg_1', null, 'Delivered', 'ok'],
    ['bounced', 'msg_1', null, 'Bounced — now do not contact', 'bad'],
    ['complained', 'msg_1', null, 'Marked as spam — now do not contact', 'bad'],
    ['failed', null, 'The relay answered: 550 no', 'Not sent: The relay answered: 550 no', 'bad'],
    ['failed', null, null, 'Not sent', 'bad'],
    ['paused', null, null, 'paused', 'neutral'],
  ])('%s (%s, %s) reads "%s"', (status, provider_id, last_error, text, tone) => {
    expect(emailStatus({ status, provider_id, last_error })).toEqual({ text, tone });
  });
});

describe('consent', () => {
  it.each([
    [null, true],
    ['2026-12-19', true],
    ['2026-12-18', false],
  ])('ending %s is valid on 2026-12-19: %s', (expires_on, valid) => {
    expect(consentValid({ basis: 'existing_business', expires_on }, '2026-12-19')).toBe(valid);
  });

  it('names the bases of valid consents only', () => {
    const consents = [
      { basis: 'existing_business', expires_on: '2026-12-18' },
      { basis: 'published_business_contact', expires_on: null },
    ];
    expect(validBases(consents, '2026-12-19')).toBe('Published business contact');
    expect(validBases(consents.slice(0, 1), '2026-12-19')).toBe('');
  });

  it.each([
    [true, 'Existing business', 'a@x.test is do not contact (unsubscribed, bounced or marked).'],
    [
      false,
      'Existing business, They said yes',
      'You may email a@x.test (Existing business, They said yes).',
    ],
    [false, '', 'Before emailing a@x.test, record how you may email it (Canada’s anti-spam law).'],
  ])('status line (suppressed %s, bases "%s")', (suppressed, bases, line) => {
    expect(consentLine('a@x.test', suppressed, bases)).toBe(line);
  });
});

describe("the lead's contact", () => {
  const lead: PanelLead = {
    id: 'l',
    name: 'Lead',
    status: 'new',
    customer_id: null,
    site_address: null,
    address_parts: null,
    contact_name: null,
    contact_email: null,
    contact_phone: null,
    permit_snapshot: null,
    first_contact_at: null,
    project_id: null,
  };
  const customer: PanelCustomer = {
    id: 'c',
    name: 'Fake Builders Ltd',
    contact_name: 'Sam',
    contact_email: 'Sam@Fake.test',
    contact_phone: '604 555 0100',
  };

  it('is none without a customer or any contact field', () => {
    expect(leadContact(lead, null)).toBeNull();
  });

  it("takes the customer's e-mail when the lead has none, in lower case", () => {
    const contact = leadContact({ ...lead, contact_name: 'Pat' }, customer);
    expect(contact).toEqual({
      name: 'Fake Builders Ltd',
      contactName: 'Pat',
      email: 'Sam@Fake.test',
      phone: '604 555 0100',
    });
    expect(emailToUse(contact)).toBe('sam@fake.test');
  });

  it("prefers the lead's own values", () => {
    const contact = leadContact({ ...lead, contact_email: 'pat@lead.test' }, customer);
    expect(contact?.email).toBe('pat@lead.test');
    expect(leadContact({ ...lead, contact_phone: '+1 (604) 555-0123' }, null)?.name).toBe('');
  });

  it('calls with the digits and "+" only', () => {
    expect(telLink('+1 (604) 555-0123 ext')).toBe('tel:+16045550123');
  });
});
