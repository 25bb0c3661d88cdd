import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  estimates: () => import('./EstimatesPage'),
  estimate: () => import('./EstimatePage'),
  invoices: () => import('./InvoicesPage'),
  invoice: () => import('./InvoicePage'),
};
