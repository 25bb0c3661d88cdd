import { describe, expect, it } from 'vitest';
import type { Invite } from './invites';
import {
  INVITE_PROBLEMS,
  inviteLink,
  shownInviteLink,
  inviteProblem,
  inviteState,
  projectsText,
  sendOutcome,
  sortInvites,
  stateNote,
} from './invites';

const NOW = Date.parse('2026-12-15T12:00:00Z');
const HOUR = 3_600_000;

function invite(fields: Partial<Invite>): Invite {
  return {
    id: 'i',
    tenant_id: 't',
    email: 'a@example.test',
    display_name: 'A',
    role: 'worker',
    invited_by: null,
    created_at: '2026-12-10T12:00:00Z',
    expires_at: new Date(NOW + 72 * HOUR).toISOString(),
    sent_at: null,
    send_count: 0,
    redeemed_at: null,
    revoked_at: null,
    ...fields,
  };
}

describe('invite states', () => {
  it.each([
    [
      { redeemed_at: '2026-12-11T12:00:00Z', revoked_at: '2026-12-12T12:00:00Z' },
      'used',
      'joined Dec 11',
    ],
    [{ revoked_at: '2026-12-12T12:00:00Z' }, 'cancelled', 'cancelled Dec 12'],
    [{ expires_at: new Date(NOW).toISOString() }, 'expired', 'expired Dec 15'],
    [{ expires_at: new Date(NOW + 30 * HOUR).toISOString() }, 'open', 'expires in 2 days'],
    [{ expires_at: new Date(NOW + 20 * HOUR).toISOString() }, 'open', 'expires within a day'],
    [{ expires_at: new Date(NOW + 24 * HOUR).toISOString() }, 'open', 'expires within a day'],
    [{ expires_at: new Date(NOW + 7 * 24 * HOUR).toISOString() }, 'open', 'expires in 7 days'],
  ])('%j is %s, "%s"', (fields, state, note) => {
    expect(inviteState(invite(fields), NOW)).toBe(state);
    expect(stateNote(invite(fields), NOW)).toBe(note);
  });

  it('sorts by state, then by name', () => {
    const rows = [
      invite({ display_name: 'zed', revoked_at: '2026-12-12T12:00:00Z' }),
      invite({ display_name: 'Bea', redeemed_at: '2026-12-12T12:00:00Z' }),
      invite({ display_name: 'amy', redeemed_at: '2026-12-12T12:00:00Z' }),
      invite({ display_name: 'Yan', expires_at: '2026-12-01T00:00:00Z' }),
      invite({ display_name: 'Ola' }),
    ];
    expect(sortInvites(rows, NOW).map((row) => row.display_name)).toEqual([
      'Ola',
      'Yan',
      'amy',
      'Bea',
      'zed',
    ]);
  });
});

describe('the invite form and link', () => {
  it.each([
    ['   ', 'worker', INVITE_PROBLEMS.name],
    ['x'.repeat(121), 'worker', INVITE_PROBLEMS.nameLong],
    [` ${'x'.repeat(120)} `, 'worker', ''],
    ['Nia', 'office', INVITE_PROBLEMS.role],
    ['Nia', 'foreman', ''],
  ])('name %j, role %s: %j', (name, role, problem) => {
    expect(inviteProblem(name, role, ['worker', 'foreman'])).toBe(problem);
  });

  it('builds the link from the origin without its trailing slashes', () => {
    expect(inviteLink('https://app.example.test/', 'ab'.repeat(16))).toBe(
      `https://app.example.test/#invite=${'ab'.repeat(16)}`,
    );
  });

  const token = 'ab'.repeat(16);
  it.each([
    [
      'the link the e-mail carries',
      `https://office.example.test/#invite=${token}`,
      'app://gantrex',
      `https://office.example.test/#invite=${token}`,
    ],
    [
      "the page's own web address when the backend answered none",
      undefined,
      'http://127.0.0.1:54323/',
      `http://127.0.0.1:54323/#invite=${token}`,
    ],
    ['nothing inside the desktop program without an answer', undefined, 'app://gantrex', null],
    [
      'no answered link of another invite',
      `https://x.example.test/#invite=${'cd'.repeat(16)}`,
      'app://gantrex',
      null,
    ],
    [
      'no answered link that is not a web address',
      `javascript:alert(1)//#invite=${token}`,
      'app://gantrex',
      null,
    ],
  ])('shows %s', (_, answered, origin, shown) => {
    expect(shownInviteLink(answered, origin, token)).toBe(shown);
  });

  it('names projects, an inactive one by the start of its id', () => {
    const projects = [
      { id: 'a3000000-0000-4000-8000-000000000001', tenant_id: 't', name: 'Harbourview' },
    ];
    expect(
      projectsText(
        ['a3000000-0000-4000-8000-000000000001', 'b9999999-0000-4000-8000-000000000001'],
        projects,
      ),
    ).toBe('Harbourview, b9999999');
    expect(projectsText([], projects)).toBe('—');
  });

  it.each([
    [{ sent: true }, 'Email sent.'],
    [{ sent: false }, 'Test mode: no email was sent. Give the person the link below.'],
    [
      { error: 'HTTP 502' },
      'The invite is made, but the email could not be sent (HTTP 502). Give the person the link below.',
    ],
  ])('e-mail outcome %j', (result, sentence) => {
    expect(sendOutcome(result)).toBe(sentence);
  });

  it('asks for a new invite when there is no link to hand over', () => {
    expect(sendOutcome({ error: 'HTTP 502' }, false)).toBe(
      'The invite is made, but the email could not be sent (HTTP 502). Cancel this invite and send a new one when email works again.',
    );
  });
});
