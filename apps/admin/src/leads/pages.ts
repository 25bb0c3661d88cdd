import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  leads: () => import('./LeadsPage'),
  lead: () => import('./LeadPage'),
  pipeline: () => import('./PipelinePage'),
  'lead-reports': () => import('./LeadReportsPage'),
};
