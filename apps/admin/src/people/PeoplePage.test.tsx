import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import PeoplePage from './PeoplePage';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const TOKEN = 'ab'.repeat(16);
// The link the e-mail carries, as the backend answers it: not this page's own address.
const MAILED_LINK = `https://office.example.test/#invite=${TOKEN}`;
const inDays = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString();

const invites = [
  {
    id: 'i1',
    role: 'office',
    display_name: 'Olga Office',
    email: 'olga@example.test',
    expires_at: inDays(3),
  },
  {
    id: 'i2',
    role: 'worker',
    display_name: 'Wade Worker',
    email: 'wade@example.test',
    expires_at: inDays(5),
  },
  {
    id: 'i3',
    role: 'worker',
    display_name: 'Al Used',
    email: 'al@example.test',
    expires_at: inDays(5),
    redeemed_at: inDays(-1),
  },
].map((row) => ({
  tenant_id: COMPANY,
  invited_by: null,
  created_at: inDays(-2),
  sent_at: null,
  send_count: 0,
  redeemed_at: null,
  revoked_at: null,
  ...row,
}));

function backend(options: { createFails?: boolean; sent?: boolean | 'fails' } = {}) {
  return (request: SentRequest) => {
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    if (table === 'invites') return { body: invites };
    if (table === 'invite_projects') return { body: [{ invite_id: 'i2', project_id: PROJECT }] };
    if (table === 'rpc/create_invite')
      return options.createFails
        ? {
            status: 400,
            body: {
              code: '54000',
              message: 'invite_limit: this company already has 50 open invites.',
            },
          }
        : { body: { invite_id: 'i9', token: TOKEN } };
    if (table === 'rpc/revoke_invite') return { status: 204 };
    if (request.path.startsWith('/functions/v1/send-invite'))
      return options.sent === 'fails'
        ? { status: 502, body: { error: 'Mail server down' } }
        : { body: { sent: options.sent ?? false, link: MAILED_LINK } };
    return { status: 404, body: { message: 'no such table' } };
  };
}

async function open(
  myRole: string,
  options: Parameters<typeof backend>[0] & { production?: boolean } = {},
) {
  const signedIn = await signedInClient(backend(options));
  const { requests } = signedIn;
  const client = options.production
    ? { ...signedIn.client, mode: 'production' as const }
    : signedIn.client;
  render(
    <PeoplePage
      client={client}
      companyId={COMPANY}
      myRole={myRole}
      projects={[{ id: PROJECT, tenant_id: COMPANY, name: 'Harbourview' }]}
    />,
  );
  await screen.findByText('Wade Worker');
  return requests;
}

const rowOf = (name: string) => screen.getByText(name).closest('tr')!;

describe('the invitations list', () => {
  it('shows the office only the roles it may invite and cancel', async () => {
    await open('office');
    expect(
      within(screen.getByLabelText('Role'))
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Crew (worker)', 'Foreman']);
    expect(
      within(rowOf('Olga Office')).queryByRole('button', { name: 'Cancel invite' }),
    ).toBeNull();
    expect(
      within(rowOf('Wade Worker')).getByRole('button', { name: 'Cancel invite' }),
    ).toBeTruthy();
    expect(within(rowOf('Al Used')).queryByRole('button', { name: 'Cancel invite' })).toBeNull();
    expect(rowOf('Wade Worker').textContent).toContain('Harbourview');
    expect(rowOf('Al Used').className).toBe('inactive');
  });

  it('tells a foreman that their role cannot invite', async () => {
    await open('foreman');
    expect(screen.getByText('Your role cannot invite people.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Send invite' })).toBeNull();
  });

  it('cancels an invitation and loads again', async () => {
    const requests = await open('owner');
    requests.length = 0;
    await userEvent.click(
      within(rowOf('Olga Office')).getByRole('button', { name: 'Cancel invite' }),
    );
    await waitFor(() =>
      expect(requests.filter((r) => r.path.startsWith('/rest/v1/invites?'))).toHaveLength(1),
    );
    expect(writes(requests)).toEqual([
      ['POST', 'rpc/revoke_invite', { p_tenant_id: COMPANY, p_invite_id: 'i1' }],
    ]);
  });
});

