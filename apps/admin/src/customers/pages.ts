import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  customers: () => import('./CustomersPage'),
  customer: () => import('./CustomerPage'),
};
