import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import CrewPage from './CrewPage';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const ME = '00000000-0000-4000-8000-000000000001';
const member = (n: number) => `a2000000-0000-4000-8000-00000000000${n}`;
const project = (n: number) => `a3000000-0000-4000-8000-00000000000${n}`;

// Olive owner, Oscar office (signed in), Otto another office member, Fern a
// foreman on two projects (one closed), Wes a worker on none, Rex removed.
const people = [
  [1, 'Olive Owner', 'owner', 'active', 'a0000000-0000-4000-8000-000000000001'],
  [2, 'Oscar Office', 'office', 'active', ME],
  [3, 'Otto Office', 'office', 'active', 'a0000000-0000-4000-8000-000000000003'],
  [4, 'Fern Foreman', 'foreman', 'active', 'a0000000-0000-4000-8000-000000000004'],
  [5, 'Wes Worker', 'worker', 'active', 'a0000000-0000-4000-8000-000000000005'],
  [6, 'Rex Removed', 'worker', 'removed', 'a0000000-0000-4000-8000-000000000006'],
] as const;

function backend(failAssign: string) {
  return (request: SentRequest) => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    if (table === 'profiles') {
      // As the backend reads it: only the people with an active membership, unless asked.
      const activeOnly = decodeURIComponent(request.path).includes('memberships.status=eq.active');
      return {
        body: people
          .filter(([, , , status]) => !activeOnly || status === 'active')
          .map(([n, name]) => ({
            id: `p${n}`,
            tenant_id: COMPANY,
            member_id: member(n),
            display_name: name,
            phone: n === 4 ? '+16045550103' : null,
          })),
      };
    }
    if (table === 'memberships')
      return {
        body: people.map(([n, , role, status, user]) => ({
          id: member(n),
          tenant_id: COMPANY,
          user_id: user,
          role,
          status,
          worker_id: n === 4 ? 'w4' : null,
          inactive_since: null,
          workers: n === 4 ? { tenant_id: COMPANY, trade: 'Framer' } : null,
        })),
      };
    if (table === 'project_assignments')
      return {
        body: [
          { id: project(1), tenant_id: COMPANY, name: 'Maple Lane', status: 'active' },
          { id: project(2), tenant_id: COMPANY, name: 'Cedar Garage', status: 'closed' },
        ].map((projects) => ({
          tenant_id: COMPANY,
          member_id: member(4),
          project_id: projects.id,
          projects,
        })),
      };
    if (
      table === 'rpc/admin_assign' &&
      (request.body as { p_project_id: string }).p_project_id === failAssign
    )
      return {
        status: 400,
        body: { code: '22023', message: 'this project is closed, so nobody new can be put on it.' },
      };
    if (table.startsWith('rpc/')) return { status: 204 };
    return { status: 404, body: { message: 'no such table' } };
  };
}

async function open(myRole: string, failAssign = '') {
  const { client, requests } = await signedInClient(backend(failAssign));
  const notify = vi.fn();
  render(
    <CrewPage
      client={client}
      companyId={COMPANY}
      myRole={myRole}
      myUserId={ME}
      isOwner={myRole === 'owner'}
      hoursOn
      go={vi.fn()}
      notify={notify}
    />,
  );
  await screen.findByText('Wes Worker');
  return { requests, notify };
}

const rowOf = (name: string) =>
  screen.getAllByRole('row').find((row) => row.querySelector('td')?.textContent?.startsWith(name))!;
const roleChoices = (name: string) =>
  within(rowOf(name))
    .queryAllByRole('option')
    .map(
      (option) => `${option.textContent}${(option as HTMLOptionElement).disabled ? ' (off)' : ''}`,
    );

