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
    const company = encodeURIComponent(companyId);
    const defaults = await client.select<{ version_id?: unknown }>(
      'document_defaults',
      `select=version_id&tenant_id=eq.${company}&family=eq.estimate`,
    );
    const versionId = defaults[0]?.version_id;
    if (typeof versionId !== 'string') return '';
    const versions = await client.select<{ config?: unknown }>(
      'document_template_versions',
      `select=config&tenant_id=eq.${company}&id=eq.${encodeURIComponent(versionId)}`,
    );
    const province = (versions[0]?.config as { default_province?: unknown } | undefined)
      ?.default_province;
    return typeof province === 'string' && isProvince(province) ? province : '';
  } catch {
    return '';
  }
}
