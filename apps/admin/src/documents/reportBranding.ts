import type { BackendClient } from '../core/api';
import { logoDataUrl } from '../core/shell/logo';
import {
  defaultConfig,
  readConfig,
  type DocumentConfig,
  type DocumentFamily,
} from './documentConfig';

// The company's look for a printed report: its name, logo and the family's
// document configuration.

export interface Branding {
  companyName: string;
  /** A data URL, or null. */
  logo: string | null;
  config: DocumentConfig;
}

/** How long the branding may take before the frame gives up and says so. */
export const BRANDING_TIME_LIMIT_MS = 20_000;

function withinTimeLimit<T>(work: Promise<T>, ms: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('Report branding took too long.')), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

export async function loadBranding(
  client: BackendClient,
  companyId: string,
  family: DocumentFamily,
  timeLimitMs = BRANDING_TIME_LIMIT_MS,
): Promise<Branding> {
  const company = encodeURIComponent(companyId);
  const work = async () => {
    const [defaults, tenants, branding] = await Promise.all([
      client.select<{ version_id?: unknown }>(
        'document_defaults',
        `select=version_id&tenant_id=eq.${company}&family=eq.${family}`,
      ),
      client.select<{ name?: unknown }>('tenants', `select=name&id=eq.${company}`),
      client.select<{ logo_png?: unknown }>(
        'tenant_branding',
        `select=logo_png&tenant_id=eq.${company}`,
      ),
    ]);
    let config = defaultConfig();
    const versionId = defaults[0]?.version_id;
    if (typeof versionId === 'string') {
      const versions = await client.select<{ config?: unknown }>(
        'document_template_versions',
        `select=config&tenant_id=eq.${company}&id=eq.${encodeURIComponent(versionId)}`,
      );
      config = readConfig(versions[0]?.config) ?? config;
    }
    const name = tenants[0]?.name;
    return {
      companyName: typeof name === 'string' ? name : '',
      logo: logoDataUrl(branding[0]?.logo_png),
      config,
    };
  };
  return withinTimeLimit(work(), timeLimitMs);
}
