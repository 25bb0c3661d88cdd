import type { BackendClient } from '../core/api';
import type { Notify, ProjectStatus } from './types';

export type ProjectChange = { name: string } | { status: ProjectStatus };

export function projectFilter(projectId: string, companyId: string): string {
  return `id=eq.${encodeURIComponent(projectId)}&tenant_id=eq.${encodeURIComponent(companyId)}`;
}

export function changeMessage(project: { name: string }, change: ProjectChange): string {
  if ('name' in change) return `Renamed to “${change.name}”.`;
  if (change.status === 'closed') {
    return `“${project.name}” closed. Crews keep their forms; nobody new can be put on it.`;
  }
  return `“${project.name}” is open again.`;
}

/**
 * Renames, closes or reopens a project, offers Undo (which writes back the
 * name and status it had) and reloads the caller. Throws when the write fails,
 * for the caller's action runner.
 */
export async function changeProject(
  client: BackendClient,
  companyId: string,
  project: { id: string; name: string; status: string },
  change: ProjectChange,
  notify: Notify,
  reload: () => void,
): Promise<void> {
  const filter = projectFilter(project.id, companyId);
  const before = { name: project.name, status: project.status };
  await client.update('projects', filter, change);
  notify(changeMessage(project, change), async () => {
    await client.update('projects', filter, before);
    reload();
  });
  reload();
}
