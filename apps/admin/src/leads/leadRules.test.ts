import { describe, expect, it } from 'vitest';
import { ADDRESS_PROBLEMS } from '../core/address';
import { EMAIL_PROBLEM } from '../core/email';
import { DOLLARS_PROBLEM } from '../core/money';
import { PHONE_PROBLEM } from '../core/phone';
import {
  formChanged,
  formOf,
  LEAD_PROBLEMS,
  leadProblem,
  readLead,
  storedRow,
  type LeadForm,
  type LeadRow,
} from './leadRules';

const stored: LeadRow = readLead({
  id: 'e6000000-0000-4000-8000-000000000001',
  tenant_id: 'a1000000-0000-4000-8000-000000000000',
  name: 'Duplex at 12 Fake Lane',
  status: 'contacted',
  customer_id: null,
  site_address: 'Old text address',
  address_parts: null,
  job_type: 'multi_family',
  est_sqft: 2400,
  est_value_cents: 48_500_050,
  source: 'permit',
  bid_due_on: null,
  follow_up_on: '2026-03-12',
  owner_member_id: 'a2000000-0000-4000-8000-000000000001',
  project_id: null,
  contact_name: 'Pat Test',
  contact_email: 'pat@example.test',
  // An old value that no longer passes the phone check.
  contact_phone: '555-01',
})!;

const form = (patch: Partial<LeadForm> = {}): LeadForm => ({ ...formOf(stored), ...patch });

describe('lead form copy', () => {
  it('holds every field as text and stores the same row back', () => {
    expect(formOf(stored)).toMatchObject({
      est_sqft: '2400',
      est_value: '485000.50',
      bid_due_on: '',
    });
    expect(formChanged(form(), stored)).toBe(false);
    expect(formChanged(form({ name: ' Duplex at 12 Fake Lane ' }), stored)).toBe(false);
    expect(formChanged(form({ contact_phone: '555-02' }), stored)).toBe(true);
  });

  it('turns a checked form into the row it stores', () => {
    const row = storedRow(
      form({
        name: '  Fourplex at 9 Test Road ',
        customer_id: '',
        est_sqft: '14,000',
        est_value: 'CA$1,234.5',
        job_type: '',
        contact_name: '  ',
        contact_email: ' Pat.Test@EXAMPLE.test ',
        contact_phone: '604 555 0123 x12',
        address_parts: {
          line1: '9 Test Road',
          line2: '',
          city: 'Surrey',
          province: 'BC',
          postal_code: 'v3s0a1',
        },
      }),
    );
    expect(row).toMatchObject({
      name: 'Fourplex at 9 Test Road',
      customer_id: null,
      est_sqft: 14000,
      est_value_cents: 123_450,
      job_type: null,
      site_address: '9 Test Road\nSurrey BC V3S 0A1',
      contact_name: null,
      contact_email: 'Pat.Test@example.test',
      contact_phone: '+16045550123 ext. 12',
    });
  });
});

describe('lead check', () => {
  const address = { line1: '', line2: '', city: 'Surrey', province: 'BC', postal_code: '' };
  it.each([
    ['an address without its street', { address_parts: address }, ADDRESS_PROBLEMS.line1],
    [
      'a job site without a postal code',
      { address_parts: { ...address, line1: '9 Test Road' } },
      '',
    ],
    ['a blank name', { name: '   ' }, LEAD_PROBLEMS.nameBlank],
    ['a name of 201 characters', { name: 'n'.repeat(201) }, LEAD_PROBLEMS.nameLong],
    ['an unknown stage', { status: 'maybe' }, LEAD_PROBLEMS.stage],
    [
      'an old site address of 301 characters',
      { site_address: 's'.repeat(301) },
      LEAD_PROBLEMS.siteAddress,
    ],
    ['square feet of 0', { est_sqft: '0' }, LEAD_PROBLEMS.sqft],
    ['square feet past ten million', { est_sqft: '10,000,001' }, LEAD_PROBLEMS.sqft],
    ['a value with three decimals', { est_value: '1.234' }, `Estimated value: ${DOLLARS_PROBLEM}`],
    ['a bid date that does not exist', { bid_due_on: '2026-02-30' }, 'Bid due: choose a date.'],
    ['a follow-up before 2000', { follow_up_on: '1999-12-31' }, 'Next follow-up: choose a date.'],
    [
      'a contact name of 101 characters',
      { contact_name: 'c'.repeat(101) },
      LEAD_PROBLEMS.contactName,
    ],
    ['a phone of 41 characters', { contact_phone: '6'.repeat(41) }, LEAD_PROBLEMS.phone],
    ['a changed phone that is not a phone', { contact_phone: '555-02' }, PHONE_PROBLEM],
    ['an old phone kept as it was', {}, ''],
    ['a changed e-mail that is not one', { contact_email: 'pat@example' }, EMAIL_PROBLEM],
  ])('%s: %j', (_why, patch, problem) => {
    expect(leadProblem(form(patch as Partial<LeadForm>), stored)).toBe(problem);
  });

  it('checks the phone and e-mail of a new lead, which has nothing stored', () => {
    expect(leadProblem(form())).toBe(PHONE_PROBLEM);
  });
});
