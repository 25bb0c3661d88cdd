import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import { HISTORICAL_NOTE, IssuedHistory, NO_REVISIONS } from './IssuedHistory';
import { revisionDocument } from './issuedRevision';
import { sentInvoice } from './testing/samples';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const INVOICE = 'a8000000-0000-4000-8000-000000000001';

const snapshot = {
  ...(sentInvoice().snapshot as object),
  document: {
    kind: 'invoice',
    number_text: 'INV-1001',
    issue_date: null,
    sent_at: '2026-10-31T17:00:00Z',
    gst_rate_bp: 500,
    pst_rate_bp: 700,
    subtotal_cents: 100_000,
    gst_cents: 5000,
    pst_cents: 0,
    total_cents: 105_000,
    paid_cents: 40_000,
  },
};

async function open(answer: (request: SentRequest) => { status?: number; body?: unknown }) {
  const { client, requests } = await signedInClient(answer);
  render(
    <IssuedHistory
      client={client}
      companyId={COMPANY}
      family="invoice"
      documentId={INVOICE}
      companyName="Cedar Ridge"
    />,
  );
  return requests;
}

describe('issued history', () => {
  it('lists the revisions and draws a chosen one from its snapshot alone', async () => {
    const requests = await open(() => ({
      body: [
        // Sent at 6 pm in BC, when it is already the next day in UTC.
        { revision: 2, snapshot, created_at: '2026-11-03T02:00:00Z' },
        { revision: 1, snapshot, created_at: '2026-10-31T17:00:00Z' },
      ],
    }));
    const menu = (await screen.findByLabelText('Previous revision')) as HTMLSelectElement;
    expect(Array.from(menu.options).map((option) => option.text)).toEqual([
      'Current document',
      'Revision 2 — Mon, Nov 2',
      'Revision 1 — Sat, Oct 31',
    ]);
    expect(requests[0]!.path).toBe(
      `/rest/v1/document_issued_revisions?select=revision,snapshot,created_at&tenant_id=eq.${COMPANY}` +
        `&invoice_id=eq.${INVOICE}&order=revision.desc&limit=30`,
    );
    await userEvent.selectOptions(menu, '1');
    expect(screen.getByText(HISTORICAL_NOTE)).toBeTruthy();
    const article = screen.getByRole('article', { name: 'Invoice document' });
    expect(article.querySelector('.doc-dates')?.textContent).toBe('Date: Oct 31, 2026');
    expect(article.querySelector('.grand')?.textContent).toBe('GRAND TOTAL$1,050.00');
    expect(article.querySelector('.bal-box')?.textContent).toBe('Balance Due$650.00');
  });

  it('names the company when the copy’s business name was left empty', async () => {
    const company = (sentInvoice().snapshot as { company: object }).company;
    const unnamed = {
      ...snapshot,
      company: { ...company, business_name: null },
      logo: null,
    };
    await open(() => ({
      body: [{ revision: 1, snapshot: unnamed, created_at: '2026-10-31T17:00:00Z' }],
    }));
    await userEvent.selectOptions(await screen.findByLabelText('Previous revision'), '1');
    const article = screen.getByRole('article', { name: 'Invoice document' });
    expect(article.querySelector('.logo-fallback')?.textContent).toBe('CEDAR RIDGE');
  });

  it('says when an older document has no revisions, and shows a failed read', async () => {
    await open(() => ({ body: [] }));
    expect(await screen.findByText(NO_REVISIONS)).toBeTruthy();
    cleanup();
    await open(() => ({ status: 503, body: { message: 'The backend is not reachable.' } }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).not.toBe(''));
  });
});

describe('a revision’s document', () => {
  it('takes the change order heading from the snapshot and the date from its creation at last', () => {
    const revision = {
      revision: 1,
      created_at: '2026-09-01T10:00:00Z',
      snapshot: { ...snapshot, document: { kind: 'change_order', number_text: 'CO-7' } },
    };
    const document = revisionDocument(revision, 'estimate');
    expect(document).toMatchObject({
      heading: 'Change order',
      numberText: 'CO-7',
      draft: false,
      facts: [{ label: 'Date', value: '2026-09-01', isDate: true }],
      paidCents: null,
    });
    expect(revisionDocument({ ...revision, snapshot: null }, 'estimate')).toBeNull();
  });
});
