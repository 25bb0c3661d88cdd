import { describe, expect, it } from 'vitest';
import type { ProjectForm } from './projectForm';
import { formFrom, formProblem, projectPayload, samePayload, sitePayload } from './projectForm';
import type { ProjectRow, SiteRow } from './types';

const project: ProjectRow = {
  id: 'a3000000-0000-4000-8000-000000000001',
  tenant_id: 'a1000000-0000-4000-8000-000000000000',
  name: 'Harbourview Duplex',
  status: 'active',
  created_at: '2026-12-01T00:00:00Z',
  customer_id: null,
  start_date: '2026-09-01',
  end_date: null,
  notes: null,
  color: 'blue',
  permit_number: null,
  on_hold: false,
};

const site: SiteRow = {
  id: 'a4000000-0000-4000-8000-000000000001',
  tenant_id: project.tenant_id,
  project_id: project.id,
  name: 'Harbourview Duplex',
  address_parts: {
    line1: '200 Sample Street',
    line2: '',
    city: 'Surrey',
    province: 'BC',
    postal_code: 'V3S 0B2',
  },
  site_address: '200 Sample Street\nSurrey BC V3S 0B2',
  contact_name: 'Fern Foreman',
  contact_phone: '+16045550103',
  site_contact: null,
  known_hazards: ['Fall from height'],
};

// An older site: free-text address and contact, a phone the parser cannot read.
const olderSite: SiteRow = {
  ...site,
  address_parts: null,
  site_address: '300 Placeholder Lane, Langley',
  contact_name: null,
  contact_phone: null,
  site_contact: 'Site office, ask for Dana',
  known_hazards: [],
};

const good = formFrom(project, site);
const edit = (change: Partial<ProjectForm>): ProjectForm => ({ ...good, ...change });

describe('checking the dialog', () => {
  it.each<[string, Partial<ProjectForm>, string]>([
    ['a blank project name', { name: '  ' }, 'Type a project name.'],
    [
      'a start date that does not exist',
      { startDate: '2023-02-30' },
      'Start date: choose a real date.',
    ],
    ['an end date after 2100-01-01', { endDate: '2100-01-02' }, 'End date: choose a real date.'],
    [
      'an end before the start',
      { startDate: '2026-05-02', endDate: '2026-05-01' },
      'The end date cannot be before the start date.',
    ],
    ['a colour outside the list', { colour: 'pink' }, 'Choose one of the colours in the list.'],
    [
      'a 61-character permit number',
      { permitNumber: 'P'.repeat(61) },
      'Permit number is too long (60 characters at most).',
    ],
    [
      'notes over 4000 counted with their spaces',
      { notes: `${'n'.repeat(3999)}  ` },
      'Notes are too long (4000 characters at most).',
    ],
    [
      'an address without a city',
      { address: { line1: '1 Main St', line2: '', city: '', province: 'BC', postal_code: '' } },
      'Enter the city or municipality.',
    ],
    [
      'a changed phone the parser cannot read',
      { contactPhone: '555-0123' },
      'Enter a full phone number, such as (604) 555-0123, or +country code and number.',
    ],
    [
      'a 121-character contact name',
      { contactName: 'c'.repeat(121) },
      'Contact name: at most 120 characters.',
    ],
    ['a blank site name', { siteName: ' ' }, 'Type a site name.'],
    [
      'a 201-character site name',
      { siteName: 's'.repeat(201) },
      'The site name is too long (200 characters at most).',
    ],
    [
      'an older address over 300',
      { address: null, previousAddress: 'a'.repeat(301) },
      'The address is too long (300 characters at most).',
    ],
    [
      'an older contact over 200',
      { previousContact: 'c'.repeat(201) },
      'The site contact is too long (200 characters at most).',
    ],
    [
      'a 31st hazard',
      { hazardsText: Array.from({ length: 31 }, (_, n) => `H${n}`).join('\n') },
      'At most 30 known hazards per site.',
    ],
  ])('refuses %s', (_, change, problem) => {
    expect(formProblem(edit(change), site.contact_phone)).toBe(problem);
  });

  it('reports the project before the site, and the first rule first', () => {
    expect(formProblem(edit({ siteName: '', name: '', endDate: 'x' }))).toBe(
      'Type a project name.',
    );
    expect(formProblem(edit({ siteName: '', colour: 'pink', hazardsText: 'x'.repeat(81) }))).toBe(
      'Choose one of the colours in the list.',
    );
  });

  it.each<[string, Partial<ProjectForm>]>([
    ['the stored form', {}],
    ['an end date equal to the start', { startDate: '2026-05-01', endDate: '2026-05-01' }],
    [
      'a job-site address without a postal code',
      {
        address: { line1: '1 Main St', line2: '', city: 'Surrey', province: 'BC', postal_code: '' },
      },
    ],
    ['a 60-character permit number with spaces around it', { permitNumber: ` ${'P'.repeat(60)} ` }],
  ])('accepts %s', (_, change) => {
    expect(formProblem(edit(change), site.contact_phone)).toBe('');
  });

  it('lets an unreadable stored phone stay while the rest changes', () => {
    const stored = { ...site, contact_phone: '555-0123' };
    const form = { ...formFrom(project, stored), notes: 'Gate code 1234' };
    expect(formProblem(form, stored.contact_phone)).toBe('');
  });
});

