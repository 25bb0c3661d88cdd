import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageProps } from '../core/shell/pages';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import EstimatePage from './EstimatePage';
import InvoicePage from './InvoicePage';

// The estimate and invoice pages' actions against a stand-in backend: what
// they ask before sending, what they send, and where their errors show.

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const CUSTOMER = 'a4000000-0000-4000-8000-000000000001';
const DOC = 'e8000000-0000-4000-8000-000000000001';
const VERSION = '2026-12-01T10:00:00.123456+00:00';

const documentRow = {
  id: DOC,
  tenant_id: COMPANY,
  document_template_id: null,
  document_config: null,
  document_content: null,
  document_snapshot: null,
  project_id: PROJECT,
  customer_id: CUSTOMER,
  status: 'draft',
  number_text: null,
  notes: null,
  gst_rate_bp: 500,
  pst_rate_bp: 0,
  subtotal_cents: 10000,
  gst_cents: 500,
  pst_cents: 0,
  total_cents: 10500,
  created_at: '2026-12-01T10:00:00Z',
  updated_at: VERSION,
};
const estimateRow = {
  ...documentRow,
  kind: 'estimate',
  title: 'Framing package',
  valid_until: null,
  sent_at: null,
  decided_at: null,
};
const invoiceRow = {
  ...documentRow,
  customer_ref: null,
  issue_date: null,
  terms_days: 30,
  due_date: null,
  paid_cents: 0,
  bill_to: null,
  void_reason: null,
  voided_at: null,
};
const line = {
  position: 1,
  description: 'Framing',
  quantity: 1,
  unit: null,
  unit_price_cents: 10000,
  amount_cents: 10000,
  tax_code: 'gst',
  contract_line_id: null,
  progress_to_date_bp: null,
};
const SETTINGS = {
  tenant_id: COMPANY,
  invoice_prefix: 'AR-',
  next_invoice_number: 2044,
  estimate_prefix: 'Q-',
  next_estimate_number: 318,
  gst_rate_bp: 500,
  pst_rate_bp: 700,
  default_terms_days: 30,
};

interface Backend {
  row: Record<string, unknown>;
  lines?: unknown[];
  /** Answers for calls by path (rpc/…), overriding the defaults. */
  calls?: Record<string, (request: SentRequest) => FakeAnswer>;
  /** What the settings read answers; a promise that never settles keeps it loading. */
  settings?: () => FakeAnswer | Promise<FakeAnswer>;
}

