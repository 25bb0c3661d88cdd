import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  notices: () => import('./NoticesPage'),
};