describe('sending an invite', () => {
  it('sends nothing for a name of only spaces', async () => {
    const requests = await open('owner');
    await userEvent.type(screen.getByLabelText('Name'), '   ');
    await userEvent.type(screen.getByLabelText('Email'), 'nia@example.test');
    await userEvent.click(screen.getByRole('button', { name: 'Send invite' }));
    expect(screen.getByRole('alert').textContent).toBe('Type the person’s name.');
    expect(writes(requests)).toEqual([]);
  });

  it.each([
    [false, 'Test mode: no email was sent. Give the person the link below.', MAILED_LINK],
    [true, 'Email sent.', MAILED_LINK],
    [
      'fails' as const,
      'The invite is made, but the email could not be sent (Mail server down). Give the person the link below.',
      // Without the backend's answer, this page is a web page: its own address serves.
      `${window.location.origin}/#invite=${TOKEN}`,
    ],
  ])(
    'makes the invite, asks for the e-mail (sent: %s) and shows the link the e-mail carries once',
    async (sent, outcome, link) => {
      const requests = await open('owner', { sent });
      await userEvent.type(screen.getByLabelText('Name'), ' Nia New ');
      // The field tidies the address when it is left: the domain in lower case.
      await userEvent.type(screen.getByLabelText('Email'), ' Nia@Example.TEST ');
      await userEvent.selectOptions(screen.getByLabelText('Role'), 'Foreman');
      await userEvent.click(screen.getByLabelText('Harbourview'));
      await userEvent.click(screen.getByRole('button', { name: 'Send invite' }));
      await screen.findByText(`Invite for Nia New (nia@example.test) is ready. ${outcome}`);
      expect(screen.getByText(link)).toBeTruthy();
      expect(writes(requests).slice(0, 2)).toEqual([
        [
          'POST',
          'rpc/create_invite',
          {
            p_tenant_id: COMPANY,
            p_email: 'Nia@example.test',
            p_display_name: ' Nia New ',
            p_role: 'foreman',
            p_project_ids: [PROJECT],
          },
        ],
        [
          'POST',
          '/functions/v1/send-invite',
          { tenant_id: COMPANY, invite_id: 'i9', token: TOKEN },
        ],
      ]);
      // The form is empty for the next person, the role stays, and the emptied e-mail shows no problem.
      expect((screen.getByLabelText('Name') as HTMLInputElement).value).toBe('');
      expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('');
      expect(screen.getByLabelText('Email').getAttribute('aria-invalid')).toBeNull();
      expect((screen.getByLabelText('Harbourview') as HTMLInputElement).checked).toBe(false);
      expect((screen.getByLabelText('Role') as HTMLSelectElement).value).toBe('foreman');
    },
  );

  it('says "Dev" addresses only in a test build', async () => {
    await open('owner', { production: true });
    expect(
      screen.getByText(/The link works once and expires in 7 days\./).textContent,
    ).not.toContain('Dev:');
    cleanup();
    await open('owner');
    expect(screen.getByText(/Dev: fake @example\.test addresses only\./)).toBeTruthy();
  });

  it('keeps what was typed when the backend refuses the invite', async () => {
    await open('owner', { createFails: true });
    await userEvent.type(screen.getByLabelText('Name'), 'Nia');
    await userEvent.type(screen.getByLabelText('Email'), 'nia@example.test');
    await userEvent.click(screen.getByRole('button', { name: 'Send invite' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Limit reached: this company already has 50 open invites.',
    );
    expect((screen.getByLabelText('Name') as HTMLInputElement).value).toBe('Nia');
  });
});
