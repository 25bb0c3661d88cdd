import { describe, expect, it } from 'vitest';
import { EMAIL_PROBLEM } from '../core/email';
import { PHONE_PROBLEM } from '../core/phone';
import {
  CUSTOMER_PROBLEMS,
  contactSummary,
  customerProblem,
  duplicateQueries,
  formChanged,
  formOf,
  newCustomerForm,
  storedRow,
  type CustomerForm,
  type CustomerRow,
} from './customerRules';

const COMPANY = 'a1000000-0000-4000-8000-000000000000';

const stored: CustomerRow = {
  id: 'e5000000-0000-4000-8000-000000000001',
  tenant_id: COMPANY,
  name: 'Birch Homes',
  customer_type: 'developer',
  contact_name: 'Dana Birch',
  contact_phone: '555-01',
  contact_email: 'dana@example.test',
  billing_address: '88 Sample Avenue, Vancouver',
  address_parts: null,
  gst_number: '123456789RT0001',
  payment_terms_days: 30,
};

const form = (patch: Partial<CustomerForm>): CustomerForm => ({
  ...newCustomerForm('Fake GC Ltd'),
  ...patch,
});

describe('customer check', () => {
  it.each<[string, Partial<CustomerForm>, string]>([
    ['a good new customer', {}, ''],
    ['a blank name', { name: '   ' }, CUSTOMER_PROBLEMS.nameBlank],
    ['a name of 201 characters', { name: 'x'.repeat(201) }, CUSTOMER_PROBLEMS.nameLong],
    ['an unknown type', { customer_type: 'supplier' }, CUSTOMER_PROBLEMS.type],
    [
      'a contact of 121 characters',
      { contact_name: 'x'.repeat(121) },
      CUSTOMER_PROBLEMS.contactName,
    ],
    ['a short phone on a new customer', { contact_phone: '555-0123' }, PHONE_PROBLEM],
    ['a bad e-mail on a new customer', { contact_email: 'a..b@example.test' }, EMAIL_PROBLEM],
    ['a legacy address over 300', { billing_address: 'x'.repeat(301) }, CUSTOMER_PROBLEMS.address],
    ['a GST number of the wrong form', { gst_number: '123456789 RP 0001' }, CUSTOMER_PROBLEMS.gst],
    ['a GST number with hyphens and small letters', { gst_number: '123456789-rt-0001' }, ''],
    ['terms with a comma', { payment_terms_days: '1,20' }, ''],
    ['empty terms', { payment_terms_days: '' }, ''],
    ['terms of 121', { payment_terms_days: '121' }, CUSTOMER_PROBLEMS.terms],
    ['terms of 7.5', { payment_terms_days: '7.5' }, CUSTOMER_PROBLEMS.terms],
    [
      'an address object is checked first',
      {
        name: '',
        address_parts: { line1: '', line2: '', city: 'Testville', province: 'BC', postal_code: '' },
      },
      'Enter the street or mailing address.',
    ],
  ])('%s', (_why, patch, problem) => {
    expect(customerProblem(form(patch))).toBe(problem);
  });

  it('lets an unchanged old phone or e-mail pass, and checks it once changed', () => {
    const kept = formOf(stored);
    expect(customerProblem(kept, stored)).toBe('');
    expect(customerProblem({ ...kept, contact_phone: '555-012' }, stored)).toBe(PHONE_PROBLEM);
    expect(
      customerProblem({ ...kept, contact_email: 'Dana@' }, { ...stored, contact_email: 'Dana@' }),
    ).toBe('');
  });
});

describe('form to stored row', () => {
  it('normalises what is typed and stores blanks as null', () => {
    const row = storedRow(
      form({
        name: '  Fake GC Ltd ',
        contact_name: ' ',
        contact_phone: '(604) 555-0123 x12',
        contact_email: ' Office@EXAMPLE.test ',
        gst_number: '123456789-rt-0001',
        payment_terms_days: '1,20',
      }),
    );
    expect(row).toEqual({
      name: 'Fake GC Ltd',
      customer_type: 'general_contractor',
      contact_name: null,
      contact_phone: '+16045550123 ext. 12',
      contact_email: 'Office@example.test',
      billing_address: null,
      gst_number: '123456789RT0001',
      payment_terms_days: 120,
    });
    expect('address_parts' in row).toBe(false);
    expect(storedRow(form({ payment_terms_days: '' })).payment_terms_days).toBeNull();
  });

  it('writes the address text of an address object over the older text', () => {
    const row = storedRow(
      form({
        billing_address: 'old text',
        address_parts: {
          line1: '1 Fake St',
          line2: '',
          city: 'Testville',
          province: 'BC',
          postal_code: 'v0v0v0',
        },
      }),
    );
    expect(row).toMatchObject({ billing_address: '1 Fake St\nTestville BC V0V 0V0' });
  });

  it('shows a stored GST number spaced, and a form read unchanged is not changed', () => {
    const copy = formOf(stored);
    expect(copy.gst_number).toBe('123456789 RT 0001');
    expect(formChanged(copy, stored)).toBe(false);
    expect(formChanged({ ...copy, payment_terms_days: '31' }, stored)).toBe(true);
    expect(formChanged({ ...copy, name: ' Birch Homes ' }, stored)).toBe(false);
  });
});

describe('contact summary', () => {
  it.each([
    [
      { contact_name: 'Dana', contact_phone: '+16045550199', contact_email: 'd@example.test' },
      'Dana · (604) 555-0199',
    ],
    [
      { contact_name: null, contact_phone: null, contact_email: 'd@example.test' },
      'd@example.test',
    ],
    [{ contact_name: 'Dana', contact_phone: null, contact_email: null }, 'Dana'],
    [{ contact_name: null, contact_phone: null, contact_email: null }, ''],
  ])('%o → %s', (row, summary) => {
    expect(contactSummary(row)).toBe(summary);
  });
});

describe('duplicate check', () => {
  it('asks once per non-empty field, exactly as stored, leaving this customer out', () => {
    expect(
      duplicateQueries(
        COMPANY,
        { name: ' Birch & Sons ', email: 'Dana@EXAMPLE.test', phone: '604 555 0199' },
        stored.id,
      ),
    ).toEqual([
      `select=id&tenant_id=eq.${COMPANY}&name=eq.Birch%20%26%20Sons&id=neq.${stored.id}&limit=1`,
      `select=id&tenant_id=eq.${COMPANY}&contact_email=eq.Dana%40example.test&id=neq.${stored.id}&limit=1`,
      `select=id&tenant_id=eq.${COMPANY}&contact_phone=eq.%2B16045550199&id=neq.${stored.id}&limit=1`,
    ]);
    expect(duplicateQueries(COMPANY, { name: 'birch homes', email: '', phone: ' ' })).toEqual([
      `select=id&tenant_id=eq.${COMPANY}&name=eq.birch%20homes&limit=1`,
    ]);
  });
});
