import { expect } from 'vitest';
import { backendUrl, passwordSession, publishableKey } from './browser';

// The backend as the office's own session sees it, for billing tests that
// set up a project and its contract before the page takes over.

export const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
export const PATEL = 'a5000000-0000-4000-8000-000000000004';

export async function request(method: string, path: string, body?: unknown): Promise<unknown> {
  const { access_token } = await passwordSession('office@example.test');
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    method,
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
      Prefer: 'return=representation',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  expect(response.status, text).toBeLessThan(300);
  return text ? (JSON.parse(text) as unknown) : null;
}

export const call = (path: string, body: unknown) => request('POST', path, body);

export interface ContractLineSpec {
  description: string;
  unit_price_cents: number;
  tax_code: 'gst' | 'gst_pst' | 'none';
}

/** A new project of the Patels named `name` whose accepted estimate has these lines. */
export async function projectWithContract(
  name: string,
  lines: ContractLineSpec[],
): Promise<string> {
  const projectId = crypto.randomUUID();
  const estimateId = crypto.randomUUID();
  await call('projects', { id: projectId, tenant_id: COMPANY_A, name, customer_id: PATEL });
  const saved = (await call('rpc/billing_save_estimate', {
    p_tenant_id: COMPANY_A,
    p_estimate: {
      id: estimateId,
      kind: 'estimate',
      project_id: projectId,
      customer_id: PATEL,
      title: `${name} contract`,
      lines: lines.map((line) => ({ ...line, quantity: 1, unit: null })),
    },
  })) as { updated_at: string };
  let version = saved.updated_at;
  for (const action of ['send', 'accept']) {
    const answer = (await call('rpc/billing_estimate_action', {
      p_tenant_id: COMPANY_A,
      p_estimate_id: estimateId,
      p_action: action,
      p_expected_updated_at: version,
    })) as { updated_at: string };
    version = answer.updated_at;
  }
  return projectId;
}

/** The company's today (BC), a number of days back, as YYYY-MM-DD. */
export function companyDaysAgo(days: number): string {
  return new Date(Date.now() - days * 86_400_000).toLocaleDateString('en-CA', {
    timeZone: 'America/Vancouver',
  });
}
