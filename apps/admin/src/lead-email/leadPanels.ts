import type { LeadPanelLoaders } from '../core/shell/leadPanels';

export const leadPanels: LeadPanelLoaders = { email: () => import('./ContactPanel') };
