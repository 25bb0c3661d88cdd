import { Button } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import { Narrow } from './Narrow';
import type { ConnectionSettings } from './settings';
import { callUnsubscribe, type UnsubscribeAnswer } from './unsubscribe';

export const NOT_VALID =
  'This link is not valid or has expired. Reply to the email and ask to be removed.';

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

type Step =
  | { at: 'checking' }
  | { at: 'asking'; answer: UnsubscribeAnswer; busy: boolean }
  | { at: 'done'; answer: UnsubscribeAnswer }
  | { at: 'not valid' };

export interface UnsubscribePageProps {
  token: string;
  settings: ConnectionSettings;
  fetch?: Fetch;
}

/** The public page of an unsubscribe link; it needs no sign-in. */
export function UnsubscribePage({ token, settings, fetch }: UnsubscribePageProps) {
  const [step, setStep] = useState<Step>({ at: 'checking' });

  useEffect(() => {
    let current = true;
    void callUnsubscribe(settings, token, 'GET', fetch).then((answer) => {
      if (!current) return;
      if (!answer) setStep({ at: 'not valid' });
      else if (answer.already) setStep({ at: 'done', answer });
      else setStep({ at: 'asking', answer, busy: false });
    });
    return () => {
      current = false;
    };
  }, [settings, token, fetch]);

  function unsubscribe(answer: UnsubscribeAnswer): void {
    setStep({ at: 'asking', answer, busy: true });
    void callUnsubscribe(settings, token, 'POST', fetch).then((done) =>
      setStep(done ? { at: 'done', answer: done } : { at: 'not valid' }),
    );
  }

  return (
    <Narrow>
      <h1>Unsubscribe</h1>
      {step.at === 'checking' && (
        <p class="auth-hint" role="status">
          Checking the link…
        </p>
      )}
      {step.at === 'not valid' && <p role="alert">{NOT_VALID}</p>}
      {step.at === 'asking' && (
        <>
          <p>
            Stop all emails from <strong>{step.answer.company}</strong> to {step.answer.email}?
          </p>
          <Button variant="primary" busy={step.busy} onClick={() => unsubscribe(step.answer)}>
            Unsubscribe
          </Button>
        </>
      )}
      {step.at === 'done' && (
        <p role="status">
          Done. {step.answer.company} will not email {step.answer.email} again.
        </p>
      )}
    </Narrow>
  );
}