async function open(Page: typeof EstimatePage, backend: Backend) {
  const { client, requests } = await signedInClient((request: SentRequest) => {
    const path = request.path.split('?')[0]!.replace('/rest/v1/', '');
    const call = backend.calls?.[path];
    if (call) return call(request);
    switch (path) {
      case 'estimates':
      case 'invoices':
        return { body: [backend.row] };
      case 'estimate_lines':
      case 'invoice_lines':
        return { body: backend.lines ?? [line] };
      case 'projects':
        return { body: [{ id: PROJECT, name: 'Harbourview', status: 'active' }] };
      case 'customers':
        return { body: [{ id: CUSTOMER, name: 'Dana Client', payment_terms_days: 45 }] };
      case 'billing_settings':
        return backend.settings ? (backend.settings() as FakeAnswer) : { body: [SETTINGS] };
      default:
        return { body: path.startsWith('rpc/') ? null : [] };
    }
  });
  const notify = vi.fn();
  const props = {
    client,
    companyId: COMPANY,
    company: COMPANY,
    tenantName: 'Alder Ridge',
    id: DOC,
    go: vi.fn(),
    notify,
  } as unknown as PageProps;
  render(<Page {...props} />);
  await screen.findByRole('heading', { level: 1 });
  return { requests, notify };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const calls = (requests: SentRequest[], path: string) =>
  requests.filter((request) => request.path.startsWith(`/rest/v1/${path}`));

describe('sending an estimate', () => {
  it('refuses a document with no line, without asking or calling', async () => {
    const { requests } = await open(EstimatePage, { row: estimateRow, lines: [] });
    await waitFor(() => expect(button('Send').disabled).toBe(false));
    fireEvent.click(button('Send'));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Add at least one line before sending.',
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(calls(requests, 'rpc/billing_estimate_action')).toEqual([]);
  });

  it('asks with the number, the customer and the total, then sends the version it showed', async () => {
    const { requests, notify } = await open(EstimatePage, { row: estimateRow });
    await waitFor(() => expect(button('Send').disabled).toBe(false));
    fireEvent.click(button('Send'));
    const dialog = await screen.findByRole('dialog', { name: 'Send estimate Q-318?' });
    expect(dialog.textContent).toContain('Dana Client');
    expect(dialog.textContent).toContain('Total $105.00 (before tax $100.00).');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(calls(requests, 'rpc/billing_estimate_action').map((r) => r.body)).toEqual([
      {
        p_tenant_id: COMPANY,
        p_estimate_id: DOC,
        p_action: 'send',
        p_expected_updated_at: VERSION,
      },
    ]);
  });

  it('shows a refused send inside its dialog, where it can be read', async () => {
    await open(EstimatePage, {
      row: estimateRow,
      calls: {
        'rpc/billing_estimate_action': () => ({
          status: 409,
          body: { code: '40001', message: 'This estimate was changed by someone else.' },
        }),
      },
    });
    await waitFor(() => expect(button('Send').disabled).toBe(false));
    fireEvent.click(button('Send'));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe(
      'This record changed since you opened it. Copy anything you typed, reload the page to see the current version, then make your change again.',
    );
  });

  it('accepts the version it showed', async () => {
    const { requests } = await open(EstimatePage, {
      row: { ...estimateRow, status: 'sent', number_text: 'Q-317', sent_at: VERSION },
    });
    fireEvent.click(button('Accept'));
    const dialog = await screen.findByRole('dialog', { name: 'Accept estimate Q-317?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Accept' }));
    await waitFor(() => expect(calls(requests, 'rpc/billing_estimate_action')).toHaveLength(1));
    expect(calls(requests, 'rpc/billing_estimate_action')[0]!.body).toMatchObject({
      p_action: 'accept',
      p_expected_updated_at: VERSION,
    });
  });

  it('blocks saving a valid-until date that is no real day instead of erasing it', async () => {
    const { requests } = await open(EstimatePage, {
      row: { ...estimateRow, valid_until: '2027-01-31' },
    });
    const box = screen.getByLabelText('Valid until') as HTMLInputElement;
    fireEvent.input(box, { target: { value: '2027-02-30' } });
    fireEvent.click(await screen.findByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Valid until: choose a real date.');
    expect(calls(requests, 'rpc/billing_save_estimate')).toEqual([]);
  });
});

describe('before the company’s settings are read', () => {
  it('shows that they are loading, and neither a rate nor a number it does not know', async () => {
    await open(InvoicePage, { row: invoiceRow, settings: () => new Promise(() => undefined) });
    const preview = screen.getByLabelText('Document preview');
    expect(preview.textContent).toContain('Reading the company’s billing settings…');
    expect(preview.querySelector('.print-doc')).toBeNull();
    expect(document.body.textContent).not.toContain('5 %');
    expect(button('Send invoice').disabled).toBe(true);
  });

  it('says so when they cannot be read', async () => {
    await open(EstimatePage, {
      row: estimateRow,
      settings: () => ({ status: 503, body: { message: 'The database is not reachable.' } }),
    });
    const preview = screen.getByLabelText('Document preview');
    await waitFor(() =>
      expect(preview.textContent).toContain('The company’s billing settings could not be read'),
    );
    expect(button('Send').disabled).toBe(true);
  });
});

describe('sending an invoice', () => {
  it('survives a cleared or half-typed invoice date, and will not send without a real one', async () => {
    const { requests } = await open(InvoicePage, { row: invoiceRow });
    await waitFor(() => expect(button('Send invoice').disabled).toBe(false));
    fireEvent.click(button('Send invoice'));
    const dialog = await screen.findByRole('dialog', { name: 'Send this invoice?' });
    expect(dialog.textContent).toContain('Dana Client');
    const date = within(dialog).getByLabelText('Invoice date') as HTMLInputElement;
    // Cleared, then half typed.
    for (const value of ['', '2026-12-']) {
      fireEvent.input(date, { target: { value } });
      expect(within(dialog).getByText('Invoice date: choose a real date.')).toBeTruthy();
      expect(
        (within(dialog).getByRole('button', { name: 'Send as AR-2044' }) as HTMLButtonElement)
          .disabled,
      ).toBe(true);
    }
    expect(screen.getByLabelText('Document preview').querySelector('.print-doc')).toBeTruthy();

    fireEvent.input(date, { target: { value: '2026-12-18' } });
    // The year shows while the due day falls in another year than today.
    expect(dialog.textContent).toMatch(/Due Sun, Jan 17(, 2027)? \(net 30\)\./);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send as AR-2044' }));
    await waitFor(() => expect(calls(requests, 'rpc/billing_invoice_action')).toHaveLength(1));
    expect(calls(requests, 'rpc/billing_invoice_action')[0]!.body).toEqual({
      p_tenant_id: COMPANY,
      p_invoice_id: DOC,
      p_action: 'issue',
      p_issue_date: '2026-12-18',
      p_expected_updated_at: VERSION,
    });
  });

  it('draws terms past what a date can hold without failing', async () => {
    await open(InvoicePage, { row: invoiceRow });
    fireEvent.input(screen.getByLabelText('Payment terms (days)'), {
      target: { value: '99999999999' },
    });
    await waitFor(() =>
      expect(screen.getByLabelText('Document preview').textContent).toContain('Net 99999999999'),
    );
  });
});

describe('voiding', () => {
  const sent = {
    ...invoiceRow,
    status: 'issued',
    number_text: 'AR-2040',
    issue_date: '2026-11-20',
    due_date: '2026-12-20',
  };

  it('says how long the reason must be and waits for it, each void with its own box', async () => {
    const payment = {
      id: 'p1',
      invoice_id: DOC,
      method: 'cheque',
      reference: '000451',
      received_on: '2026-11-30',
      amount_cents: 500,
      note: null,
      recorded_at: '2026-11-30T18:00:00Z',
      voided_at: null,
      void_reason: null,
    };
    await open(InvoicePage, {
      row: { ...sent, paid_cents: 500 },
      calls: { payments: () => ({ body: [payment] }) },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Void' }));
    const dialog = await screen.findByRole('dialog', { name: 'Void cheque 000451?' });
    const confirm = within(dialog).getByRole('button', {
      name: 'Void payment',
    }) as HTMLButtonElement;
    expect(dialog.textContent).toContain(
      'Say why, in 3 to 500 characters. It is kept with the record.',
    );
    const reason = within(dialog).getByLabelText('Reason');
    fireEvent.input(reason, { target: { value: ' NS ' } });
    expect(confirm.disabled).toBe(true);
    fireEvent.input(reason, { target: { value: 'NSF' } });
    expect(confirm.disabled).toBe(false);
  });

  it('shows a refused void inside its dialog, and a void invoice owes nothing', async () => {
    await open(InvoicePage, {
      row: sent,
      calls: {
        'rpc/billing_invoice_action': () => ({
          status: 400,
          body: { code: '22023', message: 'This invoice has payments: void them first.' },
        }),
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Void invoice' }));
    const dialog = await screen.findByRole('dialog', { name: 'Void invoice AR-2040?' });
    fireEvent.input(within(dialog).getByLabelText('Reason'), {
      target: { value: 'Wrong customer' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Void invoice' }));
    expect((await within(dialog).findByRole('alert')).textContent).toContain(
      'This invoice has payments: void them first.',
    );
    cleanup();

    await open(InvoicePage, {
      row: {
        ...sent,
        status: 'void',
        void_reason: 'Wrong customer',
        voided_at: '2026-11-22T01:30:00Z',
      },
    });
    const panel = document.querySelector('.bill-panel')!;
    expect(panel.textContent).toContain('nothing owing');
    expect(panel.textContent).not.toContain('balance owing');
    // Voided at 5:30 pm in BC on the 21st: the company's day, not the UTC one.
    expect(panel.textContent).toContain('voided Sat, Nov 21');
  });
});