describe('what the dialog writes and whether it changed', () => {
  it.each<[string, SiteRow | null, Partial<ProjectForm>, boolean, boolean]>([
    ['nothing typed', site, {}, false, false],
    ['the name with spaces around it', site, { name: ' Harbourview Duplex ' }, false, false],
    ['a blank permit number typed as spaces', site, { permitNumber: '   ' }, false, false],
    ['the phone shown in its display form', site, { contactPhone: '(604) 555-0103' }, false, false],
    [
      'the same hazards in another case and spacing',
      site,
      { hazardsText: 'Fall from height\n fall  FROM height ' },
      false,
      false,
    ],
    ['on hold ticked', site, { onHold: true }, true, false],
    ['a site name', site, { siteName: 'Duplex lot' }, false, true],
    ['a new hazard', site, { hazardsText: 'Fall from height\nTrench' }, false, true],
    ['nothing typed on an older site', olderSite, {}, false, false],
    ['nothing typed for a project without a site', null, {}, false, false],
    ['a hazard for a project without a site', null, { hazardsText: 'Trench' }, false, true],
  ])('%s', (_, stored, change, projectChanged, siteChanged) => {
    const start = formFrom(project, stored);
    const form = { ...start, ...change };
    expect(!samePayload(projectPayload(form), projectPayload(start))).toBe(projectChanged);
    expect(!samePayload(sitePayload(form), sitePayload(start))).toBe(siteChanged);
  });

  it('sends empty project fields as null and trims texts', () => {
    const form = edit({
      name: ' New name ',
      notes: '  \n',
      permitNumber: ' BP-7 ',
      colour: '',
      startDate: '',
    });
    expect(projectPayload(form)).toEqual({
      name: 'New name',
      customer_id: null,
      start_date: null,
      end_date: null,
      on_hold: false,
      color: null,
      permit_number: 'BP-7',
      notes: null,
    });
  });

  it('keeps an older site as it is until the person switches to separate fields', () => {
    const start = formFrom(project, olderSite);
    expect(sitePayload(start)).toMatchObject({
      address_parts: null,
      site_address: '300 Placeholder Lane, Langley',
      contact_name: null,
      site_contact: 'Site office, ask for Dana',
    });
    const switched = {
      ...start,
      separateContact: true,
      contactName: ' Dana Sample ',
      contactPhone: '604 555 0199 x7',
      address: {
        line1: ' 300 Placeholder Lane ',
        line2: '',
        city: 'Langley',
        province: 'BC',
        postal_code: 'v2y1a1',
      },
    };
    expect(sitePayload(switched)).toMatchObject({
      address_parts: {
        line1: ' 300 Placeholder Lane ',
        city: 'Langley',
        province: 'BC',
        postal_code: 'v2y1a1',
      },
      site_address: '300 Placeholder Lane\nLangley BC V2Y 1A1',
      contact_name: 'Dana Sample',
      contact_phone: '+16045550199 ext. 7',
      site_contact: 'Site office, ask for Dana',
    });
  });
});
