import { Button, Card, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from './api';
import { roleLabel } from './companies';
import { Narrow } from './Narrow';
import { checkSignInEmail } from './signInRules';
import { useAction } from './useAction';

export interface JoinScreenProps {
  client: BackendClient;
  email: string;
  inviteToken: string;
  /** Ends the screen, with the message to keep ("" for none). */
  onEnd: (message: string) => void;
}

function dropFragment(): void {
  history.replaceState(history.state, '', location.pathname);
}

function joinedMessage(answer: unknown): string {
  const { company, role } = (answer ?? {}) as { company?: unknown; role?: unknown };
  return `You joined ${String(company ?? '')} as ${roleLabel(String(role ?? ''))}.`;
}

export function JoinScreen({ client, email, inviteToken, onEnd }: JoinScreenProps) {
  const { error, busy, run } = useAction();

  function join(): void {
    void run(async () => {
      const answer = await client.rpc('redeem_invite', { p_token: inviteToken });
      dropFragment();
      onEnd(joinedMessage(answer));
    });
  }

  function notNow(): void {
    dropFragment();
    onEnd('');
  }

  return (
    <Narrow>
      <h1>Join a company</h1>
      <p class="auth-hint">
        You opened an invite link while signed in as <b>{email}</b>. The invite must be for this
        email.
      </p>
      {error && (
        <p class="auth-error" role="alert">
          {error}
        </p>
      )}
      <div class="auth-actions">
        <button type="button" class="auth-primary" onClick={join} disabled={busy}>
          {busy ? 'Joining…' : 'Join'}
        </button>
        <button type="button" class="auth-secondary" onClick={notNow} disabled={busy}>
          Not now
        </button>
      </div>
    </Narrow>
  );
}

export const PASSWORD_RULE = 'Choose a password of 8 to 72 characters.';

/** The first password's rule, as the backend checks it (bcrypt reads 72 bytes). */
export function checkNewPassword(password: string): string | null {
  const bytes = new TextEncoder().encode(password).length;
  return password.length < 8 || bytes > 72 ? PASSWORD_RULE : null;
}

export interface JoinPasswordStepProps {
  client: BackendClient;
  inviteToken: string;
  /** Signs in with the new password; the join screen follows. */
  signIn: (email: string, password: string) => Promise<void>;
  back: () => void;
}

/**
 * Test builds sign in by password only, and an invited address has none
 * yet: the invite link lets that address set its first one, then sign in
 * and join. The demo backend alone takes it.
 */
export function JoinPasswordStep({ client, inviteToken, signIn, back }: JoinPasswordStepProps) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const { error, busy, run } = useAction();

  function submit(event: Event): void {
    event.preventDefault();
    if (busy) return;
    void run(async () => {
      const address = checkSignInEmail(email, 'test');
      if (!address.ok) throw new Error(address.problem);
      const problem = checkNewPassword(password);
      if (problem) throw new Error(problem);
      await client.invokePublic('invite-password', {
        token: inviteToken,
        email: address.value,
        password,
      });
      await signIn(address.value, password);
    });
  }

  return (
    <main class="auth-page">
      <Card raised class="auth-narrow">
        <p class="auth-eyebrow">GANTREX · ADMIN · TEST · FAKE DATA ONLY</p>
        <h1>Join a company</h1>
        <p class="auth-hint">
          Set a password for the email the invite was sent to. You are then signed in and can press
          Join.
        </p>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <form class="auth-form" noValidate onSubmit={submit}>
          <TextInput
            label="Email"
            type="email"
            name="email"
            autoComplete="username"
            placeholder="name@example.test"
            value={email}
            onInput={(event) => setEmail(event.currentTarget.value)}
          />
          <TextInput
            label="New password"
            type="password"
            name="new-password"
            autoComplete="new-password"
            help="8 to 72 characters."
            value={password}
            onInput={(event) => setPassword(event.currentTarget.value)}
          />
          <Button type="submit" variant="primary" size="large" busy={busy}>
            {busy ? 'Setting the password…' : 'Set password and sign in'}
          </Button>
          <Button variant="quiet" onClick={back} disabled={busy}>
            Back to sign-in
          </Button>
        </form>
      </Card>
    </main>
  );
}