describe('the crew list as the office sees it', () => {
  it('offers each row only what the office may do', async () => {
    await open('office');
    expect(rowOf('Oscar Office').textContent).toContain('Oscar Office (you)');
    expect(within(rowOf('Oscar Office')).queryByRole('combobox')).toBeNull();
    expect(
      within(rowOf('Oscar Office')).queryByRole('button', { name: 'Remove access' }),
    ).toBeNull();
    expect(within(rowOf('Oscar Office')).getByRole('button', { name: 'Edit' })).toBeTruthy();

    expect(within(rowOf('Olive Owner')).queryByRole('combobox')).toBeNull();
    expect(within(rowOf('Olive Owner')).queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(rowOf('Olive Owner').textContent).toContain('Owner');

    expect(roleChoices('Otto Office')).toEqual(['Office (off)', 'Crew (worker)', 'Foreman']);
    expect(within(rowOf('Otto Office')).queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(roleChoices('Fern Foreman')).toEqual(['Crew (worker)', 'Foreman']);
    expect(within(rowOf('Fern Foreman')).queryByRole('button', { name: 'Pay rate' })).toBeNull();
  });

  it('shows the phone, trade, projects and the no-project warning; removed people only when asked', async () => {
    await open('office');
    const fern = rowOf('Fern Foreman').textContent!;
    expect(fern).toContain('(604) 555-0103');
    expect(fern).toContain('Framer');
    expect(
      within(rowOf('Fern Foreman'))
        .getAllByRole('link')
        .map((link) => link.textContent),
    ).toEqual(['Cedar Garage (closed)', 'Maple Lane']);
    expect(rowOf('Wes Worker').textContent).toContain(
      '⚠ On no project: sees nothing on the phone.',
    );
    expect(screen.queryByText('Rex Removed')).toBeNull();
    await userEvent.click(screen.getByLabelText('show removed / suspended'));
    await screen.findByText('Rex Removed');
    expect(rowOf('Rex Removed').textContent).toContain('removed');
    expect(
      within(rowOf('Rex Removed')).getByRole('button', { name: 'Give access back' }),
    ).toBeTruthy();
  });
});

describe('reading the crew', () => {
  it('leaves removed and suspended people out in the read, so a page holds 50 people to show', async () => {
    const { requests } = await open('office');
    const profileReads = () =>
      requests
        .filter((r) => r.path.startsWith('/rest/v1/profiles'))
        .map((r) => decodeURIComponent(r.path));
    expect(profileReads()[0]).toContain(
      'memberships(status)&tenant_id=eq.a1000000-0000-4000-8000-000000000000&memberships.status=eq.active&memberships=not.is.null',
    );
    expect(profileReads()[0]).toContain('&limit=51&offset=0');
    await userEvent.click(screen.getByLabelText('show removed / suspended'));
    await screen.findByText('Rex Removed');
    expect(profileReads().at(-1)).not.toContain('memberships.status=eq.active');
    expect(profileReads().at(-1)).toContain('memberships=not.is.null');
  });
});

describe('changing access', () => {
  it('removes a person after asking, and Undo puts them back on every project even when one fails', async () => {
    const { requests, notify } = await open('owner', project(2));
    requests.length = 0;
    await userEvent.click(
      within(rowOf('Fern Foreman')).getByRole('button', { name: 'Remove access' }),
    );
    const dialog = screen.getByRole('dialog', { name: "Remove Fern Foreman's access?" });
    expect(writes(requests)).toEqual([]);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Remove access' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    const [message, undo] = notify.mock.calls[0]! as [string, () => Promise<void>];
    expect(message).toBe(
      'Fern Foreman removed. Their phone loses this company at its next sync; forms waiting on it go to office review.',
    );
    requests.length = 0;
    await undo();
    expect(
      writes(requests).map(([, path, body]) => [
        path,
        (body as Record<string, unknown>).p_status ??
          (body as Record<string, unknown>).p_project_id,
      ]),
    ).toEqual([
      ['rpc/admin_set_membership', 'active'],
      ['rpc/admin_assign', project(2)],
      ['rpc/admin_assign', project(1)],
    ]);
  });

  it('asks before giving or taking the Owner role, and changes nothing on Cancel', async () => {
    const { requests, notify } = await open('owner');
    requests.length = 0;
    const list = within(rowOf('Wes Worker')).getByRole('combobox') as HTMLSelectElement;
    await userEvent.selectOptions(list, 'Owner');
    const dialog = screen.getByRole('dialog', { name: 'Make Wes Worker an owner?' });
    expect(list.value).toBe('worker');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(writes(requests)).toEqual([]);

    await userEvent.selectOptions(list, 'Owner');
    await userEvent.click(
      within(screen.getByRole('dialog')).getByRole('button', { name: 'Make owner' }),
    );
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe('Wes Worker is now Owner.');
    expect(writes(requests).map(([, , body]) => (body as { p_role: string }).p_role)).toEqual([
      'owner',
    ]);
  });

  it('changes a role with Undo to the previous one', async () => {
    const { requests, notify } = await open('owner');
    requests.length = 0;
    await userEvent.selectOptions(within(rowOf('Wes Worker')).getByRole('combobox'), 'Foreman');
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe('Wes Worker is now Foreman.');
    await (notify.mock.calls[0]![1] as () => Promise<void>)();
    expect(writes(requests).map(([, , body]) => (body as { p_role: string }).p_role)).toEqual([
      'foreman',
      'worker',
    ]);
  });
});

describe('editing a person', () => {
  // Longer texts are stopped by the boxes themselves; crewList.test covers their sentences.
  it.each([['  ', '', 'Type a name.']])(
    'refuses name %j, phone %j',
    async (name, phone, problem) => {
      const { requests } = await open('owner');
      await userEvent.click(within(rowOf('Fern Foreman')).getByRole('button', { name: 'Edit' }));
      const form = screen.getByRole('form', { name: 'Edit Fern Foreman' });
      await userEvent.clear(within(form).getByLabelText('Name'));
      if (name.trim()) await userEvent.type(within(form).getByLabelText('Name'), name);
      await userEvent.clear(within(form).getByLabelText('Phone'));
      if (phone) await userEvent.type(within(form).getByLabelText('Phone'), phone);
      await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
      expect(within(form).getByRole('alert').textContent).toBe(problem);
      expect(writes(requests)).toEqual([]);
    },
  );

  it('saves the trimmed details, the trade only when it changed, and Undo restores them', async () => {
    const { requests, notify } = await open('owner');
    await userEvent.click(within(rowOf('Fern Foreman')).getByRole('button', { name: 'Edit' }));
    const form = screen.getByRole('form', { name: 'Edit Fern Foreman' });
    await userEvent.type(within(form).getByLabelText('Name'), '  ');
    await userEvent.clear(within(form).getByLabelText('Trade'));
    await userEvent.type(within(form).getByLabelText('Trade'), ' Carpenter ');
    requests.length = 0;
    await userEvent.click(within(form).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe('Fern Foreman saved.');
    await (notify.mock.calls[0]![1] as () => Promise<void>)();
    const saves = writes(requests).map(([, , body]) => body);
    expect(saves).toEqual([
      {
        p_tenant_id: COMPANY,
        p_member_id: member(4),
        p_display_name: 'Fern Foreman',
        p_phone: '+16045550103',
        p_change_trade: true,
        p_trade: 'Carpenter',
      },
      {
        p_tenant_id: COMPANY,
        p_member_id: member(4),
        p_display_name: 'Fern Foreman',
        p_phone: '+16045550103',
        p_change_trade: true,
        p_trade: 'Framer',
      },
    ]);
  });
});
