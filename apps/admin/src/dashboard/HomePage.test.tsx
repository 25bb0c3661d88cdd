import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PageProps } from '../core/shell/pages';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient } from '../projects/testing/signedInClient';
import HomePage from './HomePage';

const COMPANY = 'a1000000-0000-4000-8000-000000000000';

const home = {
  modules: { time_hours: true, crm: true, billing: true, field_safety: true },
  projects: { active: 6, missing_site: 0 },
  people: { members_active: 15, crew_unassigned: 1, invites_open: 2 },
  field: { reviews_pending: 1, photos_late: 2, flha_missing_today: 1 },
  crm: { leads_open: 25, follow_ups_due: 9, bids_due_soon: 1, won_no_project: 0 },
  billing: { overdue_count: 2, overdue_cents: 2_568_597, unpaid_cents: 7_036_158 },
};
const hours = { unapproved_count: 73, unapproved_hours: 595, to_export_count: 148 };
const field = {
  safety: { incidents_unreviewed: 1, orientation_published: true, orientation_missing: 4 },
  time: {
    punch_problems: 10,
    site_unverified: 5,
    period_start: '2026-12-06',
    period_end: '2026-12-19',
  },
};

interface Backend {
  /** Answers of the home functions, or a status to fail with. */
  home: unknown;
  inbox: 'fails' | number;
}

function answer(backend: Backend, request: SentRequest) {
  const path = request.path.split('?')[0]!.replace('/rest/v1/', '');
  switch (path) {
    case 'rpc/admin_home':
      return typeof backend.home === 'number'
        ? {
            status: backend.home,
            body: { code: 'PGRST000', message: 'The database is not answering.' },
          }
        : { body: backend.home };
    case 'rpc/admin_home_hours':
      return { body: hours };
    case 'rpc/admin_home_field':
      return { body: field };
    case 'rpc/crm_permit_inbox':
      return backend.inbox === 'fails'
        ? { status: 404, body: { code: 'PGRST202', message: 'no such function' } }
        : { body: { total: backend.inbox, items: [] } };
    case 'field_records':
      return { headers: { 'content-range': '*/5' } };
    case 'rpc/hours_period_summary':
      return { body: { period_start: '2026-12-06', period_end: '2026-12-19', people: [] } };
    default:
      return { body: [] };
  }
}

async function open(backend: Backend) {
  const { client, requests } = await signedInClient((request) => answer(backend, request));
  const go = vi.fn();
  const props = { client, companyId: COMPANY, go } as unknown as PageProps;
  render(<HomePage {...props} />);
  return { requests, go };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const cardOf = (label: string) => screen.getAllByText(label)[0]!.closest('button')!;

describe('the home page', () => {
  it('stands grey boxes in for the panels, then shows the figures with their links', async () => {
    const { go } = await open({ home, inbox: 7 });
    expect(screen.getByText('Loading…')).toBeTruthy();
    await screen.findByText(/^Updated /);
    expect(within(cardOf('Active people')).getByText('15')).toBeTruthy();
    expect(screen.getByText('1 FLHA missing')).toBeTruthy();
    expect(
      screen.getByRole('group', {
        name: /^Unpaid invoices: \$44,675\.61 not yet due and \$25,685\.97 overdue$/,
      }),
    ).toBeTruthy();
    expect(screen.getByText('1 incident waiting for review')).toBeTruthy();
    expect(screen.getByText('New hot leads')).toBeTruthy();
    fireEvent.click(cardOf('Overdue invoices'));
    expect(go).toHaveBeenCalledWith({ page: 'invoices' });
    fireEvent.click(screen.getByRole('button', { name: 'Review incident' }));
    expect(go).toHaveBeenLastCalledWith({ page: 'records', view: 'incidents' });
  });

  it("sends the three home functions first, with the start of the company's day", async () => {
    const { requests } = await open({ home, inbox: 0 });
    await screen.findByText(/^Updated /);
    const calls = requests.filter((r) => r.path.startsWith('/rest/v1/rpc/'));
    const firstThree = calls.slice(0, 3).map((r) => r.path.replace('/rest/v1/rpc/', ''));
    expect(firstThree).toEqual(['admin_home', 'admin_home_hours', 'admin_home_field']);
    expect(calls[0]!.body).toMatchObject({
      p_tenant_id: COMPANY,
      p_day_start: expect.stringMatching(/Z$/),
    });
  });

  it('hides only the hot-leads card while the permit inbox fails', async () => {
    await open({ home, inbox: 'fails' });
    await screen.findByText(/^Updated /);
    expect(screen.queryByText('New hot leads')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getAllByText('Lead follow-ups due').length).toBeGreaterThan(0);
  });

  it('keeps the last good numbers when a refresh fails, and says since when', async () => {
    const backend: Backend = { home, inbox: 0 };
    await open(backend);
    const updated = (await screen.findByText(/^Updated /)).textContent!.replace('Updated ', '');
    backend.home = 503;
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not refresh: The database is not answering.');
    expect(alert.textContent).toContain(`Showing the numbers from ${updated}.`);
    expect(within(cardOf('Active people')).getByText('15')).toBeTruthy();
    backend.home = home;
    fireEvent.click(
      within(alert.closest('.gx-status')!).getByRole('button', { name: 'Try again' }),
    );
    await waitFor(() => expect(screen.queryByText(/Could not refresh/)).toBeNull());
  });

  it('says "Not loaded" when the first load fails', async () => {
    await open({ home: 500, inbox: 0 });
    await screen.findByText('Not loaded');
    expect(screen.getByRole('alert').textContent).not.toContain('Showing the numbers');
  });

  it('tells a company with every module off what is off', async () => {
    const off = {
      ...home,
      modules: { time_hours: false, crm: false, billing: false, field_safety: false },
      people: { members_active: 15, crew_unassigned: 0, invites_open: 0 },
      field: null,
      crm: null,
      billing: null,
    };
    const { client } = await signedInClient((request) => {
      const path = request.path.split('?')[0]!.replace('/rest/v1/', '');
      if (path === 'rpc/admin_home') return { body: off };
      if (path === 'rpc/admin_home_hours') return { body: null };
      if (path === 'rpc/admin_home_field') return { body: { safety: null, time: null } };
      return { body: [] };
    });
    render(<HomePage {...({ client, companyId: COMPANY, go: vi.fn() } as unknown as PageProps)} />);
    await screen.findByText('Nothing needs you right now.');
    expect(
      screen.getByText('Field Safety off · Time & Hours off · CRM off · Billing off'),
    ).toBeTruthy();
    expect(
      screen.getByText('Billing is off for this company. Its invoices are hidden, not deleted.'),
    ).toBeTruthy();
  });
});
