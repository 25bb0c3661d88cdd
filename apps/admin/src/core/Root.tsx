import { useEffect, useRef, useState } from 'preact/hooks';
import type { ClientDeps, BackendClient, Session } from './api';
import { createClient } from './api';
import { AppShell } from './AppShell';
import { forgetKeptSignIn, hasBridge, keepSignIn, loadKeptSignIn } from './bridge';
import type { UsableCompany } from './companies';
import { loadCompanies } from './companies';
import { errorText } from './errorText';
import { CompaniesLoadScreen } from './CompaniesLoadScreen';
import type { FirstStart } from './FirstStartScreen';
import { FirstStartScreen } from './FirstStartScreen';
import { JoinPasswordStep, JoinScreen } from './JoinScreen';
import { Narrow } from './Narrow';
import { NoAccessScreen } from './NoAccessScreen';
import type { BackendDescription, ConnectionSettings } from './settings';
import { backendProblem } from './settings';
import { readStartFragments } from './signInRules';
import { SignInScreen } from './SignInScreen';
import { UnsubscribePage } from './UnsubscribePage';
import './auth.css';

export const KEPT_NOTICE = 'This PC stays signed in for 30 days. Sign out to forget it.';

export interface RootProps {
  settings: ConnectionSettings;
  /** The page address's fragment at start. */
  startHash: string;
  clientDeps?: ClientDeps;
}

function startClient(
  settings: ConnectionSettings,
  deps: ClientDeps | undefined,
): { client: BackendClient | null; startError: string } {
  try {
    return { client: createClient(settings, deps), startError: '' };
  } catch (failure) {
    return { client: null, startError: errorText(failure) };
  }
}

