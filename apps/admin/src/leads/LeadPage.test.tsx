import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import LeadPage, { MATCH_QUESTION, SAVE_FIRST_PROJECT } from './LeadPage';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const LEAD = 'e6000000-0000-4000-8000-000000000001';
const CUSTOMER = 'a5000000-0000-4000-8000-000000000003';
const PROJECT = 'a3000000-0000-4000-8000-000000000009';

const baseLead = {
  id: LEAD,
  tenant_id: COMPANY,
  name: 'Duplex at 12 Fake Lane',
  status: 'won',
  customer_id: null as string | null,
  site_address: null,
  address_parts: null,
  job_type: null,
  est_sqft: null,
  est_value_cents: 90_000_000,
  source: 'permit',
  bid_due_on: null,
  follow_up_on: null,
  owner_member_id: null,
  project_id: null as string | null,
  contact_name: 'Pat Test',
  contact_email: 'pat@example.test',
  contact_phone: null,
};

const tableOf = (request: SentRequest) => request.path.split('?')[0]!.replace('/rest/v1/', '');

async function openLead(patch: Partial<typeof baseLead> = {}, duplicate = false) {
  const lead = { ...baseLead, ...patch };
  const { client, requests } = await signedInClient((request) => {
    const table = tableOf(request);
    if (request.method === 'DELETE')
      return {
        body: [
          { ...lead, next_action: 'Call', probability_pct: 40, bid_cents: null, lost_reason: null },
        ],
      };
    if (request.method !== 'GET')
      return {
        body: table === 'rpc/crm_lead_to_project' ? { created: true, project_id: PROJECT } : [lead],
      };
    if (table === 'leads' && request.path.includes('select=permit_snapshot')) {
      return { body: [{ permit_snapshot: { builder_business: 'Owner/Builder' } }] };
    }
    if (table === 'leads')
      return { body: [{ ...lead, permit_snapshot: null, first_contact_at: null }] };
    // The duplicate check asks for one id by name, e-mail and phone.
    if (table === 'customers' && request.path.startsWith('/rest/v1/customers?select=id&')) {
      return { body: duplicate ? [{ id: CUSTOMER }] : [] };
    }
    if (table === 'customers') return { body: [{ id: CUSTOMER, name: 'Coastline Homes Ltd' }] };
    return { body: [] };
  });
  const go = vi.fn();
  const notify = vi.fn();
  render(
    <LeadPage
      client={client}
      companyId={COMPANY}
      id={LEAD}
      go={go}
      notify={notify}
      myUserId=""
      myRole="office"
    />,
  );
  await screen.findByRole('heading', { name: 'Duplex at 12 Fake Lane' });
  return { requests, go, notify };
}

