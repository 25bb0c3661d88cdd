import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageProps } from '../core/shell/pages';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import EstimatesPage from './EstimatesPage';
import InvoicesPage from './InvoicesPage';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const CUSTOMER = 'a4000000-0000-4000-8000-000000000002';

async function open(Page: typeof EstimatesPage, rows: Record<string, unknown[]>) {
  const { client, requests } = await signedInClient((request: SentRequest) => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    if (table === 'projects' && request.path.includes('select=customer_id')) {
      return { body: [{ customer_id: CUSTOMER }] };
    }
    return { body: rows[table] ?? [] };
  });
  const props = {
    client,
    companyId: COMPANY,
    go: vi.fn(),
    notify: vi.fn(),
    route: { page: 'estimates' },
  } as unknown as PageProps;
  render(<Page {...props} />);
  return requests;
}

const reads = (requests: SentRequest[], table: string) =>
  requests.filter((request) => request.path.startsWith(`/rest/v1/${table}?`));

describe('the billing lists', () => {
  it('read only the columns they show, never a sent copy’s snapshot', async () => {
    const requests = await open(EstimatesPage, {});
    await waitFor(() => expect(reads(requests, 'estimates')).toHaveLength(1));
    cleanup();
    requests.push(...(await open(InvoicesPage, {})));
    await waitFor(() => expect(reads(requests, 'invoices')).toHaveLength(1));
    for (const read of [...reads(requests, 'estimates'), ...reads(requests, 'invoices')]) {
      expect(read.path).not.toMatch(/document_(snapshot|config|content)/);
    }
  });

  it('date a document sent late in the afternoon in BC by the company’s day', async () => {
    await open(EstimatesPage, {
      estimates: [
        {
          id: 'e1',
          project_id: PROJECT,
          customer_id: CUSTOMER,
          kind: 'estimate',
          status: 'sent',
          number_text: 'EST-1031',
          title: 'Deck replacement',
          valid_until: null,
          total_cents: 100,
          // 4:40 pm on Thursday the 17th in Vancouver; already Friday in UTC.
          sent_at: '2026-12-18T00:40:00Z',
        },
      ],
    });
    const row = (await screen.findByRole('link', { name: 'Deck replacement' })).closest('tr')!;
    expect(row.textContent).toContain('Thu, Dec 17');
  });

  it('start a new document addressed to the project’s customer', async () => {
    await open(EstimatesPage, {
      projects: [{ id: PROJECT, name: 'Harbourview', status: 'active' }],
      customers: [
        { id: 'a4000000-0000-4000-8000-000000000001', name: 'Another Customer' },
        { id: CUSTOMER, name: 'Dana Client' },
      ],
    });
    fireEvent.click(screen.getByRole('button', { name: 'New estimate' }));
    await screen.findByRole('option', { name: 'Harbourview' });
    fireEvent.change(screen.getByLabelText('Project'), { target: { value: PROJECT } });
    await waitFor(() =>
      expect((screen.getByLabelText('Customer') as HTMLSelectElement).value).toBe(CUSTOMER),
    );
  });
});
