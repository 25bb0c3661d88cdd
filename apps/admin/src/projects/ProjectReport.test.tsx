import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { ProjectReport } from './ProjectReport';
import { readSummary } from './projectSummary';
import { HIDE_COST_KEY } from './reportChoice';
import { signedInClient } from './testing/signedInClient';

afterEach(() => {
  cleanup();
  localStorage.removeItem(HIDE_COST_KEY);
});

const project = {
  id: 'a3000000-0000-4000-8000-000000000001',
  tenant_id: 'a1000000-0000-4000-8000-000000000000',
  name: 'Harbourview Duplex',
  status: 'active',
  created_at: '2026-01-01T00:00:00Z',
  customer_id: null,
  start_date: null,
  end_date: null,
  notes: null,
  color: null,
  permit_number: null,
  on_hold: false,
};

const summary = readSummary(
  {
    as_of: '2026-06-01',
    labour: { total_cents: 123_456, burden_cents: 0, missing_rate: [], workers: [] },
    revenue: { before_tax_cents: 500_000, received_cents: 525_000 },
  },
  '2026-06-01',
);

async function openReport() {
  const { client } = await signedInClient(() => ({ body: [] }));
  render(
    <ProjectReport
      client={client}
      companyId={project.tenant_id}
      project={project}
      customerName=""
      siteAddress=""
      summary={summary}
      notify={() => undefined}
      onClose={() => undefined}
    />,
  );
  return screen.getByLabelText('Hide cost and profit (for the customer or GC)') as HTMLInputElement;
}

describe('the project report', () => {
  it('remembers on this PC that cost and profit are hidden', async () => {
    const user = userEvent.setup();
    const hide = await openReport();
    expect(hide.checked).toBe(false);
    expect(screen.getAllByText('$1,234.56').length).toBeGreaterThan(0);
    await user.click(hide);
    cleanup();

    const again = await openReport();
    expect(again.checked).toBe(true);
    await waitFor(() => expect(screen.queryByText('$1,234.56')).toBeNull());
    expect(screen.getAllByText('$5,000.00').length).toBeGreaterThan(0);
  });
});
