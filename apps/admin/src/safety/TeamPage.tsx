import { Button, Checkbox, Table } from '@gantrex/theme/controls';
import type { BackendClient } from '../core/api';
import { roleLabel } from '../core/companies';
import type { PageProps } from '../core/shell/pages';
import type { FieldData } from './fieldData';
import type { Act } from './FieldFrame';
import { FieldFrame } from './FieldFrame';
import { teamInOrder } from './fieldView';

export interface TeamProps {
  data: FieldData;
  client: BackendClient;
  company: string;
  act: Act;
}

/** Takes a person's access away and gives it back, for the phone tests. Test builds only. */
export function Team({ data, client, company, act }: TeamProps) {
  const team = teamInOrder(data);
  const onProject = (memberId: string, projectId: string) =>
    data.assignments.some((a) => a.member_id === memberId && a.project_id === projectId);

  const assign = (memberId: string, name: string, projectId: string, projectName: string) => {
    const assigned = !onProject(memberId, projectId);
    void act(`${name} ${assigned ? 'put on' : 'taken off'} ${projectName}`, () =>
      client.rpc('admin_assign', {
        p_tenant_id: company,
        p_member_id: memberId,
        p_project_id: projectId,
        p_assigned: assigned,
      }),
    );
  };

  const setAccess = (memberId: string, name: string, active: boolean) => {
    void act(active ? `${name} removed` : `${name} has access again`, () =>
      client.rpc('admin_set_membership', {
        p_tenant_id: company,
        p_member_id: memberId,
        p_role: null,
        p_status: active ? 'removed' : 'active',
      }),
    );
  };

  return (
    <>
      <h1 class="shell-page-title">Team (test helper)</h1>
      <p class="sfy-intro">
        For the phone tests (S5, R2, I11): remove a person’s access while their phone has forms
        waiting, then give it back. Uses the same database rules as the real admin app: office
        cannot change owners, nobody can remove the last owner. Removing someone also takes them off
        their projects, so after <strong>Give access back</strong> tick their project again.
      </p>
      <Table label="Team">
        <thead>
          <tr>
            <th>Person</th>
            <th>Role</th>
            <th>Access</th>
            <th>Projects</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {team.map(({ membership, name, active }) => (
            <tr key={membership.id} class={active ? undefined : 'inactive'}>
              <td>{name}</td>
              <td>{roleLabel(membership.role)}</td>
              <td>{membership.status}</td>
              <td>
                <div class="sfy-projects">
                  {data.projects.map((project) => (
                    <Checkbox
                      key={project.id}
                      label={project.name}
                      checked={onProject(membership.id, project.id)}
                      disabled={!active}
                      onChange={() => assign(membership.id, name, project.id, project.name)}
                    />
                  ))}
                </div>
              </td>
              <td>
                {active ? (
                  <Button
                    variant="danger"
                    size="small"
                    onClick={() => setAccess(membership.id, name, true)}
                  >
                    Remove access
                  </Button>
                ) : (
                  <Button size="small" onClick={() => setAccess(membership.id, name, false)}>
                    Give access back
                  </Button>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </Table>
    </>
  );
}

export default function TeamPage({ client, companyId }: PageProps) {
  return (
    <FieldFrame client={client} company={companyId}>
      {(data, act) => <Team data={data} client={client} company={companyId} act={act} />}
    </FieldFrame>
  );
}
