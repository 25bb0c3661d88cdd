import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  projects: () => import('./ProjectsPage'),
  project: () => import('./ProjectPage'),
};
