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

/**
 * What the backend says it is, before anyone signs in: the demo and the
 * tests (`development`), a company's own backend on its office PC
 * (`office`), or the hosted service (`production`). Its address never
 * decides it: an office backend lives on this PC just as the demo does.
 */
export type BackendKind = 'development' | 'office' | 'production';

export interface BackendDescription {
  kind: BackendKind;
  /** An office backend whose database holds no company yet. */
  firstStart: boolean;
}

/**
 * Reads the backend's sign-in settings answer. The hosted service says
 * nothing of itself there, so an answer without the backend's own part is
 * the hosted service.
 */
export function readBackendDescription(body: unknown): BackendDescription {
  const own =
    body && typeof body === 'object' ? (body as Record<string, unknown>).gantrex : undefined;
  const fields = own && typeof own === 'object' ? (own as Record<string, unknown>) : {};
  const kind: BackendKind =
    fields.backend === 'development' || fields.backend === 'office' ? fields.backend : 'production';
  return { kind, firstStart: kind === 'office' && fields.first_start === true };
}

/** The reason a page of this mode must not use this backend, or null. */
export function backendProblem(mode: BuildMode, backend: BackendDescription): string | null {
  return mode === 'production' && backend.kind === 'development' ? PRODUCTION_ON_DEV : null;
}

/** The reason the page must not start with these settings, or null. */
export function settingsProblem(settings: ConnectionSettings): string | null {
  if (!settings.backendUrl || !settings.publishableKey) return MISSING_SETTINGS;
  if (isSecretKey(settings.publishableKey)) return SECRET_KEY;
  return null;
}
