import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import type { PanelCustomer, PanelLead } from '../core/shell/leadPanels';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import ContactPanel from './ContactPanel';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const lead: PanelLead = {
  id: 'e6000000-0000-4000-8000-000000000001',
  name: 'Duplex at 12 Fake Lane',
  status: 'new',
  customer_id: 'a5000000-0000-4000-8000-000000000003',
  site_address: null,
  address_parts: null,
  contact_name: 'Pat Test',
  contact_email: null,
  contact_phone: '+1 604 555 0123',
  permit_snapshot: null,
  first_contact_at: null,
  project_id: null,
};
const customer: PanelCustomer = {
  id: 'a5000000-0000-4000-8000-000000000003',
  name: 'Fake Builders Ltd',
  contact_name: null,
  contact_email: 'Office@Fake.test',
  contact_phone: null,
};
const TEMPLATE = {
  id: 't1',
  name: 'First contact',
  subject: 'Your permit at {address}',
  body: 'Hello {contact}',
};

interface Rows {
  consents?: unknown[];
  suppressions?: unknown[];
  rpc?: (request: SentRequest) => FakeAnswer;
}

const tableOf = (request: SentRequest) => request.path.split('?')[0]!.replace('/rest/v1/', '');

async function openPanel(rows: Rows) {
  const { client, requests } = await signedInClient((request) => {
    const table = tableOf(request);
    if (table.startsWith('rpc/')) return rows.rpc?.(request) ?? { body: null };
    if (table === 'contact_consents') return { body: rows.consents ?? [] };
    if (table === 'contact_suppressions') return { body: rows.suppressions ?? [] };
    if (table === 'email_templates') return { body: [TEMPLATE] };
    if (table === 'lead_emails') {
      return {
        body: [
          {
            id: 'm1',
            to_email: 'office@fake.test',
            subject: 'Framing for you',
            status: 'queued',
            provider_id: null,
            created_at: '2026-12-18T18:00:00Z',
            last_error: '421 try later',
          },
        ],
      };
    }
    return { body: [] };
  });
  const notify = vi.fn();
  const onLeadChanged = vi.fn();
  // The company's today, fixed: 2026-12-19 in Vancouver.
  const calendar = companyCalendar(
    'America/Vancouver',
    Date.parse('2026-12-19T20:00:00Z') - Date.now(),
  );
  render(
    <CompanyCalendarProvider value={calendar}>
      <ContactPanel
        client={client}
        companyId={COMPANY}
        lead={lead}
        customer={customer}
        myRole="office"
        notify={notify}
        formChanged={false}
        reloads={0}
        onLeadChanged={onLeadChanged}
      />
    </CompanyCalendarProvider>,
  );
  await screen.findByText(/office@fake\.test/, { selector: 'p' });
  return { requests, notify, onLeadChanged };
}

describe('the Contact panel', () => {
  it("asks for a consent when the only one ended yesterday, using the customer's address", async () => {
    const { requests } = await openPanel({
      consents: [
        {
          value_normalized: 'office@fake.test',
          basis: 'existing_business',
          expires_on: '2026-12-18',
        },
      ],
    });
    expect(
      screen.getByText(
        'Before emailing office@fake.test, record how you may email it (Canada’s anti-spam law).',
      ),
    ).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Email' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    expect(screen.getByRole('link', { name: 'Call +1 604 555 0123' }).getAttribute('href')).toBe(
      'tel:+16045550123',
    );
    expect(requests.find((r) => tableOf(r) === 'contact_consents')!.path).toContain(
      'value_normalized=eq.office%40fake.test',
    );
    expect(screen.getByText('Waiting to retry')).toBeTruthy();
  });

  it('offers neither Email nor the consent buttons for a do-not-contact address', async () => {
    await openPanel({
      consents: [{ value_normalized: 'office@fake.test', basis: 'express', expires_on: null }],
      suppressions: [{ value_normalized: 'office@fake.test' }],
    });
    expect(
      screen.getByText('office@fake.test is do not contact (unsubscribed, bounced or marked).'),
    ).toBeTruthy();
    for (const name of ['Email', 'Record how you may email', 'Do not contact'])
      expect(screen.queryByRole('button', { name })).toBeNull();
  });

  it('records an existing business without an end date as the backend is to judge it', async () => {
    const { requests, notify } = await openPanel({});
    fireEvent.click(screen.getByRole('button', { name: 'Record how you may email' }));
    fireEvent.click(screen.getByLabelText('Existing business'));
    expect(screen.queryByLabelText('Where it is published')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Record' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith('Recorded how you may email this address.'),
    );
    expect(writes(requests)).toContainEqual([
      'POST',
      'rpc/crm_record_consent',
      {
        p_tenant_id: COMPANY,
        p_channel: 'email',
        p_value: 'office@fake.test',
        p_basis: 'existing_business',
        p_evidence: null,
        p_expires_on: null,
      },
    ]);
  });

  it('writes from a template, stops at an unknown field and keeps the form on a refusal', async () => {
    const { requests, onLeadChanged } = await openPanel({
      consents: [{ value_normalized: 'office@fake.test', basis: 'express', expires_on: null }],
      rpc: () => ({
        status: 400,
        body: {
          code: '23514',
          message: 'casl_daily_limit: Your company has queued its 100 emails for today.',
        },
      }),
    });
    expect(screen.getByText('You may email office@fake.test (They said yes).')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Email' }));
    fireEvent.change(screen.getByLabelText('Template'), { target: { value: 't1' } });
    expect((screen.getByLabelText('Subject') as HTMLInputElement).value).toBe(
      'Your permit at {address}',
    );
    fireEvent.input(screen.getByLabelText('Text'), { target: { value: 'Hi {first_name}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send email' }));
    expect(await screen.findByText('Unknown field {first_name}.')).toBeTruthy();
    expect(writes(requests)).toEqual([]);

    fireEvent.input(screen.getByLabelText('Text'), { target: { value: 'Hi {contact}' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send email' }));
    expect(
      await screen.findByText(
        'Your company has queued its 100 emails for today. The limit protects every company’s email reputation.',
      ),
    ).toBeTruthy();
    expect(writes(requests)[0]?.[2]).toMatchObject({
      p_template_id: 't1',
      p_to: 'office@fake.test',
    });
    expect(screen.getByRole('button', { name: 'Send email' })).toBeTruthy();
    expect(onLeadChanged).not.toHaveBeenCalled();
  });
});
