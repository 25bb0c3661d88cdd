import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ClientDeps } from './api';
import { TIMED_OUT } from './api';
import { initBridge } from './bridge';
import { LOADING_COMPANIES } from './CompaniesLoadScreen';
import { KEPT_NOTICE, Root } from './Root';
import type { BuildMode, ConnectionSettings } from './settings';
import type { FakeAnswer, SentRequest } from './testing/fakeFetch';
import { authAnswer, fakeFetch } from './testing/fakeFetch';

const USER = '00000000-0000-4000-8000-000000000001';
const ALDER = {
  id: 'aaaaaaaa-0000-4000-8000-000000000001',
  name: 'Alder Ridge Builders',
  status: 'active',
};
const BIRCH = {
  id: 'bbbbbbbb-0000-4000-8000-000000000002',
  name: 'Birchwood Contracting',
  status: 'active',
};
const INVITE = '5eed00000000000000000000000000a1';

function membership(tenant: { id: string }, role: string, status = 'active') {
  return {
    id: `m-${tenant.id}`,
    tenant_id: tenant.id,
    user_id: USER,
    role,
    status,
    inactive_since: null,
  };
}

interface World {
  tenants?: unknown[];
  memberships?: unknown[];
  extra?: (request: SentRequest) => FakeAnswer | undefined;
}

function backend(world: World) {
  return fakeFetch((request) => {
    const extra = world.extra?.(request);
    if (extra) return extra;
    if (request.path.startsWith('/auth/v1/token') || request.path === '/auth/v1/verify') {
      return {
        body: authAnswer({
          email: (request.body as { email?: string }).email ?? 'owner@example.test',
          userId: USER,
        }),
      };
    }
    if (request.path === '/auth/v1/otp') return { body: {} };
    if (request.path.startsWith('/auth/v1/logout')) return { status: 204 };
    if (request.path.startsWith('/rest/v1/tenants')) return { body: world.tenants ?? [] };
    if (request.path.startsWith('/rest/v1/memberships')) return { body: world.memberships ?? [] };
    return { status: 404, body: { code: 'PGRST202', message: 'not here' } };
  });
}

function start(
  world: World,
  options: {
    mode?: BuildMode;
    hash?: string;
    settings?: Partial<ConnectionSettings>;
    deps?: Omit<ClientDeps, 'fetch'>;
  } = {},
) {
  const server = backend(world);
  const settings: ConnectionSettings = {
    backendUrl: 'https://backend.gantrex.test',
    publishableKey: 'sb_publishable_k',
    mode: options.mode ?? 'test',
    ...options.settings,
  };
  render(
    <Root
      settings={settings}
      startHash={options.hash ?? ''}
      clientDeps={{ ...options.deps, fetch: server.fetch }}
    />,
  );
  return server;
}

function desktop(kept: unknown = null, failKeep?: string) {
  const invoke = vi.fn(async (name: string, _args?: Record<string, unknown>) => {
    if (name === 'trusted_session_load') return kept;
    if (name === 'trusted_session_save' && failKeep !== undefined) throw failKeep;
    return null;
  });
  initBridge({ gxDesktop: { invoke } });
  return invoke;
}

async function signInWithPassword(email: string, stay = false) {
  const user = userEvent.setup();
  await user.type(screen.getByLabelText('Email'), email);
  await user.type(screen.getByLabelText('Password'), 'gantrex-dev');
  if (stay) await user.click(screen.getByLabelText(/Stay signed in on this PC for 30 days/));
  await user.click(screen.getByRole('button', { name: 'Sign in' }));
  return user;
}

afterEach(() => {
  cleanup();
  initBridge({});
  history.replaceState(null, '', location.pathname);
});

