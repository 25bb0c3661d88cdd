import type { LeadPanelLoaders } from '../core/shell/leadPanels';

export const leadPanels: LeadPanelLoaders = {
  contacts: () => import('./ContactSearchPanel'),
};