describe('lead page', () => {
  it('saves the form and undoes it with the row from before', async () => {
    const { requests, notify } = await openLead({ status: 'quoted' });
    fireEvent.input(screen.getByLabelText('Lead name'), {
      target: { value: ' Duplex at 14 Fake Lane ' },
    });
    fireEvent.input(screen.getByLabelText('Estimated value (CA$)'), {
      target: { value: '950,000' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save lead' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Lead saved.', expect.any(Function)));
    await notify.mock.calls[0]![1]();
    const [save, undo] = writes(requests).map(([method, table, body]) => [
      method,
      table,
      body as Record<string, unknown>,
    ]);
    expect(save!.slice(0, 2)).toEqual(['PATCH', 'leads']);
    expect(save![2]).toMatchObject({
      name: 'Duplex at 14 Fake Lane',
      est_value_cents: 95_000_000,
      status: 'quoted',
    });
    expect(undo![2]).toMatchObject({ name: 'Duplex at 12 Fake Lane', est_value_cents: 90_000_000 });
    expect(save![2]).not.toHaveProperty('project_id');
  });

  it('keeps what is typed in the form when the timeline adds an entry', async () => {
    const { requests, notify } = await openLead({ status: 'contacted' });
    fireEvent.input(screen.getByLabelText('Lead name'), { target: { value: 'Still typing' } });
    fireEvent.input(await screen.findByLabelText('What happened'), {
      target: { value: 'Called Pat.' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Added to the timeline.'));
    expect(writes(requests)).toEqual([
      [
        'POST',
        'rpc/crm_log_activity',
        {
          p_tenant_id: COMPANY,
          p_lead_id: LEAD,
          p_kind: 'call',
          p_body: 'Called Pat.',
          p_outcome: null,
        },
      ],
    ]);
    await waitFor(() =>
      expect(screen.getByLabelText<HTMLTextAreaElement>('What happened').value).toBe(''),
    );
    expect(screen.getByLabelText<HTMLInputElement>('Lead name').value).toBe('Still typing');
    expect(screen.getByRole('button', { name: 'Save lead' })).toBeTruthy();
  });

  it('deletes without a question and brings the lead back without its project link', async () => {
    const { requests, notify, go } = await openLead({ status: 'won', project_id: null });
    fireEvent.click(screen.getByRole('button', { name: 'Delete lead' }));
    await waitFor(() => expect(go).toHaveBeenCalledWith({ page: 'leads' }));
    expect(notify.mock.calls[0]![0]).toBe('Lead “Duplex at 12 Fake Lane” deleted.');
    await notify.mock.calls[0]![1]();
    const inserted = writes(requests).find(([method]) => method === 'POST')![2] as Record<
      string,
      unknown
    >;
    expect(inserted).toMatchObject({
      id: LEAD,
      name: 'Duplex at 12 Fake Lane',
      next_action: 'Call',
      probability_pct: 40,
    });
    expect(inserted).not.toHaveProperty('project_id');
    expect(go).toHaveBeenLastCalledWith({ page: 'lead', id: LEAD });
  });

  it('asks to save first, then makes the project in one call and opens it', async () => {
    const { requests, go, notify } = await openLead({ customer_id: CUSTOMER });
    fireEvent.input(screen.getByLabelText('Lead name'), { target: { value: 'Renamed' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create project' }));
    await screen.findByText(SAVE_FIRST_PROJECT);
    expect(writes(requests)).toEqual([]);
    fireEvent.input(screen.getByLabelText('Lead name'), {
      target: { value: 'Duplex at 12 Fake Lane' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Create project' }));
    await waitFor(() => expect(go).toHaveBeenCalledWith({ page: 'project', id: PROJECT }));
    expect(notify).toHaveBeenCalledWith(
      'Project “Duplex at 12 Fake Lane” created with its site address. Put crew on it next.',
    );
    expect(writes(requests)).toEqual([
      ['POST', 'rpc/crm_lead_to_project', { p_tenant_id: COMPANY, p_lead_id: LEAD }],
    ]);
  });

  it('makes the customer from the contact, past an Owner/Builder permit, unless a match is declined', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const declined = await openLead({}, true);
    fireEvent.click(
      screen.getByRole('button', { name: 'Create customer from this lead’s contact' }),
    );
    await waitFor(() => expect(confirm).toHaveBeenCalledWith(MATCH_QUESTION));
    expect(writes(declined.requests)).toEqual([]);
    cleanup();

    const { requests, notify } = await openLead();
    fireEvent.click(
      screen.getByRole('button', { name: 'Create customer from this lead’s contact' }),
    );
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe(
      'Customer “Pat Test” created from this lead’s contact and linked. Now you can create the project.',
    );
    const [[, table, body]] = writes(requests) as [[string, string, Record<string, unknown>]];
    expect(table).toBe('rpc/crm_lead_create_customer');
    expect(body).toMatchObject({
      p_tenant_id: COMPANY,
      p_lead_id: LEAD,
      p_customer: {
        name: 'Pat Test',
        contact_name: 'Pat Test',
        contact_email: 'pat@example.test',
        payment_terms_days: 30,
      },
    });
  });
});
