import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  'lead-inbox': () => import('./LeadInboxPage'),
  'lead-settings': () => import('./LeadSettingsPage'),
};
