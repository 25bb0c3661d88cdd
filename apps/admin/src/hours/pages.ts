import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  hours: () => import('./WeeklyHoursPage'),
  'pay-periods': () => import('./PayPeriodsPage'),
  'hours-settings': () => import('./HoursSettingsPage'),
};
