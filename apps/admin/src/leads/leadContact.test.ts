import { describe, expect, it } from 'vitest';
import {
  customerFormFor,
  customerNameFor,
  emailSearchQuery,
  emailSearchUrl,
  searchNameFor,
  webSearchBase,
} from './leadContact';

describe('a customer made from a lead', () => {
  it.each([
    ['Riverbend Developments Inc.', 'Pat Test', 'Riverbend Developments Inc.'],
    ['OWNER/BUILDER', 'Pat Test', 'Pat Test'],
    [' owner/builder ', '', 'Duplex at 12 Fake Lane'],
    ['   ', 'Pat Test', 'Pat Test'],
    [null, null, 'Duplex at 12 Fake Lane'],
  ])('with the builder %j and the contact %j is named %j', (builder, contact, name) => {
    expect(
      customerNameFor({
        builderBusiness: builder,
        contactName: contact,
        leadName: 'Duplex at 12 Fake Lane',
      }),
    ).toBe(name);
  });

  it('is cut to 200 characters and carries the contact', () => {
    const form = customerFormFor({
      builderBusiness: 'B'.repeat(230),
      contactName: 'Pat Test',
      contactEmail: 'pat@example.test',
      contactPhone: '+16045550123',
      leadName: 'x',
    });
    expect(form.name).toBe('B'.repeat(200));
    expect(form).toMatchObject({
      customer_type: 'general_contractor',
      payment_terms_days: '30',
      contact_name: 'Pat Test',
      contact_email: 'pat@example.test',
      contact_phone: '+16045550123',
    });
  });
});

describe('the e-mail search', () => {
  it('looks for the first real name, in quotes, with the city and BC', () => {
    const name = searchNameFor(['Owner/Builder', '  ', '“Pat”  "Test"', 'Lead']);
    expect(name).toBe('Pat Test');
    expect(emailSearchQuery(name, ' Surrey ')).toBe('"Pat Test" email Surrey BC');
    expect(emailSearchQuery(name, '')).toBe('"Pat Test" email BC');
    expect(emailSearchUrl('https://www.google.com/search', '"A & B" email BC')).toBe(
      'https://www.google.com/search?q=%22A%20%26%20B%22%20email%20BC',
    );
  });

  it.each([
    [undefined, 'https://www.google.com/search'],
    ['https://search.example.test/find', 'https://search.example.test/find'],
    ['http://search.example.test/find', 'https://www.google.com/search'],
    ['javascript:alert(1)', 'https://www.google.com/search'],
    ['https://search.example.test/find?q=x', 'https://www.google.com/search'],
  ])('takes the search page %j as %j', (setting, base) => {
    expect(webSearchBase(setting)).toBe(base);
  });
});