/** Decides what the window shows, from the first paint to sign-out. */
export function Root({ settings, startHash, clientDeps }: RootProps) {
  const [{ client: madeClient, startError }] = useState(() => startClient(settings, clientDeps));
  const [fragments] = useState(() => readStartFragments(startHash));
  const [inviteToken, setInviteToken] = useState(fragments.inviteToken);
  // A production page first asks the backend what it is: it refuses a
  // development backend, and a new office backend shows its first start.
  const [reading, setReading] = useState(
    () => madeClient !== null && settings.mode === 'production',
  );
  const [refusal, setRefusal] = useState('');
  const [firstStart, setFirstStart] = useState(false);
  const [welcome, setWelcome] = useState<FirstStart | null>(null);
  const [joinPassword, setJoinPassword] = useState(false);
  const client = refusal ? null : madeClient;
  const [resuming, setResuming] = useState(() => madeClient !== null && hasBridge());
  const [email, setEmail] = useState('');
  const [companies, setCompanies] = useState<UsableCompany[] | null>(null);
  const [chosenId, setChosenId] = useState('');
  const [firstNotice, setFirstNotice] = useState('');
  const [joinedMessage, setJoinedMessage] = useState('');
  const [error, setError] = useState(startError);
  // The companies being read again after an invite: null when no such read is
  // under way, else its failure's sentence (empty while it runs).
  const [reload, setReload] = useState<{ error: string } | null>(null);
  // Whether the current session is stored on this PC; read by the session
  // listener at the moment of each event, so it lives outside the render state.
  const kept = useRef(false);
  // Which sign-in the page is in. Every sign-in and sign-out moves it on, and
  // work started under an earlier one drops its answer: a late company list
  // must never bring back a person who has signed out.
  const signInNumber = useRef(0);

  function still(number: number): boolean {
    return signInNumber.current === number;
  }

  function showCompanies(session: Session, list: UsableCompany[]): void {
    setEmail(session.email);
    setCompanies(list);
    setChosenId(list[0]?.id ?? '');
  }

  useEffect(() => {
    const client = madeClient;
    if (!client) return;
    client.onSession((event, session) => {
      if (event === 'refresh' && kept.current && session) {
        const number = signInNumber.current;
        keepSignIn(session.email, session.refreshToken, false).catch(() => {
          if (still(number)) kept.current = false;
        });
      } else if (event === 'expired' || event === 'signout') {
        kept.current = false;
        void forgetKeptSignIn();
      }
    });
    void start(client);
    return () => client.onSession(null);
  }, []);

  async function start(client: BackendClient): Promise<void> {
    if (settings.mode === 'production') {
      let described: BackendDescription | null = null;
      try {
        described = await client.describeBackend();
      } catch {
        // Unreachable or unreadable: the sign-in itself then says what is wrong.
      }
      const problem = described ? backendProblem(settings.mode, described) : null;
      setReading(false);
      if (problem) {
        setRefusal(problem);
        setError(problem);
        setResuming(false);
        return;
      }
      setFirstStart(described?.firstStart ?? false);
    }
    if (hasBridge()) await resumeKeptSignIn(client);
  }

  async function resumeKeptSignIn(client: BackendClient): Promise<void> {
    const number = signInNumber.current;
    try {
      const stored = await loadKeptSignIn();
      if (stored && still(number)) {
        kept.current = true;
        const session = await client.resume(stored.refreshToken);
        const list = await loadCompanies(client, session);
        if (still(number)) showCompanies(session, list);
      }
    } catch (failure) {
      if (!still(number)) return;
      kept.current = false;
      void forgetKeptSignIn();
      setError(`Please sign in again (${errorText(failure)})`);
    } finally {
      setResuming(false);
    }
  }

  async function completeSignIn(attempt: () => Promise<Session>, stay: boolean): Promise<void> {
    if (!client) return;
    const number = ++signInNumber.current;
    setError('');
    setFirstNotice('');
    try {
      const session = await attempt();
      if (!still(number)) return;
      kept.current = false;
      if (stay && hasBridge()) {
        try {
          await keepSignIn(session.email, session.refreshToken, true);
          if (!still(number)) return;
          kept.current = true;
          setFirstNotice(KEPT_NOTICE);
        } catch (failure) {
          if (!still(number)) return;
          setFirstNotice(
            `Signed in, but this PC could not keep the sign-in: ${errorText(failure)}`,
          );
        }
      } else {
        void forgetKeptSignIn();
      }
      const list = await loadCompanies(client, session);
      if (still(number)) showCompanies(session, list);
    } catch (failure) {
      if (still(number)) setError(errorText(failure));
    }
  }

  async function sendCode(address: string): Promise<boolean> {
    if (!client) return false;
    setError('');
    try {
      await client.sendCode(address);
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    }
  }

  function endJoin(message: string): void {
    setInviteToken(null);
    setJoinedMessage(message);
    reloadCompanies();
  }

  function reloadCompanies(): void {
    const session = client?.session();
    if (!client || !session) return;
    const number = signInNumber.current;
    setReload({ error: '' });
    loadCompanies(client, session).then(
      (list) => {
        if (!still(number)) return;
        setReload(null);
        showCompanies(session, list);
      },
      (failure: unknown) => {
        if (still(number)) setReload({ error: errorText(failure) });
      },
    );
  }

  function signOut(): void {
    signInNumber.current += 1;
    void client?.signOut();
    setFirstNotice('');
    setJoinedMessage('');
    setWelcome(null);
    setError(refusal || startError);
    setReload(null);
    setEmail('');
    setCompanies(null);
    setChosenId('');
  }

  if (fragments.unsubscribeToken) {
    return (
      <UnsubscribePage
        token={fragments.unsubscribeToken}
        settings={settings}
        fetch={clientDeps?.fetch}
      />
    );
  }
  if (reading) {
    return (
      <Narrow>
        <p class="auth-hint">Connecting…</p>
      </Narrow>
    );
  }
  if (resuming) {
    return (
      <Narrow>
        <p class="auth-hint">Signing in…</p>
      </Narrow>
    );
  }
  if (!client || !email || !companies) {
    if (client && firstStart && !inviteToken) {
      return (
        <FirstStartScreen
          client={client}
          onDone={(made) => {
            setFirstStart(false);
            setWelcome(made);
          }}
        />
      );
    }
    if (client && joinPassword && inviteToken && settings.mode === 'test') {
      return (
        <JoinPasswordStep
          client={client}
          inviteToken={inviteToken}
          signIn={async (address, password) => {
            await completeSignIn(() => client.signIn(address, password), false);
            setJoinPassword(false);
          }}
          back={() => setJoinPassword(false)}
        />
      );
    }
    return (
      <SignInScreen
        key={welcome?.email ?? ''}
        initialEmail={welcome?.email ?? ''}
        notice={
          welcome
            ? `${welcome.company} is ready. Sign in as its owner with a code sent to ${welcome.email}.`
            : ''
        }
        setInvitePassword={
          settings.mode === 'test' && client ? () => setJoinPassword(true) : undefined
        }
        mode={settings.mode}
        ready={client !== null}
        error={error}
        inviteHeld={inviteToken !== null}
        stayOffered={hasBridge()}
        sendCode={sendCode}
        signInWithCode={(address, code, stay) =>
          completeSignIn(() => client!.verifyCode(address, code), stay)
        }
        signInWithPassword={(address, password, stay) =>
          completeSignIn(() => client!.signIn(address, password), stay)
        }
      />
    );
  }
  if (inviteToken) {
    return <JoinScreen client={client} email={email} inviteToken={inviteToken} onEnd={endJoin} />;
  }
  if (reload) {
    return <CompaniesLoadScreen error={reload.error} retry={reloadCompanies} signOut={signOut} />;
  }
  const company = companies.find((choice) => choice.id === chosenId) ?? companies[0];
  if (!company) {
    return <NoAccessScreen email={email} joinedMessage={joinedMessage} signOut={signOut} />;
  }
  return (
    <AppShell
      key={company.id}
      client={client}
      email={email}
      company={company}
      companies={companies}
      chooseCompany={setChosenId}
      signOut={signOut}
      firstNotice={firstNotice}
      clearFirstNotice={() => setFirstNotice('')}
    />
  );
}
