import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  forms: () => import('./FormsReceivedPage'),
  review: () => import('./QuarantineReviewPage'),
  photos: () => import('./MissingPhotosPage'),
  records: () => import('./SafetyRecordsPage'),
  record: () => import('./SafetyRecordPage'),
  // The phone tests' helper exists only in test builds: a production build
  // leaves the page out altogether.
  ...(import.meta.env.VITE_GX_MODE === 'test' ? { team: () => import('./TeamPage') } : {}),
};
