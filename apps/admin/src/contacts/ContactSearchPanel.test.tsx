import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FakeAnswer, SentRequest } from '../core/testing/fakeFetch';
import type { PanelLead } from '../core/shell/leadPanels';
import { signedInClient } from '../projects/testing/signedInClient';
import ContactSearchPanel, { POLL_LIMIT_MS, POLL_MS } from './ContactSearchPanel';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const LEAD: PanelLead = {
  id: 'e6000000-0000-4000-8000-000000000001',
  name: '12 Fake Lane',
  status: 'new',
  customer_id: null,
  site_address: null,
  address_parts: null,
  contact_name: null,
  contact_email: null,
  contact_phone: null,
  permit_snapshot: { builder_business: 'North Shore Framing Ltd' },
  first_contact_at: null,
  project_id: null,
};

const EMAIL = {
  id: 'c0000000-0000-4000-8000-000000000001',
  channel: 'email',
  value: 'info@northshoreframing.example.test',
  confidence: 'high',
  source: 'website',
  evidence_url: 'http://northshoreframing.example.test/contact-us',
  consent_basis_ok: true,
  no_solicit_text: false,
  domain_ok: true,
  on_lead: false,
};

const found = (patch: Record<string, unknown> = {}) => ({
  state: 'found',
  builder_name: 'North Shore Framing Ltd',
  auto_filled: false,
  contact_source: null,
  builder: {
    display_name: 'North Shore Framing Ltd',
    place_id: null,
    website: 'http://northshoreframing.example.test/',
    legal_status: 'active',
  },
  contacts: [EMAIL],
  ...patch,
});

const USAGE = { used: 3, cap: 50, resets_on: '2027-01-01', auto_enrich: true };
const rpcOf = (request: SentRequest) => request.path.replace('/rest/v1/rpc/', '');

async function openPanel(
  answer: (request: SentRequest) => FakeAnswer | undefined,
  { formChanged = false } = {},
) {
  const { client, requests } = await signedInClient(
    (request) =>
      answer(request) ??
      (rpcOf(request) === 'crm_enrichment_usage' ? { body: USAGE } : { body: {} }),
  );
  const notify = vi.fn();
  const onLeadChanged = vi.fn();
  render(
    <ContactSearchPanel
      client={client}
      companyId={COMPANY}
      lead={LEAD}
      customer={null}
      myRole="office"
      notify={notify}
      formChanged={formChanged}
      reloads={0}
      onLeadChanged={onLeadChanged}
    />,
  );
  const reads = () => requests.filter((r) => rpcOf(r) === 'crm_lead_enrichment').length;
  return { requests, notify, onLeadChanged, reads };
}

