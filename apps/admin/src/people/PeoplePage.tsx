import {
  Button,
  Card,
  Checkbox,
  EmptyRow,
  Select,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { roleLabel } from '../core/companies';
import { ContactField } from '../core/ContactField';
import { emailProblem } from '../core/email';
import { errorText } from '../core/errorText';
import type { ActiveProject } from '../core/shell/pages';
import { useAction } from '../core/useAction';
import type { Invite } from './invites';
import {
  inviteProblem,
  inviteState,
  NAME_MAX,
  projectsText,
  sendOutcome,
  shownInviteLink,
  sortInvites,
  stateNote,
} from './invites';
import { invitableRoles } from './roles';
import './people.css';

export interface PeoplePageProps {
  client: BackendClient;
  companyId: string;
  myRole: string;
  projects: ActiveProject[];
}

const INVITE_COLUMNS =
  'id,tenant_id,email,display_name,role,invited_by,created_at,expires_at,sent_at,send_count,redeemed_at,revoked_at';

interface Loaded {
  invites: Invite[];
  projectsOf: Map<string, string[]>;
  at: number;
}

async function loadInvites(client: BackendClient, companyId: string): Promise<Loaded> {
  const [invites, links] = await Promise.all([
    client.select<Invite>(
      'invites',
      `select=${INVITE_COLUMNS}&tenant_id=eq.${companyId}&order=created_at.desc&limit=200`,
    ),
    client.select<{ invite_id: string; project_id: string }>(
      'invite_projects',
      `select=invite_id,project_id&tenant_id=eq.${companyId}`,
    ),
  ]);
  const projectsOf = new Map<string, string[]>();
  for (const link of links)
    projectsOf.set(link.invite_id, [...(projectsOf.get(link.invite_id) ?? []), link.project_id]);
  return {
    invites: invites.filter((invite) => invite.tenant_id === companyId),
    projectsOf,
    at: Date.now(),
  };
}

interface Result {
  text: string;
  /** The link the e-mail carries; null when none can be shown here. */
  link: string | null;
}

/** The People & invites page: invite a person by e-mail, and the company's invitations. */
export default function PeoplePage({ client, companyId, myRole, projects }: PeoplePageProps) {
  const invitable = invitableRoles(myRole);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<string>(invitable[0] ?? '');
  const [chosen, setChosen] = useState<string[]>([]);
  const [result, setResult] = useState<Result | null>(null);
  // A new e-mail field after each send, so the emptied one shows no problem.
  const [emailField, setEmailField] = useState(0);
  const { error, setError, busy, run } = useAction();
  const alive = useRef(true);
  const latest = useRef(0);

  const load = useCallback(async () => {
    const ticket = ++latest.current;
    try {
      const data = await loadInvites(client, companyId);
      if (alive.current && ticket === latest.current) setLoaded(data);
    } catch (failure) {
      if (alive.current && ticket === latest.current) setError(errorText(failure));
    }
  }, [client, companyId, setError]);

  useEffect(() => {
    alive.current = true;
    const timer = setTimeout(() => void load(), 0);
    return () => {
      alive.current = false;
      clearTimeout(timer);
    };
  }, [load]);

  function send(): void {
    if (emailProblem(email, true)) return;
    const problem = inviteProblem(name, role, invitable);
    if (problem) {
      setError(problem);
      return;
    }
    void run(async () => {
      setResult(null);
      const answer = await client.rpc<{ invite_id: string; token: string }>('create_invite', {
        p_tenant_id: companyId,
        p_email: email.trim(),
        p_display_name: name,
        p_role: role,
        p_project_ids: chosen,
      });
      let outcome: { sent: boolean } | { error: string };
      let answered: unknown;
      try {
        const sent = await client.invoke<{ sent?: unknown; link?: unknown }>('send-invite', {
          tenant_id: companyId,
          invite_id: answer.invite_id,
          token: answer.token,
        });
        outcome = { sent: sent?.sent === true };
        answered = sent?.link;
      } catch (failure) {
        outcome = { error: errorText(failure) };
      }
      const link = shownInviteLink(answered, window.location.origin, answer.token);
      if (!alive.current) return;
      setResult({
        text: `Invite for ${name.trim()} (${email.trim().toLowerCase()}) is ready. ${sendOutcome(
          outcome,
          link !== null,
        )}`,
        link,
      });
      setName('');
      setEmail('');
      setChosen([]);
      setEmailField((count) => count + 1);
      void load();
    });
  }

  function cancel(invite: Invite): void {
    void run(async () => {
      await client.rpc('revoke_invite', { p_tenant_id: companyId, p_invite_id: invite.id });
      await load();
    });
  }

  const rows = loaded ? sortInvites(loaded.invites, loaded.at) : [];

  return (
    <section class="ppl-page">
      <h1>People &amp; invites</h1>
      {error && <StatusBox tone="error">{error}</StatusBox>}

      {invitable.length === 0 ? (
        <p>Your role cannot invite people.</p>
      ) : (
        <Card class="ppl-invite">
          <h2>Invite a person</h2>
          <p class="ppl-note">
            They get an email with a link. The link works once and expires in 7 days.
            {client.mode === 'test' && ' Dev: fake @example.test addresses only.'}
          </p>
          <form
            noValidate
            onSubmit={(event) => {
              event.preventDefault();
              send();
            }}
          >
            <TextInput
              label="Name"
              maxLength={NAME_MAX}
              value={name}
              onInput={(event) => setName(event.currentTarget.value)}
            />
            <ContactField
              key={emailField}
              kind="email"
              label="Email"
              required
              value={email}
              onChange={setEmail}
            />
            <Select
              label="Role"
              options={invitable.map((value) => ({ value, label: roleLabel(value) }))}
              value={role}
              onChange={(event) => setRole(event.currentTarget.value)}
            />
            {projects.length > 0 && (
              <fieldset class="ppl-projects">
                <legend>Projects (you can change this later)</legend>
                {projects.map((project) => (
                  <Checkbox
                    key={project.id}
                    label={project.name}
                    checked={chosen.includes(project.id)}
                    onChange={(event) => {
                      const on = event.currentTarget.checked;
                      setChosen((current) =>
                        on ? [...current, project.id] : current.filter((id) => id !== project.id),
                      );
                    }}
                  />
                ))}
              </fieldset>
            )}
            <Button type="submit" variant="primary" disabled={busy}>
              {busy ? 'Sending…' : 'Send invite'}
            </Button>
          </form>
          {result && (
            <div class="ppl-result" role="status">
              <p>{result.text}</p>
              {result.link !== null && (
                <>
                  <code class="ppl-link">{result.link}</code>
                  <Button
                    size="small"
                    onClick={() => void navigator.clipboard?.writeText(result.link ?? '')}
                  >
                    Copy link
                  </Button>
                  <p class="ppl-note">
                    This link is shown only now. If it gets lost, cancel the invite and send a new
                    one.
                  </p>
                </>
              )}
            </div>
          )}
        </Card>
      )}

      <Table label="Invites" class="ppl-invites">
        <thead>
          <tr>
            <th scope="col">Person</th>
            <th scope="col">Role</th>
            <th scope="col">Projects</th>
            <th scope="col">Status</th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {loaded && rows.length === 0 && <EmptyRow columns={5}>No invites yet.</EmptyRow>}
          {loaded &&
            rows.map((invite) => {
              const state = inviteState(invite, loaded.at);
              return (
                <tr key={invite.id} class={state === 'open' ? undefined : 'inactive'}>
                  <td>
                    {invite.display_name}
                    <small class="ppl-small">{invite.email}</small>
                  </td>
                  <td>{roleLabel(invite.role)}</td>
                  <td>{projectsText(loaded.projectsOf.get(invite.id) ?? [], projects)}</td>
                  <td>
                    {state}
                    <small class="ppl-small">{stateNote(invite, loaded.at)}</small>
                  </td>
                  <td>
                    {state === 'open' && (invitable as string[]).includes(invite.role) && (
                      <Button
                        variant="danger"
                        size="small"
                        disabled={busy}
                        onClick={() => cancel(invite)}
                      >
                        Cancel invite
                      </Button>
                    )}
                  </td>
                </tr>
              );
            })}
        </tbody>
      </Table>
    </section>
  );
}
