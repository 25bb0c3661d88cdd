import { useState } from 'preact/hooks';
import type { BuildMode } from './settings';
import { Narrow } from './Narrow';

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
      <label>
        <input
          type="checkbox"
          checked={stay}
          onChange={(event) => setStay(event.currentTarget.checked)}
        />{' '}
        Stay signed in on this PC for {KEEP_DAYS} days
      </label>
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
  const { mode, ready, error, inviteHeld, stayOffered } = props;
  const texts = TEXTS[mode];
  const [email, setEmail] = useState('');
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
    <label class="auth-field">
      Email
      <input
        type="email"
        name="email"
        autoComplete="username"
        placeholder={texts.placeholder}
        value={email}
        readOnly={codeSent}
        onInput={(event) => setEmail(event.currentTarget.value)}
      />
    </label>
  );

  return (
    <Narrow>
      <p class="auth-eyebrow">{texts.eyebrow}</p>
      <h1>Admin app</h1>
      <p class="auth-hint">{texts.hint}</p>
      {inviteHeld && (
        <p class="auth-note">
          You opened an invite link. Sign in with the email the invite was sent to, then press Join.
        </p>
      )}
      {error && (
        <p class="auth-error" role="alert">
          {error}
        </p>
      )}
      <form class="auth-form" noValidate onSubmit={submit}>
        {emailField}
        {mode === 'test' && (
          <>
            <label class="auth-field">
              Password
              <input
                type="password"
                name="password"
                autoComplete="current-password"
                value={password}
                onInput={(event) => setPassword(event.currentTarget.value)}
              />
            </label>
            {stayOffered && <StayOption stay={stay} setStay={setStay} />}
            <button type="submit" class="auth-primary" disabled={busy}>
              {busy ? 'Signing in…' : 'Sign in'}
            </button>
          </>
        )}
        {mode === 'production' && !codeSent && (
          <button type="submit" class="auth-primary" disabled={busy || email.trim() === ''}>
            {busy ? 'Sending…' : 'Email me a code'}
          </button>
        )}
        {mode === 'production' && codeSent && (
          <>
            <p class="auth-note">
              We emailed a 6-digit code to {email.trim().toLowerCase()}. It can take a minute; check
              spam too.
            </p>
            <label class="auth-field">
              Code from the email
              <input
                type="text"
                name="code"
                inputMode="numeric"
                autoComplete="one-time-code"
                value={code}
                onInput={(event) => setCode(event.currentTarget.value)}
              />
            </label>
            {stayOffered && <StayOption stay={stay} setStay={setStay} />}
            <button type="submit" class="auth-primary" disabled={busy}>
              {busy ? 'Signing in…' : 'Sign in'}
            </button>
            <button type="button" class="auth-secondary" onClick={newCode} disabled={busy}>
              Send a new code
            </button>
          </>
        )}
      </form>
    </Narrow>
  );
}