/** Follows a link inside the app shell, as the menu's plain links do. */
function visit(hash: string) {
  location.hash = hash;
  window.dispatchEvent(new HashChangeEvent('hashchange'));
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const KEPT = { email: 'owner@example.test', refreshToken: 'kept-token-1' };
const names = (invoke: ReturnType<typeof desktop>) => invoke.mock.calls.map(([name]) => name);

describe('sign-in screen', () => {
  it('shows the test build texts and no stay option in a plain browser', () => {
    start({});
    expect(screen.getByText('GANTREX · ADMIN · TEST · FAKE DATA ONLY')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Admin app' })).toBeTruthy();
    expect(screen.getByLabelText('Password').getAttribute('autocomplete')).toBe('current-password');
    expect(screen.queryByLabelText(/Stay signed in/)).toBeNull();
  });

  it('signs in by password and opens the company whose name sorts first', async () => {
    const server = start({
      tenants: [BIRCH, ALDER],
      memberships: [membership(BIRCH, 'owner'), membership(ALDER, 'office')],
    });
    await signInWithPassword(' Multi@Example.test ');
    expect(await screen.findByText('Alder Ridge Builders', { selector: 'strong' })).toBeTruthy();
    const paths = server.requests.map((r) => r.path);
    expect(paths).toContain('/rest/v1/tenants?select=id,name,status,time_zone&order=name');
    expect(paths).toContain(
      `/rest/v1/memberships?select=id,tenant_id,user_id,role,status,inactive_since&user_id=eq.${USER}`,
    );
    expect(server.requests[0]!.body).toMatchObject({ email: 'multi@example.test' });
  });

  it('shows the refusal of a wrong password and stays on the form', async () => {
    start({
      extra: (r) =>
        r.path.startsWith('/auth/v1/token')
          ? {
              status: 400,
              body: {
                code: 400,
                error_code: 'invalid_credentials',
                msg: 'Invalid login credentials',
              },
            }
          : undefined,
    });
    await signInWithPassword('owner@example.test');
    expect((await screen.findByRole('alert')).textContent).toBe('Invalid login credentials');
    expect(screen.getByLabelText('Password')).toBeTruthy();
  });

  it('refuses an address outside the test domain without asking the backend', async () => {
    const server = start({});
    await signInWithPassword('owner@gantrex.ca');
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Test app: use a seeded fake @example.test account only.',
    );
    expect(server.requests).toHaveLength(0);
  });

  it('signs in by e-mail code in a production build', async () => {
    const server = start(
      { tenants: [ALDER], memberships: [membership(ALDER, 'owner')] },
      { mode: 'production' },
    );
    const user = userEvent.setup();
    expect(screen.getByText('GANTREX · ADMIN')).toBeTruthy();
    const send = screen.getByRole('button', { name: 'Email me a code' }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    await user.type(screen.getByLabelText('Email'), ' Owner@Gantrex.ca ');
    await user.click(send);
    expect(
      await screen.findByText(
        'We emailed a 6-digit code to owner@gantrex.ca. It can take a minute; check spam too.',
      ),
    ).toBeTruthy();
    expect((screen.getByLabelText('Email') as HTMLInputElement).readOnly).toBe(true);

    await user.type(screen.getByLabelText('Code from the email'), '12345');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Type the 6 numbers from the email.',
    );

    await user.type(screen.getByLabelText('Code from the email'), '6');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByText('Alder Ridge Builders')).toBeTruthy();
    expect(server.requests.find((r) => r.path === '/auth/v1/verify')!.body).toEqual({
      type: 'email',
      email: 'owner@gantrex.ca',
      token: '123456',
    });
  });

  it('goes back to the first step for a new code', async () => {
    start({}, { mode: 'production' });
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Email'), 'owner@gantrex.ca');
    await user.click(screen.getByRole('button', { name: 'Email me a code' }));
    await user.type(await screen.findByLabelText('Code from the email'), '111');
    await user.click(screen.getByRole('button', { name: 'Send a new code' }));
    expect((screen.getByLabelText('Email') as HTMLInputElement).readOnly).toBe(false);
    expect(screen.getByRole('button', { name: 'Email me a code' })).toBeTruthy();
  });

  it('shows a start error and does nothing with the form', async () => {
    const server = start({}, { settings: { publishableKey: 'sb_secret_oops' } });
    expect(screen.getByRole('alert').textContent).toBe(
      'Refusing to run: apps/admin/.env.local holds a SECRET key. Use the publishable key only.',
    );
    await signInWithPassword('owner@example.test');
    expect(server.requests).toHaveLength(0);
    expect(screen.getByRole('alert').textContent).toContain('SECRET key');
  });

  it('shows a failure to load the companies', async () => {
    start({
      extra: (r) =>
        r.path.startsWith('/rest/v1/tenants')
          ? { status: 500, body: { code: 'XX000', message: 'database down' } }
          : undefined,
    });
    await signInWithPassword('owner@example.test');
    expect((await screen.findByRole('alert')).textContent).toBe('database down');
  });
});

