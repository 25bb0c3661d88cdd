import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  'billing-settings': () => import('./BillingSettingsPage'),
};
