import type { ProjectTabLoaders } from '../core/shell/projectTabs';

export const projectTabs: ProjectTabLoaders = {
  jobsite: () => import('./JobsiteTab'),
};