describe('no-access screen', () => {
  it.each([
    ['only worker memberships', [membership(ALDER, 'worker')]],
    ['only inactive memberships', [membership(ALDER, 'owner', 'inactive')]],
    ['no membership', []],
  ])('is what a person with %s sees', async (_case, memberships) => {
    start({ tenants: [ALDER], memberships });
    await signInWithPassword('worker@example.test');
    expect(
      await screen.findByText(
        'worker@example.test is not an active owner, office or foreman member of any company. This screen is for office roles (and foremen for weekly hours).',
      ),
    ).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(screen.getByLabelText('Password')).toBeTruthy();
  });
});

describe('invite links', () => {
  it('joins the company after sign-in and says so', async () => {
    const replace = vi.spyOn(history, 'replaceState');
    let joined = false;
    const server = start(
      {
        tenants: [ALDER],
        extra: (r) => {
          if (r.path === '/rest/v1/rpc/redeem_invite') {
            joined = true;
            return { body: { company: 'Alder Ridge Builders', role: 'worker' } };
          }
          if (r.path.startsWith('/rest/v1/memberships')) {
            return { body: joined ? [membership(ALDER, 'worker')] : [] };
          }
          return undefined;
        },
      },
      { hash: `#invite=${INVITE}` },
    );
    expect(
      screen.getByText(
        'You opened an invite link. Sign in with the email the invite was sent to, then press Join.',
      ),
    ).toBeTruthy();
    await signInWithPassword('invitee@example.test');
    expect(await screen.findByRole('heading', { name: 'Join a company' })).toBeTruthy();
    expect(screen.getByText('invitee@example.test').tagName).toBe('B');
    await userEvent.click(screen.getByRole('button', { name: 'Join' }));
    expect(
      await screen.findByText(
        'You joined Alder Ridge Builders as Crew (worker). Crews use the GX Field app on their phone.',
      ),
    ).toBeTruthy();
    expect(server.requests.find((r) => r.path === '/rest/v1/rpc/redeem_invite')!.body).toEqual({
      p_token: INVITE,
    });
    expect(replace.mock.calls[0]![2]).toBe(location.pathname);
  });

  it('shows a refused invite on the join screen', async () => {
    start(
      {
        tenants: [ALDER],
        memberships: [membership(ALDER, 'owner')],
        extra: (r) =>
          r.path === '/rest/v1/rpc/redeem_invite'
            ? { status: 403, body: { code: '42501', message: 'this invite is for another email' } }
            : undefined,
      },
      { hash: `#invite=${INVITE}` },
    );
    await signInWithPassword('owner@example.test');
    await userEvent.click(await screen.findByRole('button', { name: 'Join' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Not allowed: this invite is for another email',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Not now' }));
    expect(await screen.findByText('Alder Ridge Builders')).toBeTruthy();
  });

  it('ignores an invite fragment one digit short', async () => {
    start(
      { tenants: [ALDER], memberships: [membership(ALDER, 'owner')] },
      { hash: `#invite=${INVITE.slice(1)}` },
    );
    expect(screen.queryByText(/You opened an invite link/)).toBeNull();
    await signInWithPassword('owner@example.test');
    expect(await screen.findByText('Alder Ridge Builders')).toBeTruthy();
  });
});

