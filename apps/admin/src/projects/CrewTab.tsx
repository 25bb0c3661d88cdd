import { Button, RowActions, Select, Table, EmptyRow } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { CrewMember } from './projectPageData';
import type { Notify } from './types';

export interface CrewTabProps {
  client: BackendClient;
  companyId: string;
  project: { id: string; name: string; status: string };
  members: CrewMember[];
  crew: CrewMember[];
  notify: Notify;
  busy: boolean;
  run: (action: () => Promise<unknown>) => Promise<boolean>;
  /** Loads the page data and the summary again. */
  reload: () => void;
}

export function putOnMessage(name: string, project: string): string {
  return `${name} put on ${project}.`;
}

export function takenOffMessage(name: string, project: string): string {
  return `${name} taken off ${project}. Their phone drops this project at its next sync.`;
}

/** Who is on the project, and putting people on and taking them off with Undo. */
export function CrewTab({
  client,
  companyId,
  project,
  members,
  crew,
  notify,
  busy,
  run,
  reload,
}: CrewTabProps) {
  const [chosen, setChosen] = useState('');
  const onIds = new Set(crew.map((m) => m.id));
  const others = members.filter((m) => !onIds.has(m.id));

  function assign(memberId: string, assigned: boolean) {
    return client.rpc('admin_assign', {
      p_tenant_id: companyId,
      p_member_id: memberId,
      p_project_id: project.id,
      p_assigned: assigned,
    });
  }

  function change(member: CrewMember, assigned: boolean) {
    void run(async () => {
      await assign(member.id, assigned);
      if (assigned) setChosen('');
      notify(
        assigned
          ? putOnMessage(member.name, project.name)
          : takenOffMessage(member.name, project.name),
        async () => {
          await assign(member.id, !assigned);
          reload();
        },
      );
      reload();
    });
  }

  const person = others.find((m) => m.id === chosen);
  return (
    <div class="pj-tab">
      <h2 class="pj-tab-title">Crew on this project ({crew.length})</h2>
      <Table label="Crew on this project">
        <tbody>
          {crew.length === 0 ? (
            <EmptyRow columns={3}>
              Nobody yet. People on no project see nothing on the phone.
            </EmptyRow>
          ) : (
            crew.map((member) => (
              <tr key={member.id}>
                <td>{member.name}</td>
                <td>{member.role}</td>
                <RowActions>
                  <Button
                    size="small"
                    variant="danger"
                    disabled={busy}
                    onClick={() => change(member, false)}
                  >
                    Take off project
                  </Button>
                </RowActions>
              </tr>
            ))
          )}
        </tbody>
      </Table>
      {project.status === 'active' ? (
        <form
          class="pj-assign"
          onSubmit={(event) => {
            event.preventDefault();
            if (person) change(person, true);
          }}
        >
          <Select
            label="Person to put on this project"
            hideLabel
            value={chosen}
            onChange={(event) => setChosen(event.currentTarget.value)}
            options={[
              { value: '', label: 'Choose a person…' },
              ...others.map((m) => ({ value: m.id, label: `${m.name} (${m.role})` })),
            ]}
          />
          <Button type="submit" disabled={busy || !person}>
            Put on project
          </Button>
        </form>
      ) : (
        <p class="pj-muted">This project is closed. Open it again to put people on it.</p>
      )}
    </div>
  );
}
