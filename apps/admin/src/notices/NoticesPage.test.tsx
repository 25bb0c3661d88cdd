import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { companyToday } from '../core/companyCalendar';
import type { FakeAnswer } from '../core/testing/fakeFetch';
import { addDays } from '../hours/payPeriod';
import { COMPANY, fieldBackend } from '../safety/testing/fieldBackend';
import { endOfDay } from './noticeRules';
import NoticesPage from './NoticesPage';

afterEach(cleanup);

const OSCAR = 'a2000000-0000-4000-8000-000000000002';
const hoursAgo = (h: number) => new Date(Date.now() - h * 3_600_000).toISOString();
const hoursAhead = (h: number) => new Date(Date.now() + h * 3_600_000).toISOString();

const row = (id: string, over: object = {}) => ({
  id,
  title: `Notice ${id}`,
  body: `Text of ${id}`,
  category: 'safety',
  pinned: false,
  expires_at: null,
  push_requested: true,
  created_by: OSCAR,
  created_at: hoursAgo(Number(id.replace(/\D/g, '')) || 1),
  withdrawn_at: null,
  ...over,
});

const people = [
  { member_id: 'm1', name: 'Raj Sandhu', role: 'foreman', read_at: hoursAgo(2) },
  { member_id: 'm2', name: 'Wes Worker', role: 'worker', read_at: null },
  { member_id: 'm3', name: 'Ava Thompson', role: 'worker', read_at: hoursAgo(3) },
  { member_id: 'm4', name: 'Liam Nguyen', role: 'worker', read_at: null },
];

async function openPage(
  notices: () => unknown[],
  call: (name: string, body: Record<string, unknown>) => FakeAnswer = () => ({ body: {} }),
  settings: unknown[] = [{ morning_time: '06:45:00' }],
) {
  const backend = await fieldBackend(
    (table) => {
      if (table === 'site_notices') return { body: notices() };
      if (table === 'profiles')
        return { body: [{ member_id: OSCAR, display_name: 'Oscar Office' }] };
      if (table === 'safety_settings') return { body: settings };
      return { body: [] };
    },
    (name, body) => call(name, body as Record<string, unknown>),
  );
  const notify = vi.fn();
  render(<NoticesPage client={backend.client} companyId={COMPANY} notify={notify} />);
  const listLoads = () =>
    backend.requests.filter((r) => r.path.startsWith('/rest/v1/site_notices?')).length;
  return { backend, notify, listLoads };
}