describe('keeping a sign-in on this PC', () => {
  it('keeps a fresh sign-in when asked, and the shell says so once', async () => {
    const invoke = desktop();
    start({ tenants: [ALDER], memberships: [membership(ALDER, 'owner')] });
    expect(await screen.findByLabelText(/Stay signed in on this PC for 30 days/)).toBeTruthy();
    await signInWithPassword('owner@example.test', true);
    expect(await screen.findByText(KEPT_NOTICE)).toBeTruthy();
    const save = invoke.mock.calls.find(([name]) => name === 'trusted_session_save');
    expect(save![1]).toMatchObject({ email: 'owner@example.test', fresh: true });
  });

  it('says so when the PC could not keep it, and stays signed in', async () => {
    desktop(null, 'Windows refused the credential.');
    start({ tenants: [ALDER], memberships: [membership(ALDER, 'owner')] });
    await screen.findByLabelText(/Stay signed in/);
    await signInWithPassword('owner@example.test', true);
    expect(
      await screen.findByText(
        'Signed in, but this PC could not keep the sign-in: Windows refused the credential.',
      ),
    ).toBeTruthy();
  });

  it('forgets an earlier kept sign-in when signing in without the option', async () => {
    const invoke = desktop();
    start({ tenants: [ALDER], memberships: [membership(ALDER, 'owner')] });
    await screen.findByLabelText(/Stay signed in/);
    await signInWithPassword('owner@example.test');
    await screen.findByText('Alder Ridge Builders');
    expect(invoke.mock.calls.map(([name]) => name)).toEqual([
      'trusted_session_load',
      'trusted_session_clear',
    ]);
  });

  it('resumes a kept sign-in at start and keeps the renewed token', async () => {
    const invoke = desktop({ email: 'owner@example.test', refreshToken: 'kept-token-1' });
    const server = start({ tenants: [ALDER], memberships: [membership(ALDER, 'owner')] });
    expect(screen.getByText('Signing in…')).toBeTruthy();
    expect(await screen.findByText('Alder Ridge Builders')).toBeTruthy();
    expect(server.requests[0]!.body).toEqual({ refresh_token: 'kept-token-1' });
    const save = invoke.mock.calls.find(([name]) => name === 'trusted_session_save');
    expect(save![1]).toMatchObject({ email: 'owner@example.test', fresh: false });
    expect(save![1]!.refreshToken).not.toBe('kept-token-1');
  });

  it('forgets a kept sign-in the backend no longer takes', async () => {
    const invoke = desktop({ email: 'owner@example.test', refreshToken: 'kept-token-1' });
    start({
      extra: (r) =>
        r.path.startsWith('/auth/v1/token')
          ? {
              status: 400,
              body: { error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token' },
            }
          : undefined,
    });
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Please sign in again (Your sign-in expired. Sign in again.)',
    );
    expect(invoke.mock.calls.map(([name]) => name)).toContain('trusted_session_clear');
  });

  it('forgets the kept sign-in at sign-out', async () => {
    const invoke = desktop({ email: 'owner@example.test', refreshToken: 'kept-token-1' });
    const server = start({ tenants: [ALDER], memberships: [membership(ALDER, 'owner')] });
    await userEvent.click(await screen.findByRole('button', { name: /^Account:/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(screen.getByLabelText('Password')).toBeTruthy();
    expect(invoke.mock.calls.at(-1)![0]).toBe('trusted_session_clear');
    await waitFor(() => expect(server.requests.at(-1)!.path).toBe('/auth/v1/logout?scope=local'));
  });

  it('shows only the unsubscribe page for an unsubscribe link, resuming behind it', async () => {
    const invoke = desktop({ email: 'owner@example.test', refreshToken: 'kept-token-1' });
    start(
      { tenants: [ALDER], memberships: [membership(ALDER, 'owner')] },
      { hash: `#unsubscribe=3f2a7c1e-0000-4000-8000-00000000000a.${'a'.repeat(32)}` },
    );
    expect(screen.getByRole('heading', { name: 'Unsubscribe' })).toBeTruthy();
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('trusted_session_save', expect.anything()),
    );
    expect(screen.queryByText('Alder Ridge Builders')).toBeNull();
    expect(screen.getByRole('heading', { name: 'Unsubscribe' })).toBeTruthy();
  });
});

describe('company choice', () => {
  it('restarts the shell for the chosen company', async () => {
    start({
      tenants: [ALDER, BIRCH],
      memberships: [membership(ALDER, 'office'), membership(BIRCH, 'owner')],
    });
    await signInWithPassword('multi@example.test');
    await screen.findByText('Alder Ridge Builders', { selector: 'strong' });
    await userEvent.selectOptions(screen.getByLabelText('Switch company'), BIRCH.id);
    expect(screen.getByText('Birchwood Contracting', { selector: 'strong' })).toBeTruthy();
  });
});

describe('late answers and sign-out', () => {
  /** An invite world where reading the memberships again after joining waits for `second`. */
  function joiningWorld(second: Promise<FakeAnswer>) {
    let reads = 0;
    return {
      tenants: [ALDER],
      extra: (r: SentRequest) => {
        if (r.path === '/rest/v1/rpc/redeem_invite') {
          return { body: { company: 'Alder Ridge Builders', role: 'office' } };
        }
        if (r.path.startsWith('/rest/v1/memberships')) {
          reads += 1;
          if (reads === 1) return { body: [] };
          return reads === 2 ? second : { body: [membership(ALDER, 'office')] };
        }
        return undefined;
      },
    } as unknown as World;
  }

  it('drops the companies of a person who signed out while they loaded', async () => {
    const second = deferred<FakeAnswer>();
    start(joiningWorld(second.promise), { hash: `#invite=${INVITE}` });
    await signInWithPassword('invitee@example.test');
    await userEvent.click(await screen.findByRole('button', { name: 'Join' }));
    expect((await screen.findByRole('status')).textContent).toBe(LOADING_COMPANIES);
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    second.resolve({ body: [membership(ALDER, 'office')] });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.getByLabelText('Password')).toBeTruthy();
    expect(screen.queryByText('Alder Ridge Builders')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows a failed reload after joining on the screen, and tries again', async () => {
    const second = deferred<FakeAnswer>();
    start(joiningWorld(second.promise), { hash: `#invite=${INVITE}` });
    await signInWithPassword('invitee@example.test');
    await userEvent.click(await screen.findByRole('button', { name: 'Join' }));
    second.resolve({ status: 503, body: { message: 'database down' } });
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Could not load your companies: database down',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('Alder Ridge Builders', { selector: 'strong' })).toBeTruthy();
  });

  it("shows the next person nothing of the previous one's messages", async () => {
    let joined = false;
    start(
      {
        tenants: [ALDER],
        extra: (r) => {
          if (r.path === '/rest/v1/rpc/redeem_invite') {
            joined = true;
            return { body: { company: 'Alder Ridge Builders', role: 'worker' } };
          }
          if (r.path.startsWith('/rest/v1/memberships')) {
            return { body: joined ? [membership(ALDER, 'worker')] : [] };
          }
          return undefined;
        },
      },
      { hash: `#invite=${INVITE}` },
    );
    await signInWithPassword('invitee@example.test');
    await userEvent.click(await screen.findByRole('button', { name: 'Join' }));
    expect(await screen.findByText(/You joined Alder Ridge Builders/)).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await signInWithPassword('worker@example.test');
    expect(await screen.findByText(/worker@example.test is not an active owner/)).toBeTruthy();
    expect(screen.queryByText(/You joined/)).toBeNull();
  });
});

describe('a kept sign-in that cannot be resumed', () => {
  it.each<[string, (r: SentRequest) => FakeAnswer | undefined, string]>([
    [
      'the backend is out of reach',
      (r) => {
        if (r.path.startsWith('/auth/v1/token')) throw new TypeError('Failed to fetch');
        return undefined;
      },
      'Failed to fetch',
    ],
    [
      'the backend does not answer',
      (r) => (r.path.startsWith('/auth/v1/token') ? (new Promise(() => {}) as never) : undefined),
      TIMED_OUT,
    ],
    [
      'the companies cannot be read',
      (r) =>
        r.path.startsWith('/rest/v1/tenants')
          ? { status: 500, body: { code: 'XX000', message: 'database down' } }
          : undefined,
      'database down',
    ],
  ])('ends "Signing in…" when %s, and forgets it', async (_case, extra, sentence) => {
    const invoke = desktop(KEPT);
    start(
      { tenants: [ALDER], memberships: [membership(ALDER, 'owner')], extra },
      { deps: { timeLimitMs: 50 } },
    );
    expect(screen.getByText('Signing in…')).toBeTruthy();
    expect((await screen.findByRole('alert')).textContent).toBe(
      `Please sign in again (${sentence})`,
    );
    expect(screen.getByLabelText('Password')).toBeTruthy();
    // A renewal that worked was kept again first; forgetting it comes last.
    expect(names(invoke).at(-1)).toBe('trusted_session_clear');
  });
});

describe('renewing a kept sign-in while the shell is open', () => {
  it.each<[string, () => FakeAnswer, boolean]>([
    ['refused', () => ({ status: 400, body: { msg: 'Invalid Refresh Token' } }), true],
    ['met by a server error', () => ({ status: 500, text: 'upstream down' }), false],
    ['rate limited', () => ({ status: 429, body: { msg: 'Request rate limit reached' } }), false],
    [
      'cut off by the network',
      () => {
        throw new TypeError('Failed to fetch');
      },
      false,
    ],
  ])('when %s: forgets it only when the backend refused it', async (_case, fail, forgets) => {
    let time = 0;
    let renewals = 0;
    let failing = true;
    const invoke = desktop(KEPT);
    start(
      {
        tenants: [ALDER],
        memberships: [membership(ALDER, 'owner')],
        extra: (r) => {
          if (!r.path.startsWith('/auth/v1/token?grant_type=refresh_token')) return undefined;
          renewals += 1;
          if (renewals > 1 && failing) return fail();
          return { body: authAnswer({ userId: USER, refreshToken: `rotated-${renewals}` }) };
        },
      },
      { deps: { now: () => time } },
    );
    await screen.findByText('Alder Ridge Builders', { selector: 'strong' });
    await waitFor(() => expect(names(invoke)).toContain('trusted_session_save'));
    invoke.mockClear();

    time = 3_600_000;
    visit('#/crew');
    // The dashboard the shell opened on says it could not refresh; that is not the line to read.
    const line = await waitFor(() => {
      const other = screen
        .getAllByRole('alert')
        .find((a) => !a.textContent?.startsWith('Could not refresh'));
      if (!other) throw new Error('no line yet');
      return other;
    });
    if (forgets) {
      expect(line.textContent).toContain('Your sign-in expired. Sign in again.');
      await waitFor(() => expect(names(invoke)).toEqual(['trusted_session_clear']));
      return;
    }
    expect(names(invoke)).toEqual([]);
    failing = false;
    visit('#/people');
    await waitFor(() => expect(names(invoke)).toEqual(['trusted_session_save']));
    expect(invoke.mock.calls[0]![1]).toEqual({
      email: 'owner@example.test',
      refreshToken: 'rotated-3',
      fresh: false,
    });
  });
});
