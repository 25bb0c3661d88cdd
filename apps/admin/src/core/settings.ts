// Connection settings, fixed when the page is built.

export type BuildMode = 'production' | 'test';

export interface ConnectionSettings {
  /** Base address of the backend, without a trailing "/". */
  backendUrl: string;
  publishableKey: string;
  mode: BuildMode;
}

export function buildMode(value: string | undefined): BuildMode {
  return value === 'production' ? 'production' : 'test';
}

export function readSettings(env: {
  VITE_GX_BACKEND_URL?: string | undefined;
  VITE_GX_PUBLISHABLE_KEY?: string | undefined;
  VITE_GX_MODE?: string | undefined;
}): ConnectionSettings {
  return {
    backendUrl: (env.VITE_GX_BACKEND_URL ?? '').trim().replace(/\/+$/, ''),
    publishableKey: (env.VITE_GX_PUBLISHABLE_KEY ?? '').trim(),
    mode: buildMode(env.VITE_GX_MODE?.trim()),
  };
}

export const MISSING_SETTINGS =
  'The backend address or publishable key is missing from apps/admin/.env.local (VITE_GX_BACKEND_URL, VITE_GX_PUBLISHABLE_KEY). Only public values belong there: the address and the publishable key.';
export const SECRET_KEY =
  'Refusing to run: apps/admin/.env.local holds a SECRET key. Use the publishable key only.';
export const PRODUCTION_ON_DEV =
  'Refusing to run: this PRODUCTION admin app points at the DEV database. Rebuild with the gx-prod values.';

function jwtRole(key: string): string | null {
  const parts = key.split('.');
  if (parts.length !== 3 || !parts[1]) return null;
  try {
    const json = atob(parts[1].replace(/-/g, '+').replace(/_/g, '/'));
    const claims: unknown = JSON.parse(json);
    if (claims && typeof claims === 'object' && 'role' in claims) {
      const role = (claims as { role: unknown }).role;
      return typeof role === 'string' ? role : null;
    }
  } catch {
    // Not a token: judged by its text alone.
  }
  return null;
}

/** True for keys the backend marks as secret or service-role keys. */
export function isSecretKey(key: string): boolean {
  const lower = key.toLowerCase();
  if (lower.includes('sb_secret') || lower.includes('service_role')) return true;
  return jwtRole(key)?.toLowerCase() === 'service_role';
}

/** The local backend is the development backend. */
export function isDevelopmentBackend(url: string): boolean {
  let host: string;
  try {
    host = new URL(url).hostname.toLowerCase();
  } catch {
    return false;
  }
  if (host.startsWith('[') && host.endsWith(']')) host = host.slice(1, -1);
  return (
    host === 'localhost' ||
    host.endsWith('.localhost') ||
    host === '0.0.0.0' ||
    host === '::1' ||
    /^127(\.\d{1,3}){3}$/.test(host)
  );
}

/** The reason the page must not start with these settings, or null. */
export function settingsProblem(settings: ConnectionSettings): string | null {
  if (!settings.backendUrl || !settings.publishableKey) return MISSING_SETTINGS;
  if (isSecretKey(settings.publishableKey)) return SECRET_KEY;
  if (settings.mode === 'production' && isDevelopmentBackend(settings.backendUrl)) {
    return PRODUCTION_ON_DEV;
  }
  return null;
}
