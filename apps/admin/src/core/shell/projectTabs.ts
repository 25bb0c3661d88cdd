// Tabs of the project page that live in other feature folders. A folder
// offers its tab in a `projectTabs.ts` beside its views, for example in
// `expenses/projectTabs.ts`:
//   export const projectTabs: ProjectTabLoaders = { expenses: () => import('./ExpensesTab') };
// The project page keeps the order and the conditions of its tabs; it only
// takes the view of these keys from here.
import type { ComponentType } from 'preact';
import type { BackendClient } from '../api';
import type { Role } from '../companies';
import type { Notify } from './useToast';

export type ProjectTabKey = 'expenses' | 'jobsite';

export interface ProjectTabProps {
  client: BackendClient;
  companyId: string;
  projectId: string;
  myRole: Role;
  notify: Notify;
  /** The project's milestones in their order, for choices that name one. */
  milestones: { id: string; name: string }[];
  /**
   * Goes up by one each time the page asks the tab to open its new-item
   * form (the page's "Add expense"); 0 when it never did.
   */
  startNewSignal: number;
  /** The tab changed something: the page loads the project and its summary again. */
  onChanged: () => void;
}

export type ProjectTabModule = { default: ComponentType<ProjectTabProps> };
export type ProjectTabLoaders = Partial<Record<ProjectTabKey, () => Promise<ProjectTabModule>>>;

const lists = import.meta.glob<{ projectTabs: ProjectTabLoaders }>('../../*/projectTabs.ts', {
  eager: true,
});

export const projectTabLoaders: ProjectTabLoaders = Object.assign(
  {},
  ...Object.values(lists).map((m) => m.projectTabs),
);
