import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  builders: () => import('./BuildersPage'),
};
