import type { BackendClient } from './api';
import { isProvince } from './address';

/**
 * The province new addresses start in: the company's estimate document
 * configuration's `default_province`, or empty when it has none or a read fails.
 */
export async function loadDefaultProvince(
  client: BackendClient,
  companyId: string,
): Promise<string> {
  try {
    // The default with its version's configuration, in one read.
    const defaults = await client.select<{ document_template_versions?: { config?: unknown } }>(
      'document_defaults',
      `select=version_id,document_template_versions(config)&tenant_id=eq.${encodeURIComponent(companyId)}&family=eq.estimate`,
    );
    const config = defaults[0]?.document_template_versions?.config;
    const province = (config as { default_province?: unknown } | undefined)?.default_province;
    return typeof province === 'string' && isProvince(province) ? province : '';
  } catch {
    return '';
  }
}
