import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  people: () => import('./PeoplePage'),
  crew: () => import('./CrewPage'),
  company: () => import('./CompanyPage'),
};
