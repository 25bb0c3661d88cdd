import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasUnsavedMark } from '../core/shell/guard';
import type { PageProps } from '../core/shell/pages';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import EstimatePage from './EstimatePage';
import InvoicePage from './InvoicePage';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const CUSTOMER = 'a4000000-0000-4000-8000-000000000001';
const DOC = 'e8000000-0000-4000-8000-000000000001';

const wording = {
  intro: '',
  included: [],
  excluded: [],
  terms: ['Payment due within [days] days.'],
  closing: '',
  milestones: [],
};

const common = {
  id: DOC,
  tenant_id: COMPANY,
  document_template_id: null,
  document_config: null,
  document_content: wording,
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
  updated_at: '2026-12-01T10:00:00Z',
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

const pages = [
  {
    name: 'estimate',
    Page: EstimatePage,
    table: 'estimates',
    row: {
      ...common,
      kind: 'estimate',
      title: 'Framing package',
      valid_until: null,
      sent_at: null,
      decided_at: null,
    },
    send: 'Send',
    field: 'Title',
    // An estimate fills in the terms its invoices will have: here the company's default.
    shownTerm: 'Payment due within 30 days.',
  },
  {
    name: 'invoice',
    Page: InvoicePage,
    table: 'invoices',
    row: {
      ...common,
      customer_ref: null,
      issue_date: null,
      terms_days: 30,
      due_date: null,
      paid_cents: 0,
      bill_to: null,
      void_reason: null,
      voided_at: null,
    },
    send: 'Send invoice',
    field: 'Customer PO / reference',
    // An invoice fills in its payment terms.
    shownTerm: 'Payment due within 30 days.',
  },
] as const;

type Case = (typeof pages)[number];

async function open(page: Case) {
  let content: unknown = wording;
  const { client, requests } = await signedInClient((request: SentRequest): FakeAnswer => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    if (table === page.table) return { body: [{ ...page.row, document_content: content }] };
    if (table === 'estimate_lines' || table === 'invoice_lines') return { body: [line] };
    if (table === 'projects')
      return { body: [{ id: PROJECT, name: 'Harbourview', status: 'active' }] };
    if (table === 'customers') return { body: [{ id: CUSTOMER, name: 'Dana Client' }] };
    if (table === 'rpc/billing_save_estimate' || table === 'rpc/billing_save_invoice') {
      return { body: { updated_at: '2026-12-01T10:05:00Z' } };
    }
    if (table === 'rpc/document_save_content') {
      content = (request.body as { p_content: unknown }).p_content;
      return { body: null };
    }
    return { body: table.startsWith('rpc/') ? null : [] };
  });
  const notify = vi.fn();
  const props = {
    client,
    companyId: COMPANY,
    company: COMPANY,
    tenantName: 'Sample Builders',
    id: DOC,
    go: vi.fn(),
    notify,
  } as unknown as PageProps;
  render(<page.Page {...props} />);
  await screen.findByRole('heading', { name: 'Document wording' });
  return { requests, notify };
}

const preview = () => screen.getByLabelText('Document preview');
const termsBox = () => screen.getByLabelText('Terms (one item per line)') as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe.each(pages)('the wording of a draft $name', (page) => {
  it('holds back sending while edited, shows the edits in the preview, and frees it once saved', async () => {
    const { requests } = await open(page);
    await waitFor(() => expect(button(page.send).disabled).toBe(false));
    expect(preview().textContent).toContain(page.shownTerm);
    expect(hasUnsavedMark()).toBe(false);

    fireEvent.input(termsBox(), {
      target: { value: 'Payment due within [days] days.\nNo holdback.' },
    });

    await waitFor(() => {
      expect(button(page.send).disabled).toBe(true);
      expect(hasUnsavedMark()).toBe(true);
    });
    expect(preview().textContent).toContain('No holdback.');
    // The lines are untouched, so the document's own save has nothing to do.
    expect(button('Saved').disabled).toBe(true);

    fireEvent.click(button('Save wording'));
    await waitFor(() => {
      expect(button(page.send).disabled).toBe(false);
      expect(hasUnsavedMark()).toBe(false);
    });
    expect(preview().textContent).toContain('No holdback.');
    expect(termsBox().value).toBe('Payment due within [days] days.\nNo holdback.');
    // Only the wording was written (the contract is read by a call too).
    const written = writes(requests)
      .map(([, table]) => table)
      .filter((table) => table !== 'rpc/billing_contract');
    expect(written).toEqual(['rpc/document_save_content']);
  });

  it('drops unsaved edits from the preview when they are undone by hand', async () => {
    await open(page);
    fireEvent.input(termsBox(), { target: { value: 'Cash only.' } });
    await waitFor(() => expect(preview().textContent).toContain('Cash only.'));
    fireEvent.input(termsBox(), { target: { value: 'Payment due within [days] days.' } });
    await waitFor(() => expect(button(page.send).disabled).toBe(false));
    expect(preview().textContent).not.toContain('Cash only.');
    expect(preview().textContent).toContain(page.shownTerm);
  });

  it('keeps unsaved lines and prices when the wording is saved and the page read again', async () => {
    const { requests } = await open(page);
    fireEvent.input(screen.getByLabelText('Line 1 unit price'), { target: { value: '250.00' } });
    fireEvent.input(termsBox(), { target: { value: 'Cash only.' } });
    fireEvent.click(button('Save wording'));
    await waitFor(() =>
      expect(writes(requests).filter(([, table]) => table === 'rpc/billing_contract')).toHaveLength(
        2,
      ),
    );
    await act(() => new Promise((resolve) => setTimeout(resolve, 150)));
    expect((screen.getByLabelText('Line 1 unit price') as HTMLInputElement).value).toBe('250.00');
    expect(button('Save').disabled).toBe(false);
    expect(hasUnsavedMark()).toBe(true);
  });

  it('keeps unsaved wording when the rest of the draft is saved and read again', async () => {
    const { requests } = await open(page);
    fireEvent.input(termsBox(), { target: { value: 'Cash only.' } });
    fireEvent.input(screen.getByLabelText(page.field), { target: { value: 'Changed' } });
    fireEvent.click(await screen.findByRole('button', { name: 'Save' }));
    await waitFor(() =>
      expect(writes(requests).filter(([, table]) => table === 'rpc/billing_contract')).toHaveLength(
        2,
      ),
    );
    await waitFor(() => expect(button('Saved').disabled).toBe(true));
    // The reloaded page's effects run after the next frame (at most 100 ms here).
    await act(() => new Promise((resolve) => setTimeout(resolve, 150)));
    expect(termsBox().value).toBe('Cash only.');
    expect(button(page.send).disabled).toBe(true);
    expect(preview().textContent).toContain('Cash only.');
  });
});
