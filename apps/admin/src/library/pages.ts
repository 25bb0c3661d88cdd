import type { PageLoaders } from '../core/shell/pages';

export const pages: PageLoaders = {
  library: () => import('./LibraryPage'),
  onboarding: () => import('./OnboardingPage'),
};
