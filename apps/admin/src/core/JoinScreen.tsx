import type { BackendClient } from './api';
import { roleLabel } from './companies';
import { Narrow } from './Narrow';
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
