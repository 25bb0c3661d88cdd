import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import CustomerPage from './CustomerPage';
import CustomersPage, { SAME_NAME_QUESTION } from './CustomersPage';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const BIRCH = 'e5000000-0000-4000-8000-000000000001';

const birch = {
  id: BIRCH,
  tenant_id: COMPANY,
  name: 'Birch Homes',
  customer_type: 'homeowner',
  contact_name: 'Dana Birch',
  contact_phone: '555-01',
  contact_email: 'dana@example.test',
  billing_address: null,
  address_parts: null,
  gst_number: null,
  payment_terms_days: 30,
};

const tableOf = (request: SentRequest) => request.path.split('?')[0]!.replace('/rest/v1/', '');

async function openList(crmOn: boolean, rows: unknown[]) {
  const { client, requests } = await signedInClient((request) => {
    const table = tableOf(request);
    // With CRM on the list asks for each customer's open leads with it.
    if (table === 'customers' && request.method === 'GET' && request.path.includes('leads(id)'))
      return {
        body: rows.map((row) => ({ ...(row as object), leads: [{ id: 'l1' }, { id: 'l2' }] })),
      };
    if (table === 'customers') return { body: request.method === 'GET' ? rows : null };
    return { body: [] };
  });
  const go = vi.fn();
  render(
    <CustomersPage client={client} companyId={COMPANY} go={go} notify={vi.fn()} crmOn={crmOn} />,
  );
  return { requests, go };
}

describe('customers list', () => {
  it('with CRM off has four columns and never reads leads', async () => {
    const { requests } = await openList(false, [birch]);
    await screen.findByRole('link', { name: 'Birch Homes' });
    expect(screen.getAllByRole('columnheader')).toHaveLength(4);
    expect(screen.getByText('Dana Birch · 555-01')).toBeTruthy();
    expect(requests.map(tableOf)).toEqual(['customers']);
  });

  it('with CRM on counts each customer’s open leads', async () => {
    const { requests } = await openList(true, [birch]);
    const row = (await screen.findByRole('link', { name: 'Birch Homes' })).closest('tr')!;
    await waitFor(() => expect(within(row).getAllByRole('cell')[3]!.textContent).toBe('2'));
    expect(requests.map(tableOf)).toEqual(['customers']);
    expect(decodeURIComponent(requests[0]!.path)).toContain(
      'leads(id)&tenant_id=eq.a1000000-0000-4000-8000-000000000000&leads.status=in.(new,contacted,quoted)',
    );
  });

  it('asks before adding a second customer of the same name, and adds nothing when declined', async () => {
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const { requests, go } = await openList(false, [birch]);
    await screen.findByRole('link', { name: 'Birch Homes' });
    fireEvent.click(screen.getByRole('button', { name: 'New customer' }));
    fireEvent.input(screen.getByLabelText('Company name'), { target: { value: ' Birch Homes ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add customer' }));
    await waitFor(() => expect(confirm).toHaveBeenCalledWith(SAME_NAME_QUESTION));
    expect(requests.at(-1)!.path).toContain('name=eq.Birch%20Homes');
    expect(writes(requests)).toEqual([]);
    expect(go).not.toHaveBeenCalled();
  });
});

async function openCustomer(crmOn: boolean) {
  const { client, requests } = await signedInClient((request) => {
    const table = tableOf(request);
    if (table === 'customers' && request.method === 'GET') {
      return { body: request.path.includes('limit=1') ? [] : [birch] };
    }
    if (table === 'customers') return { body: [{ ...birch, payment_terms_days: 45 }] };
    return { body: [] };
  });
  const notify = vi.fn();
  render(
    <CustomerPage
      client={client}
      companyId={COMPANY}
      id={BIRCH}
      go={vi.fn()}
      notify={notify}
      crmOn={crmOn}
      myUserId=""
    />,
  );
  await screen.findByRole('heading', { level: 1, name: 'Birch Homes' });
  return { requests, notify };
}

describe('customer page', () => {
  it('saves with an old phone that no longer passes, as long as it is unchanged, with Undo', async () => {
    const { requests, notify } = await openCustomer(false);
    expect(screen.queryByText('Leads for this customer')).toBeNull();
    expect(screen.getByRole('button', { name: 'Delete customer' })).toBeTruthy();
    fireEvent.input(screen.getByLabelText('Payment terms (days)'), { target: { value: '45' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save customer' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(writes(requests)[0]).toEqual([
      'PATCH',
      'customers',
      expect.objectContaining({
        contact_phone: '555-01',
        payment_terms_days: 45,
        address_parts: null,
      }),
    ]);
    const [message, undo] = notify.mock.calls[0]!;
    expect(message).toBe('Customer saved.');
    await undo();
    expect(writes(requests).at(-1)![2]).toMatchObject({ payment_terms_days: 30 });
  });

  it('refuses a changed phone that is not one, and writes nothing', async () => {
    const { requests } = await openCustomer(false);
    fireEvent.input(screen.getByRole('textbox', { name: 'Phone (optional)' }), {
      target: { value: '555-0123' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Save customer' }));
    await screen.findAllByText(/^Enter a full phone number/);
    expect(writes(requests)).toEqual([]);
  });
});
