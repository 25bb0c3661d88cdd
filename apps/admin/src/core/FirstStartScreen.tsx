import { Button, Card, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from './api';
import { checkSignInEmail } from './signInRules';
import { useAction } from './useAction';

export const NAME_LIMIT = 120;

export interface FirstStart {
  company: string;
  email: string;
}

export interface FirstStartForm {
  company: string;
  ownerName: string;
  email: string;
}

/** The form's first problem, or null; the values as they are sent. */
export function checkFirstStart(form: FirstStartForm): {
  problem: string | null;
  body: { company_name: string; owner_name: string; owner_email: string };
} {
  const company = form.company.trim();
  const ownerName = form.ownerName.trim();
  const email = checkSignInEmail(form.email, 'production');
  const body = {
    company_name: company,
    owner_name: ownerName,
    owner_email: email.ok ? email.value : '',
  };
  let problem: string | null = null;
  if (company === '') problem = 'Type the company’s name.';
  else if (company.length > NAME_LIMIT)
    problem = 'The company name is too long (120 characters at most).';
  else if (ownerName === '') problem = 'Type your name.';
  else if (ownerName.length > NAME_LIMIT)
    problem = 'Your name is too long (120 characters at most).';
  else if (!email.ok) problem = email.problem;
  return { problem, body };
}

export interface FirstStartScreenProps {
  client: BackendClient;
  /** The company is made: its name and the owner's address as stored. */
  onDone: (made: FirstStart) => void;
}

/**
 * Shown only by an office backend that holds no company yet: its first
 * owner names the company, then signs in by code and invites the others.
 */
export function FirstStartScreen({ client, onDone }: FirstStartScreenProps) {
  const [form, setForm] = useState<FirstStartForm>({ company: '', ownerName: '', email: '' });
  const { error, busy, run } = useAction();

  function submit(event: Event): void {
    event.preventDefault();
    if (busy) return;
    void run(async () => {
      const { problem, body } = checkFirstStart(form);
      if (problem) throw new Error(problem);
      const made = await client.invokePublic<{ company?: unknown; email?: unknown }>(
        'office-first-start',
        body,
      );
      onDone({
        company: typeof made?.company === 'string' ? made.company : body.company_name,
        email: typeof made?.email === 'string' ? made.email : body.owner_email,
      });
    });
  }

  const field = (name: keyof FirstStartForm) => (event: { currentTarget: HTMLInputElement }) =>
    setForm((now) => ({ ...now, [name]: event.currentTarget.value }));

  return (
    <main class="auth-page">
      <Card raised class="auth-narrow">
        <p class="auth-eyebrow">GANTREX · ADMIN</p>
        <h1>Set up your company</h1>
        <p class="auth-hint">
          This office backend is new. Name your company and yourself, its owner: you then sign in
          with a code sent to your email and invite everyone else from People &amp; invites.
        </p>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <form class="auth-form" noValidate onSubmit={submit}>
          <TextInput
            label="Company name"
            name="company"
            autoComplete="organization"
            value={form.company}
            onInput={field('company')}
          />
          <TextInput
            label="Your name"
            name="name"
            autoComplete="name"
            value={form.ownerName}
            onInput={field('ownerName')}
          />
          <TextInput
            label="Your email"
            type="email"
            name="email"
            autoComplete="email"
            placeholder="name@company.ca"
            value={form.email}
            onInput={field('email')}
          />
          <Button type="submit" variant="primary" size="large" busy={busy}>
            {busy ? 'Creating…' : 'Create the company'}
          </Button>
        </form>
      </Card>
    </main>
  );
}
