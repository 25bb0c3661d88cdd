import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import { JobsiteCheckPanel } from './JobsiteCheckPanel';
import { JobsiteTab, sortTags, type SiteTag } from './JobsiteTab';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const SITE = 'a4000000-0000-4000-8000-000000000001';

let checkMode = 'gps';

const tag = (id: string, status: SiteTag['status'], created_at: string): SiteTag => ({
  id,
  label: `Tag ${id}`,
  status,
  tag_uid: '04a1b2',
  last_used_at: null,
  retired_at: status === 'retired' ? '2026-02-01T10:00:00Z' : null,
  created_at,
});

function answer(request: SentRequest) {
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (request.method === 'PATCH') return { body: [{ id: SITE }] };
  // Counted by the database: more than a read of rows would ever bring back.
  if (table === 'rpc/site_tag_clock_in_taps') return { body: { t1: 5001 } };
  if (request.method !== 'GET') return { status: 204 };
  if (table === 'site_check_settings')
    return { body: [{ mode: checkMode, enforcement: 'flag', default_radius_m: 150 }] };
  if (table === 'project_sites')
    return {
      body: [
        { id: SITE, site_address: '1 Main St\nSurrey BC', lat: null, lng: null, radius_m: null },
      ],
    };
  if (table === 'site_tags') return { body: [tag('t1', 'active', '2026-01-01T00:00:00Z')] };
  return { body: [] };
}

/** The changes sent, without the count of taps (a database function that only reads). */
const changes = (requests: SentRequest[]) =>
  writes(requests).filter(([, table]) => table !== 'rpc/site_tag_clock_in_taps');

async function renderTab() {
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  render(
    <JobsiteTab
      client={client}
      companyId={COMPANY}
      projectId={PROJECT}
      myRole="office"
      notify={notify}
      milestones={[]}
      startNewSignal={0}
      onChanged={() => undefined}
    />,
  );
  await screen.findByText('Tag t1');
  return { requests, notify };
}

describe('the jobsite check tab', () => {
  it('saves a pasted map link as the pin point with the site radius, and Undo writes back the old values', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderTab();
    screen.getByText(/No location set: clock-ins here are flagged/);
    const location = screen.getByLabelText('Location (latitude, longitude)');
    await user.type(location, '91, 10');
    screen.getByText('Location: paste coordinates like 49.1044, -122.8011 or a Google Maps link.');
    expect(location.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByRole('button', { name: 'Save location' })).toHaveProperty('disabled', true);
    await user.clear(location);
    await user.type(
      location,
      'https://maps.example/place/@49.1,-122.8,17z/data=!3d49.1044!4d-122.8011',
    );
    await user.type(screen.getByLabelText('Radius for this site (metres)'), '49');
    screen.getByText(
      'Radius: a whole number from 50 to 1000 metres, or empty for the company default.',
    );
    await user.type(screen.getByLabelText('Radius for this site (metres)'), '0');
    await user.click(screen.getByRole('button', { name: 'Save location' }));
    await waitFor(() => expect(notify).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls[0]![0]).toBe('Site location saved.');
    await notify.mock.calls[0]![1]();
    expect(changes(requests)).toEqual([
      ['PATCH', 'project_sites', { lat: 49.1044, lng: -122.8011, radius_m: 490 }],
      ['PATCH', 'project_sites', { lat: null, lng: null, radius_m: null }],
    ]);
    expect(requests.find((r) => r.method === 'PATCH')!.path).toContain(
      `id=eq.${SITE}&tenant_id=eq.${COMPANY}`,
    );
  });

  it('renames with Enter, cancels with Escape, and retires after the question', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderTab();
    const row = screen.getByText('Tag t1').closest('tr')!;
    expect(within(row).getByText('04:a1:b2')).toBeTruthy();
    expect(within(row).getByText('5001')).toBeTruthy();

    await user.click(within(row).getByRole('button', { name: 'Rename' }));
    await user.keyboard('{Escape}');
    expect(screen.queryByLabelText('Tag name')).toBeNull();

    await user.click(within(row).getByRole('button', { name: 'Rename' }));
    const box = screen.getByLabelText('Tag name');
    await user.clear(box);
    await user.keyboard('{Enter}');
    screen.getByText('Give the tag a name, e.g. "Gate" or "Site trailer".');
    await user.type(box, ' Gate {Enter}');
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Tag renamed.', expect.any(Function)));

    await user.click(screen.getByRole('button', { name: 'Retire' }));
    const dialog = screen.getByRole('dialog', { name: 'Retire tag "Tag t1"?' });
    await user.click(within(dialog).getByRole('button', { name: 'Retire tag' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith('Tag "Tag t1" retired. It no longer works for clock-in.'),
    );
    expect(changes(requests)).toEqual([
      ['POST', 'rpc/site_tag_rename', { p_tenant_id: COMPANY, p_tag_id: 't1', p_label: 'Gate' }],
      ['POST', 'rpc/site_tag_retire', { p_tenant_id: COMPANY, p_tag_id: 't1' }],
    ]);
  });

  it('sorts tags active, pending, retired, newest first within each', () => {
    const sorted = sortTags([
      tag('r1', 'retired', '2026-03-01'),
      tag('a1', 'active', '2026-01-01'),
      tag('p1', 'pending', '2026-02-01'),
      tag('a2', 'active', '2026-02-01'),
    ]);
    expect(sorted.map((t) => t.id)).toEqual(['a2', 'a1', 'p1', 'r1']);
  });
});

describe('the company jobsite check', () => {
  async function renderPanel(mode: string) {
    checkMode = mode;
    const { client, requests } = await signedInClient(answer);
    const notify = vi.fn();
    render(<JobsiteCheckPanel client={client} companyId={COMPANY} notify={notify} />);
    await screen.findByRole('button', { name: 'Saved' });
    return { requests, notify };
  }

  it('asks before turning the check on from off', async () => {
    const user = userEvent.setup();
    const { requests, notify } = await renderPanel('off');
    await user.click(screen.getByLabelText('Check the jobsite at clock-in and clock-out'));
    await user.click(screen.getByLabelText(/^Block/));
    await user.click(screen.getByRole('button', { name: 'Save jobsite check' }));
    const dialog = screen.getByRole('dialog', { name: 'Turn on the jobsite check?' });
    within(dialog).getByText(
      "GPS location · Block · 150 m — Workers who fail the check can't clock in.",
    );
    expect(writes(requests)).toEqual([]);
    await user.click(within(dialog).getByRole('button', { name: 'Turn on' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Jobsite check saved: GPS location · Block · 150 m.',
        expect.any(Function),
      ),
    );
  });

  it('changes the method without asking, and checks the radius', async () => {
    const user = userEvent.setup();
    const { requests } = await renderPanel('gps');
    await user.click(screen.getByLabelText(/^NFC tag/));
    screen.getByText("iPhone workers can't tap tags yet — use 'Either'.");
    const radius = screen.getByLabelText('Default site radius in metres');
    await user.clear(radius);
    await user.type(radius, '1001');
    await user.click(screen.getByRole('button', { name: 'Save jobsite check' }));
    await screen.findByText('Radius: a whole number from 50 to 1000 metres.');
    await user.clear(radius);
    await user.type(radius, '200');
    await user.click(screen.getByRole('button', { name: 'Save jobsite check' }));
    await waitFor(() => expect(writes(requests)).toHaveLength(1));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(writes(requests)[0]![2]).toEqual({
      p_tenant_id: COMPANY,
      p_mode: 'tag',
      p_enforcement: 'flag',
      p_default_radius_m: 200,
    });
  });
});
