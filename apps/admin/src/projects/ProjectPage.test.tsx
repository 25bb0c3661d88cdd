import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import type { ComponentChildren } from 'preact';
import { companyCalendar, CompanyCalendarProvider } from '../core/companyCalendar';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Role } from '../core/companies';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import { ProjectPage } from './ProjectPage';
import { signedInClient } from './testing/signedInClient';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';

const project = {
  id: PROJECT,
  tenant_id: COMPANY,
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

function backend(summary: FakeAnswer, projects: unknown[] = [project]) {
  return (request: SentRequest): FakeAnswer => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    if (table === 'rpc/project_summary') return summary;
    if (table === 'projects') return { body: projects };
    if (table === 'memberships') return { body: [{ id: 'm1', role: 'worker' }] };
    if (table === 'profiles') return { body: [{ member_id: 'm1', display_name: 'Wes Worker' }] };
    if (table === 'project_assignments') return { body: [{ member_id: 'm1' }] };
    return { body: [] };
  };
}

// The company's day is 1 June 2026, whatever this PC's clock says.
const calendar = companyCalendar('America/Vancouver', Date.UTC(2026, 5, 1, 20) - Date.now());
const OnTheCompanyCalendar = ({ children }: { children: ComponentChildren }) => (
  <CompanyCalendarProvider value={calendar}>{children}</CompanyCalendarProvider>
);

async function open(summary: FakeAnswer, role: Role = 'owner', projects?: unknown[]) {
  const { client } = await signedInClient(backend(summary, projects));
  const go = vi.fn();
  render(
    <ProjectPage
      id={PROJECT}
      client={client}
      companyId={COMPANY}
      go={go}
      notify={vi.fn()}
      fieldOn
      crmOn={false}
      myRole={role}
    />,
    { wrapper: OnTheCompanyCalendar },
  );
  return { go };
}

describe('the project page', () => {
  it('keeps the crew tab and shows the error when the summary fails, without cards', async () => {
    await open({ status: 503, body: { message: 'The backend is not reachable.' } });
    await screen.findByRole('heading', { level: 1, name: 'Harbourview Duplex' });
    await screen.findByText('The backend is not reachable.');
    const tabs = screen.getByRole('tablist', { name: 'Project sections' });
    expect(
      within(tabs)
        .getAllByRole('tab')
        .map((tab) => tab.textContent),
    ).toEqual(['Crew (1)']);
    expect(document.querySelector('.pj-kpi')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Report (PDF)' })).toBeNull();
    expect(screen.getByText('Wes Worker')).toBeTruthy();
  });

  it('says a project of another company is not found, with the way back', async () => {
    const { go } = await open({ body: {} }, 'owner', []);
    await screen.findByText('Project not found in this company.');
    screen.getByRole('button', { name: '← Back to projects' }).click();
    expect(go).toHaveBeenCalledWith({ page: 'projects' });
  });

  it('offers no invoice without the invoices section, and warns about missing rates', async () => {
    await open({
      body: {
        as_of: '2026-03-01',
        hours: { total: 8, approved: 8, workers: [] },
        labour: {
          total_cents: 0,
          burden_cents: 0,
          missing_rate: [{}, {}],
          no_burden_hours: 2.5,
          workers: [],
        },
      },
    });
    await screen.findByText(
      '2 workers have no pay rate on some days worked. Their cost counts as $0.00, so labour cost and profit are incomplete.',
    );
    screen.getByText(
      '2.5 h were worked before the first Labour burden % start date, so no burden is added to them.',
    );
    expect(screen.queryByRole('button', { name: 'New invoice' })).toBeNull();
    expect(screen.queryByRole('tab', { name: 'Invoices' })).toBeNull();
    screen.getByRole('button', { name: 'Report (PDF)' });
  });

  it('shows its dates as day labels, with the year when it is not this year', async () => {
    await open({ body: { as_of: '2026-06-01' } }, 'owner', [
      { ...project, start_date: '2025-12-03', end_date: '2026-03-02' },
    ]);
    await screen.findByText('Dates: Wed, Dec 3, 2025 – Mon, Mar 2');
  });

  it('opens the new-expense form for one press of "Add expense", not on every later visit', async () => {
    const user = userEvent.setup();
    await open({
      body: {
        as_of: '2026-06-01',
        hours: { total: 0, workers: [] },
        expenses: { total_cents: 0, count: 0 },
      },
    });
    await user.click(await screen.findByRole('button', { name: 'Add expense' }));
    await screen.findByRole('heading', { name: 'New expense' });
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    await user.click(screen.getByRole('tab', { name: 'Hours' }));
    await user.click(screen.getByRole('tab', { name: 'Expenses' }));
    await screen.findByText('No expenses on this project yet.');
    await waitFor(() => expect(screen.queryByRole('heading', { name: 'New expense' })).toBeNull());
  });
});