describe('the notices list', () => {
  it('shows live notices pinned first with their read counts, and the others under their chip', async () => {
    const { backend } = await openPage(
      () => [
        row('n1', { category: 'general', push_requested: false }),
        row('n2', { created_by: 'a2000000-0000-4000-8000-0000000000ff' }),
        row('n3', { pinned: true, expires_at: hoursAhead(30) }),
        row('n4', { expires_at: hoursAgo(1) }),
        row('n5', { category: 'schedule', withdrawn_at: hoursAgo(4) }),
        row('n6'),
      ],
      (name, body) => {
        if (name !== 'notice_readers') return { body: {} };
        // One count fails: that row only goes without.
        if (body.p_notice_id === 'n6') return { status: 500, body: { message: 'down' } };
        return { body: { read: 4, total: 4, people } };
      },
    );
    const table = await screen.findByRole('table', { name: 'Site notices' });
    await within(table).findAllByText('Read 4 of 4');
    const rows = within(table).getAllByRole('row').slice(1);
    expect(rows.map((r) => within(r).getAllByRole('button')[0]!.textContent)).toEqual([
      'Notice n3',
      'Notice n1',
      'Notice n2',
      'Notice n6',
    ]);
    expect(within(rows[0]!).getByRole('img', { name: 'Pinned' })).toBeTruthy();
    expect(within(rows[1]!).getByText('Info only')).toBeTruthy();
    expect(within(rows[2]!).getByText('Office')).toBeTruthy();
    expect(within(rows[2]!).getByText('Until withdrawn')).toBeTruthy();
    expect(within(rows[3]!).getByText('…')).toBeTruthy();
    expect(within(rows[0]!).getByText('Read 4 of 4').className).toContain('gx-tone-ok');
    // The counts were asked for the live safety notices only.
    expect(
      backend
        .calls()
        .map(([name, body]) => `${name} ${(body as { p_notice_id: string }).p_notice_id}`),
    ).toEqual(['notice_readers n2', 'notice_readers n3', 'notice_readers n6']);

    fireEvent.click(screen.getByRole('button', { name: 'Ended / withdrawn (2)' }));
    const past = within(table).getAllByRole('row').slice(1);
    expect(past.map((r) => within(r).getAllByRole('cell')[2]!.textContent)).toEqual([
      'Ended',
      'Withdrawn',
    ]);
    expect(within(past[0]!).getByText('Open to see')).toBeTruthy();
    expect(within(past[1]!).getAllByRole('cell')[4]!.textContent).toBe('—');
    expect(screen.getByRole('button', { name: 'On phones (4)' })).toBeTruthy();
  });

  it('says how to post the first notice when none is on phones', async () => {
    await openPage(() => [row('n1', { withdrawn_at: hoursAgo(1) })]);
    expect(
      await screen.findByText('No notice on crew phones. Press New notice to post one.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    expect(screen.getByText('Notice n1')).toBeTruthy();
  });
});

describe('posting a notice', () => {
  it('checks as it is typed, posts the trimmed notice ending at 23:59 of the chosen day, and says who was alerted', async () => {
    let posted = false;
    const { backend, notify, listLoads } = await openPage(
      () => (posted ? [row('n1', { title: 'Crane lift' })] : []),
      (name) => {
        if (name !== 'notice_publish') return { body: { read: 0, total: 0, people: [] } };
        posted = true;
        return { body: { id: 'n1', crew: 12 } };
      },
    );
    await screen.findByText('No notice on crew phones. Press New notice to post one.');
    const loads = listLoads();
    fireEvent.click(screen.getByRole('button', { name: 'New notice' }));
    expect(screen.getByRole('heading', { name: 'New site notice' })).toBeTruthy();
    expect(screen.queryByText('Write a title.')).toBeNull();
    expect(screen.getByRole('button', { name: 'Post notice' })).toHaveProperty('disabled', true);

    fireEvent.input(screen.getByLabelText('Text'), {
      target: { value: '  No entry under the boom.\n' },
    });
    expect(screen.getByText('Write a title.')).toBeTruthy();
    expect(screen.getByText('24 of 4000 characters.')).toBeTruthy();
    fireEvent.input(screen.getByLabelText('Title'), { target: { value: ' Crane lift ' } });
    const end = addDays(companyToday('America/Vancouver'), 2);
    fireEvent.input(screen.getByLabelText('Show until (optional)'), { target: { value: end } });
    expect(
      screen.getByText('Crew must tap "I have read this". You see who has read it.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: 'General' }));
    expect(screen.getByText('Information only (no read button).')).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Pin to the top' }));
    fireEvent.click(screen.getByRole('button', { name: 'Post notice' }));

    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Posted "Crane lift". Phones show it at their next sync. Alert sent to 12 crew members (phones with Office alerts on).',
      ),
    );
    expect(backend.calls().find(([name]) => name === 'notice_publish')?.[1]).toEqual({
      p_tenant_id: COMPANY,
      p_title: 'Crane lift',
      p_body: 'No entry under the boom.',
      p_category: 'general',
      p_pinned: true,
      p_expires_at: endOfDay(end, 'America/Vancouver'),
      p_send_push: true,
    });
    // Back on the list, on phones, loaded again.
    await screen.findByText('Crane lift');
    expect(listLoads()).toBe(loads + 1);
    expect(screen.getByRole('button', { name: 'On phones (1)' }).getAttribute('aria-pressed')).toBe(
      'true',
    );
  });

  it('keeps the form as typed when the post is refused', async () => {
    await openPage(
      () => [],
      () => ({
        status: 403,
        body: { code: '42501', message: 'only owners and office staff post site notices.' },
      }),
    );
    fireEvent.click(await screen.findByRole('button', { name: 'New notice' }));
    fireEvent.input(screen.getByLabelText('Title'), { target: { value: 'Crane lift' } });
    fireEvent.input(screen.getByLabelText('Text'), { target: { value: 'Stay clear.' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Send an alert to crew phones' }));
    fireEvent.click(screen.getByRole('button', { name: 'Post notice' }));
    expect(
      await screen.findByText('Not allowed: only owners and office staff post site notices.'),
    ).toBeTruthy();
    expect(screen.getByLabelText('Title')).toHaveProperty('value', 'Crane lift');
    expect(screen.getByRole('checkbox', { name: 'Send an alert to crew phones' })).toHaveProperty(
      'checked',
      false,
    );
  });
});

describe('one notice', () => {
  it('shows who has read it, withdraws it after asking, and stays open showing it withdrawn', async () => {
    let withdrawn: string | null = null;
    const { backend, notify, listLoads } = await openPage(
      () => [
        row('n1', {
          title: 'Crane lift',
          body: 'Line one\nLine two',
          pinned: true,
          withdrawn_at: withdrawn,
        }),
      ],
      (name) => {
        if (name === 'notice_withdraw') {
          withdrawn = new Date().toISOString();
          return { body: { withdrawn_at: withdrawn, cancelled: 3 } };
        }
        return { body: { read: 2, total: 4, people } };
      },
    );
    fireEvent.click(await screen.findByRole('button', { name: 'Crane lift' }));
    expect(await screen.findByRole('heading', { name: 'Read 2 of 4' })).toBeTruthy();
    expect(screen.getByText('Safety · Pinned')).toBeTruthy();
    expect(screen.getByText('Sent to crew phones')).toBeTruthy();
    expect(screen.getByText(/ by Oscar Office$/)).toBeTruthy();
    expect(screen.getByText('Line one\nLine two', { normalizer: (t) => t })).toBeTruthy();
    const waiting = screen.getByRole('region', { name: 'Not read yet (2)' });
    expect(
      within(waiting)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Liam Nguyen Crew (worker)', 'Wes Worker Crew (worker)']);
    const read = screen.getByRole('region', { name: 'Read (2)' });
    // Earliest read first: Ava read three hours ago, Raj two.
    expect(
      within(read)
        .getAllByRole('listitem')
        .map((li) => li.textContent?.split(' ').slice(0, 2).join(' ')),
    ).toEqual(['Ava Thompson', 'Raj Sandhu']);
    const loads = listLoads();

    fireEvent.click(screen.getByRole('button', { name: 'Withdraw' }));
    const dialog = screen.getByRole('dialog', { name: 'Withdraw this notice?' });
    expect(
      within(dialog).getByText(
        'Withdraw "Crane lift"? It disappears from crew phones. It is kept here as a record and cannot be put back (post a new one instead).',
      ),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Withdraw' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Withdrawn "Crane lift". Phones remove it at their next sync; unsent alerts were cancelled.',
      ),
    );
    await screen.findByText('Withdrawn', { selector: 'dt' });
    expect(listLoads()).toBe(loads + 1);
    expect(screen.getByRole('heading', { level: 1, name: 'Crane lift' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Withdraw' })).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(backend.calls().filter(([name]) => name === 'notice_withdraw')).toEqual([
      ['notice_withdraw', { p_tenant_id: COMPANY, p_notice_id: 'n1' }],
    ]);
  });

  it('a schedule notice has no read list and asks for none', async () => {
    const { backend } = await openPage(() => [
      row('n1', { category: 'schedule', push_requested: false }),
    ]);
    fireEvent.click(await screen.findByRole('button', { name: 'Notice n1' }));
    expect(
      screen.getByText('Schedule and general notices are information only: no read list.'),
    ).toBeTruthy();
    expect(screen.getByText('No alert')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Refresh' })).toBeNull();
    expect(backend.calls()).toEqual([]);
  });
});

describe('the morning reminder panel', () => {
  it('shows a stored time outside the choices as 7:15 AM and saves only a changed time', async () => {
    const { backend, notify } = await openPage(
      () => [],
      (name) =>
        name === 'safety_settings_save' ? { body: { morning_time: '06:30' } } : { body: {} },
      [{ morning_time: '10:00:00' }],
    );
    const time = await screen.findByRole('combobox', { name: 'Morning reminder time' });
    await waitFor(() => expect(time).toHaveProperty('disabled', false));
    expect((time as HTMLSelectElement).selectedOptions[0]?.textContent).toBe('7:15 AM');
    const save = screen.getByRole('button', { name: 'Save time' });
    expect(save).toHaveProperty('disabled', true);

    fireEvent.change(time, { target: { value: '06:30' } });
    expect(save).toHaveProperty('disabled', false);
    fireEvent.click(save);
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        'Morning reminder time saved: 6:30 AM, Monday to Friday.',
      ),
    );
    expect(backend.calls()).toEqual([
      ['safety_settings_save', { p_tenant_id: COMPANY, p_morning_time: '06:30' }],
    ]);
    expect(save).toHaveProperty('disabled', true);
  });
});