describe('the contact search panel', () => {
  it('asks again every 15 seconds while searching, and stops after 5 minutes still searching', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const { reads } = await openPanel((request) =>
      rpcOf(request) === 'crm_lead_enrichment'
        ? { body: found({ state: 'queued', builder: null, contacts: [] }) }
        : undefined,
    );
    await waitFor(() =>
      expect(screen.getByRole('status').textContent).toBe('Searching for contact…'),
    );
    expect(reads()).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(POLL_MS);
    });
    await waitFor(() => expect(reads()).toBe(2));
    // Each answer sets the next timer, so time moves one poll at a time.
    const poll = async () => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(POLL_MS);
      });
      await act(async () => {
        for (let i = 0; i < 20; i++) await Promise.resolve();
      });
    };
    for (let i = 0; i < POLL_LIMIT_MS / POLL_MS + 2; i++) await poll();
    const atLimit = reads();
    // One read at first, then one every 15 seconds for 5 minutes.
    expect(atLimit).toBeGreaterThanOrEqual(POLL_LIMIT_MS / POLL_MS);
    expect(atLimit).toBeLessThanOrEqual(POLL_LIMIT_MS / POLL_MS + 1);
    for (let i = 0; i < 10; i++) await poll();
    expect(reads()).toBe(atLimit);
    expect(screen.getByRole('status').textContent).toBe('Searching for contact…');
    expect(screen.queryByRole('button', { name: 'Find contact' })).toBeNull();
  });

  it('keeps “Use” for later while the lead form has unsaved edits', async () => {
    await openPanel(
      (request) => (rpcOf(request) === 'crm_lead_enrichment' ? { body: found() } : undefined),
      { formChanged: true },
    );
    const use = await screen.findByRole('button', { name: 'Use' });
    expect(use).toHaveProperty('disabled', true);
    expect(use.getAttribute('title')).toBe('Save the lead first');
  });

  it('puts an e-mail on the lead and says whether it may be e-mailed', async () => {
    for (const recorded of [true, false]) {
      const { requests, notify, onLeadChanged } = await openPanel((request) => {
        if (rpcOf(request) === 'crm_lead_enrichment') return { body: found() };
        if (rpcOf(request) === 'crm_apply_enriched_contact')
          return { body: { consent_recorded: recorded } };
        return undefined;
      });
      fireEvent.click(await screen.findByRole('button', { name: 'Use' }));
      await waitFor(() => expect(onLeadChanged).toHaveBeenCalled());
      expect(requests.find((r) => rpcOf(r) === 'crm_apply_enriched_contact')?.body).toEqual({
        p_tenant_id: COMPANY,
        p_lead_id: LEAD.id,
        p_contact_id: EMAIL.id,
      });
      expect(notify).toHaveBeenCalledWith(
        recorded
          ? 'info@northshoreframing.example.test is on the lead. Published on their own website: you may email it.'
          : 'info@northshoreframing.example.test is on the lead. Record consent before emailing.',
      );
      cleanup();
    }
  });

  it('asks for the business name when the lead has none to search, and searches the typed name', async () => {
    const { requests } = await openPanel((request) => {
      if (rpcOf(request) === 'crm_lead_enrichment')
        return { body: found({ state: null, builder: null, contacts: [], builder_name: null }) };
      if (rpcOf(request) === 'crm_enrich_lead') {
        const body = request.body as { p_builder_name: string | null };
        return body.p_builder_name === null
          ? {
              status: 400,
              body: {
                code: '22023',
                message: 'Type the builder\u2019s business name: this lead names no builder.',
              },
            }
          : { body: { state: 'queued' } };
      }
      return undefined;
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Find contact' }));
    const box = await screen.findByLabelText('Builder’s business name');
    expect(screen.getByText('Type the builder’s business name first.')).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(box));
    const submit = () =>
      screen.getAllByRole('button', { name: 'Find contact' }).find((b) => b.closest('form'))!;
    fireEvent.input(box, { target: { value: ' Q ' } });
    expect(submit()).toHaveProperty('disabled', true);
    fireEvent.input(box, { target: { value: '  Acme Test Framing Ltd ' } });
    fireEvent.click(submit());
    await waitFor(() =>
      expect(
        requests
          .filter((r) => rpcOf(r) === 'crm_enrich_lead')
          .map((r) => (r.body as Record<string, unknown>).p_builder_name),
      ).toEqual([null, 'Acme Test Framing Ltd']),
    );
  });

  it('shows the live phone of the map place only when the search found no phone, and nothing when it fails', async () => {
    for (const phoneAnswer of [
      { body: { phone: '(604) 555-0142' } },
      { status: 502, body: { message: 'down' } },
    ]) {
      const { requests } = await openPanel((request) => {
        if (rpcOf(request) === 'crm_lead_enrichment')
          return {
            body: found({
              builder: { ...found().builder, place_id: 'ChIJ7314eee0c494b97acc03dbe' },
            }),
          };
        if (request.path.includes('/functions/v1/google-phone')) return phoneAnswer;
        return undefined;
      });
      await screen.findByText('info@northshoreframing.example.test');
      await waitFor(() => expect(requests.some((r) => r.path.includes('google-phone'))).toBe(true));
      if (phoneAnswer.status === undefined) {
        await screen.findByText('(604) 555-0142');
        expect(screen.getByText('Google Maps')).toBeTruthy();
        expect(screen.getByText('Shown live from Google, not saved by us.')).toBeTruthy();
      } else {
        await waitFor(() =>
          expect(screen.queryByText('Asking Google for a phone number…')).toBeNull(),
        );
        expect(screen.queryByText('Google Maps')).toBeNull();
      }
      cleanup();
    }
    // With a phone found, Google is not asked.
    const { requests } = await openPanel((request) =>
      rpcOf(request) === 'crm_lead_enrichment'
        ? {
            body: found({
              builder: { ...found().builder, place_id: 'ChIJ7314eee0c494b97acc03dbe' },
              contacts: [EMAIL, { ...EMAIL, id: 'c2', channel: 'phone', value: '+16045550142' }],
            }),
          }
        : undefined,
    );
    await screen.findByText('604-555-0142');
    expect(requests.some((r) => r.path.includes('google-phone'))).toBe(false);
  });
});
