// Reads of the jobsite check shared by the settings page and the project tab.
import type { BackendClient } from '../core/api';
import { DEFAULT_SITE_CHECK, type SiteCheckSettings } from './siteCheck';

/** The company's setting; the defaults when it has none. */
export async function loadSiteCheck(
  client: BackendClient,
  companyId: string,
): Promise<SiteCheckSettings> {
  const rows = await client.select<Partial<SiteCheckSettings>>(
    'site_check_settings',
    `select=mode,enforcement,default_radius_m&tenant_id=eq.${companyId}&limit=1`,
  );
  const row = rows[0];
  if (!row) return { ...DEFAULT_SITE_CHECK };
  return {
    mode: row.mode ?? DEFAULT_SITE_CHECK.mode,
    enforcement: row.enforcement ?? DEFAULT_SITE_CHECK.enforcement,
    default_radius_m: row.default_radius_m ?? DEFAULT_SITE_CHECK.default_radius_m,
  };
}
