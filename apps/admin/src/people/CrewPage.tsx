import {
  Button,
  Checkbox,
  DialogActions,
  EmptyRow,
  Field,
  LoadingRows,
  Pill,
  RowActions,
  SearchInput,
  StatusBox,
  Table,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { roleLabel } from '../core/companies';
import { errorText } from '../core/errorText';
import { Pager } from '../core/Pager';
import { phoneDisplay } from '../core/phone';
import type { Route } from '../core/shell/routes';
import { routeHash } from '../core/shell/routes';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { ProjectDialog } from '../projects/ProjectDialog';
import { questionText, roleChangeAsks, type CrewQuestion } from './crewAsk';
import { CrewEditForm } from './CrewEditForm';
import type { CrewMember } from './crewList';
import { crewWarning, loadCrew, projectChipText } from './crewList';
import { PayRateDialog } from './PayRateDialog';
import { mayChangeAccess, mayEditProfile, rolesOffered } from './roles';
import './people.css';

export const SEARCH_WAIT_MS = 300;

export interface CrewPageProps {
  client: BackendClient;
  companyId: string;
  myRole: string;
  myUserId: string;
  isOwner: boolean;
  hoursOn: boolean;
  go: (route: Route) => void;
  notify: Notify;
}

/** The Crew page: the company's people with their role, trade and projects. */
export default function CrewPage(props: CrewPageProps) {
  const { client, companyId, myRole, myUserId, isOwner, hoursOn, go, notify } = props;
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [showInactive, setShowInactive] = useState(false);
  const [rows, setRows] = useState<CrewMember[]>([]);
  const [hasNext, setHasNext] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [editing, setEditing] = useState('');
  const [payFor, setPayFor] = useState<CrewMember | null>(null);
  const [asking, setAsking] = useState<{ question: CrewQuestion; member: CrewMember } | null>(null);
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);

  const reload = useCallback(() => setReloads((count) => count + 1), []);

  useEffect(() => {
    const ticket = ++latest.current;
    const start = () => {
      setLoading(true);
      loadCrew(client, companyId, page, search, showInactive)
        .then((data) => {
          if (ticket !== latest.current) return;
          setRows(data.rows);
          setHasNext(data.hasNext);
          setLoaded(true);
        })
        .catch((failure: unknown) => {
          if (ticket === latest.current) setError(errorText(failure));
        })
        .finally(() => {
          if (ticket === latest.current) setLoading(false);
        });
    };
    if (search.trim() === '') {
      start();
      return () => {
        latest.current += 1;
      };
    }
    const timer = setTimeout(start, SEARCH_WAIT_MS);
    return () => {
      clearTimeout(timer);
      latest.current += 1;
    };
  }, [client, companyId, page, search, showInactive, reloads, setError]);

  const setMembership = (member: CrewMember, role: string | null, status: string | null) =>
    client.rpc('admin_set_membership', {
      p_tenant_id: companyId,
      p_member_id: member.memberId,
      p_role: role,
      p_status: status,
    });

  function act(action: () => Promise<void>): void {
    void run(action).then(reload);
  }

  function changeRole(member: CrewMember, role: string): void {
    act(async () => {
      await setMembership(member, role, null);
      notify(`${member.name} is now ${roleLabel(role)}.`, async () => {
        await setMembership(member, member.role, null);
        reload();
      });
    });
  }

  function removeAccess(member: CrewMember): void {
    act(async () => {
      await setMembership(member, null, 'removed');
      notify(
        `${member.name} removed. Their phone loses this company at its next sync; forms waiting on it go to office review.`,
        async () => {
          await setMembership(member, null, 'active');
          // Back on every project they were on; one that fails (closed since) does not stop the rest.
          for (const project of member.projects) {
            await client
              .rpc('admin_assign', {
                p_tenant_id: companyId,
                p_member_id: member.memberId,
                p_project_id: project.id,
                p_assigned: true,
              })
              .catch(() => undefined);
          }
          reload();
        },
      );
    });
  }

  /** A role picked in a row's list: the Owner role given or taken is asked about first. */
  function pickRole(member: CrewMember, role: string): void {
    if (role === member.role) return;
    if (roleChangeAsks(member.role, role)) {
      setAsking({
        question: {
          kind: 'role',
          memberId: member.memberId,
          name: member.name,
          from: member.role,
          to: role,
        },
        member,
      });
      return;
    }
    changeRole(member, role);
  }

  function confirmAsked(): void {
    if (!asking) return;
    const { question, member } = asking;
    setAsking(null);
    if (question.kind === 'remove') removeAccess(member);
    else changeRole(member, question.to);
  }

  function giveAccessBack(member: CrewMember): void {
    act(async () => {
      await setMembership(member, null, 'active');
      notify(`${member.name} has access again. Put them on a project so they see it on the phone.`);
    });
  }

  // The read itself leaves out removed and suspended people unless they are asked for.
  const shown = rows;
  const searching = search.trim() !== '';
  const payOn = isOwner && hoursOn;

  return (
    <section class="ppl-page">
      <div class="ppl-head">
        <h1>Crew</h1>
        <Button onClick={() => go({ page: 'people' })}>Invite a person</Button>
      </div>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="ppl-toolbar">
        <SearchInput
          label="Search crew"
          hideLabel
          placeholder="Search by name"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
        <Checkbox
          label=" show removed / suspended"
          checked={showInactive}
          onChange={(event) => {
            setShowInactive(event.currentTarget.checked);
            setPage(0);
          }}
        />
      </div>

      <Table label="Crew" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Person</th>
            <th scope="col">Role</th>
            <th scope="col">Trade</th>
            <th scope="col">Projects</th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {!loaded && loading ? (
            <LoadingRows columns={5} />
          ) : loaded && shown.length === 0 ? (
            <EmptyRow columns={5}>
              {searching ? 'Nobody matches that search.' : 'Nobody to show.'}
            </EmptyRow>
          ) : (
            shown.map((member) => {
              const isSelf = member.userId === myUserId;
              const offered = rolesOffered(myRole, member.role, isSelf);
              const active = member.status === 'active';
              const warning = crewWarning(member);
              if (editing === member.memberId) {
                return (
                  <tr key={member.memberId}>
                    <td colSpan={5}>
                      <CrewEditForm
                        client={client}
                        companyId={companyId}
                        member={member}
                        hoursOn={hoursOn}
                        notify={notify}
                        onDone={(saved) => {
                          setEditing('');
                          if (saved) reload();
                        }}
                      />
                    </td>
                  </tr>
                );
              }
              return (
                <tr key={member.memberId}>
                  <td>
                    {member.name}
                    {isSelf && ' (you)'}
                    {member.phone && <small class="ppl-small">{phoneDisplay(member.phone)}</small>}
                    {warning && <small class="ppl-warning">⚠ {warning}</small>}
                  </td>
                  <td>
                    {active && offered.length > 0 ? (
                      <Field label={`Role of ${member.name}`} hideLabel>
                        {(control) => (
                          <select
                            {...control}
                            class="gx-input"
                            disabled={busy}
                            value={member.role}
                            onChange={(event) => {
                              const role = event.currentTarget.value;
                              // The list shows the role held until the change is made.
                              event.currentTarget.value = member.role;
                              pickRole(member, role);
                            }}
                          >
                            {!(offered as string[]).includes(member.role) && (
                              <option value={member.role} disabled>
                                {roleLabel(member.role)}
                              </option>
                            )}
                            {offered.map((role) => (
                              <option key={role} value={role}>
                                {roleLabel(role)}
                              </option>
                            ))}
                          </select>
                        )}
                      </Field>
                    ) : (
                      <>
                        {roleLabel(member.role)}{' '}
                        {!active && <Pill tone="bad">{member.status}</Pill>}
                      </>
                    )}
                  </td>
                  <td>{member.trade || '—'}</td>
                  <td>
                    {member.projects.length === 0
                      ? '—'
                      : member.projects.map((project) => (
                          <a
                            key={project.id}
                            class="ppl-chip"
                            href={routeHash({ page: 'project', id: project.id })}
                            onClick={(event) => {
                              event.preventDefault();
                              go({ page: 'project', id: project.id });
                            }}
                          >
                            {projectChipText(project)}
                          </a>
                        ))}
                  </td>
                  <RowActions>
                    {mayEditProfile(myRole, member.role, isSelf) && (
                      <Button
                        size="small"
                        disabled={busy}
                        onClick={() => setEditing(member.memberId)}
                      >
                        Edit
                      </Button>
                    )}
                    {payOn && (
                      <Button size="small" disabled={busy} onClick={() => setPayFor(member)}>
                        Pay rate
                      </Button>
                    )}
                    {mayChangeAccess(myRole, member.role, isSelf) &&
                      (active ? (
                        <Button
                          variant="danger"
                          size="small"
                          disabled={busy}
                          onClick={() =>
                            setAsking({
                              question: {
                                kind: 'remove',
                                memberId: member.memberId,
                                name: member.name,
                              },
                              member,
                            })
                          }
                        >
                          Remove access
                        </Button>
                      ) : (
                        <Button size="small" disabled={busy} onClick={() => giveAccessBack(member)}>
                          Give access back
                        </Button>
                      ))}
                  </RowActions>
                </tr>
              );
            })
          )}
        </tbody>
      </Table>
      <Pager
        page={page}
        shown={rows.length}
        hasNext={hasNext}
        onPage={setPage}
        disabled={loading}
      />
      {asking && (
        <ProjectDialog title={questionText(asking.question).title} onClose={() => setAsking(null)}>
          <p>{questionText(asking.question).text}</p>
          <DialogActions>
            <Button onClick={() => setAsking(null)}>Cancel</Button>
            <Button
              variant={asking.question.kind === 'remove' ? 'danger' : 'primary'}
              disabled={busy}
              onClick={confirmAsked}
            >
              {questionText(asking.question).confirm}
            </Button>
          </DialogActions>
        </ProjectDialog>
      )}
      {payFor && (
        <PayRateDialog
          client={client}
          companyId={companyId}
          memberId={payFor.memberId}
          name={payFor.name}
          notify={notify}
          onClose={() => setPayFor(null)}
        />
      )}
    </section>
  );
}
