import { Button, Card, Checkbox, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BuildMode } from './settings';

export const KEEP_DAYS = 30;

export interface SignInScreenProps {
  mode: BuildMode;
  /** False when the page could not start: the form shows but does nothing. */
  ready: boolean;
  error: string;
  inviteHeld: boolean;
  stayOffered: boolean;
  sendCode: (email: string) => Promise<boolean>;
  signInWithCode: (email: string, code: string, stay: boolean) => Promise<void>;
  signInWithPassword: (email: string, password: string, stay: boolean) => Promise<void>;
  /** The address to start with (the owner of a company just made). */
  initialEmail?: string;
  /** A note above the form, such as the company just made. */
  notice?: string;
  /** Test builds with an invite link: the invited address sets its first password. */
  setInvitePassword?: () => void;
}

const TEXTS = {
  production: {
    eyebrow: 'GANTREX · ADMIN',
    hint: 'For owner and office roles (foremen: weekly hours). Sign in with the email your invite was sent to.',
    placeholder: 'name@company.ca',
  },
  test: {
    eyebrow: 'GANTREX · ADMIN · TEST · FAKE DATA ONLY',
    hint: 'For owner and office roles. Sign in with a seeded fake account, e.g. owner@example.test',
    placeholder: 'owner@example.test',
  },
} as const;

function StayOption({ stay, setStay }: { stay: boolean; setStay: (on: boolean) => void }) {
  return (
    <div class="auth-stay">
      <Checkbox
        label={`Stay signed in on this PC for ${KEEP_DAYS} days`}
        checked={stay}
        onChange={(event) => setStay(event.currentTarget.checked)}
      />
      {stay && (
        <p class="auth-hint">
          Only on your own office PC. Sign out to forget it. Kept safely in Windows (Credential
          Manager).
        </p>
      )}
    </div>
  );
}

export function SignInScreen(props: SignInScreenProps) {
  const { mode, ready, error, inviteHeld, stayOffered, notice, setInvitePassword } = props;
  const texts = TEXTS[mode];
  const [email, setEmail] = useState(props.initialEmail ?? '');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codeSent, setCodeSent] = useState(false);
  const [stay, setStay] = useState(false);
  const [busy, setBusy] = useState(false);

  async function act(work: () => Promise<void>): Promise<void> {
    if (!ready || busy) return;
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  }

  function submit(event: Event): void {
    event.preventDefault();
    if (mode === 'test') {
      void act(() => props.signInWithPassword(email, password, stay && stayOffered));
    } else if (!codeSent) {
      void act(async () => {
        if (await props.sendCode(email)) setCodeSent(true);
      });
    } else {
      void act(() => props.signInWithCode(email, code, stay && stayOffered));
    }
  }

  function newCode(): void {
    setCode('');
    setCodeSent(false);
  }

  const emailField = (
    <TextInput
      label="Email"
      type="email"
      name="email"
      autoComplete="username"
      placeholder={texts.placeholder}
      value={email}
      readOnly={codeSent}
      onInput={(event) => setEmail(event.currentTarget.value)}
    />
  );

  return (
    <main class="auth-page">
      <Card raised class="auth-narrow">
        <p class="auth-eyebrow">{texts.eyebrow}</p>
        <h1>Admin app</h1>
        <p class="auth-hint">{texts.hint}</p>
        {inviteHeld && (
          <StatusBox tone="info">
            You opened an invite link. Sign in with the email the invite was sent to, then press
            Join.
          </StatusBox>
        )}
        {notice && <StatusBox tone="ok">{notice}</StatusBox>}
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <form class="auth-form" noValidate onSubmit={submit}>
          {emailField}
          {mode === 'test' && (
            <>
              <TextInput
                label="Password"
                type="password"
                name="password"
                autoComplete="current-password"
                value={password}
                onInput={(event) => setPassword(event.currentTarget.value)}
              />
              {stayOffered && <StayOption stay={stay} setStay={setStay} />}
              <Button type="submit" variant="primary" size="large" busy={busy}>
                {busy ? 'Signing in…' : 'Sign in'}
              </Button>
              {inviteHeld && setInvitePassword && (
                <Button variant="quiet" onClick={setInvitePassword} disabled={busy}>
                  No password yet? Set one for this invite
                </Button>
              )}
            </>
          )}
          {mode === 'production' && !codeSent && (
            <Button
              type="submit"
              variant="primary"
              size="large"
              busy={busy}
              disabled={email.trim() === ''}
            >
              {busy ? 'Sending…' : 'Email me a code'}
            </Button>
          )}
          {mode === 'production' && codeSent && (
            <>
              <StatusBox tone="info">
                We emailed a 6-digit code to {email.trim().toLowerCase()}. It can take a minute;
                check spam too.
              </StatusBox>
              <TextInput
                label="Code from the email"
                name="code"
                inputMode="numeric"
                autoComplete="one-time-code"
                value={code}
                onInput={(event) => setCode(event.currentTarget.value)}
              />
              {stayOffered && <StayOption stay={stay} setStay={setStay} />}
              <Button type="submit" variant="primary" size="large" busy={busy}>
                {busy ? 'Signing in…' : 'Sign in'}
              </Button>
              <Button variant="quiet" onClick={newCode} disabled={busy}>
                Send a new code
              </Button>
            </>
          )}
        </form>
      </Card>
    </main>
  );
}
