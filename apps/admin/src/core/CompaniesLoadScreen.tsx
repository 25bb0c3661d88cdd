import { Narrow } from './Narrow';

export const LOADING_COMPANIES = 'Loading your companies…';

export interface CompaniesLoadScreenProps {
  /** The failure's sentence; empty while the load runs. */
  error: string;
  retry: () => void;
  signOut: () => void;
}

/** Shown while the companies are read again after an invite, and when that read fails. */
export function CompaniesLoadScreen({ error, retry, signOut }: CompaniesLoadScreenProps) {
  return (
    <Narrow>
      <h1>Admin app</h1>
      {error ? (
        <p class="auth-error" role="alert">
          Could not load your companies: {error}
        </p>
      ) : (
        <p class="auth-hint" role="status">
          {LOADING_COMPANIES}
        </p>
      )}
      <div class="auth-actions">
        {error && (
          <button type="button" class="auth-primary" onClick={retry}>
            Try again
          </button>
        )}
        <button type="button" class="auth-secondary" onClick={signOut}>
          Sign out
        </button>
      </div>
    </Narrow>
  );
}
