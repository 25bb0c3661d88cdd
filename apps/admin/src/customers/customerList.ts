// The reads of the Customers list: one page of customers and, with CRM on,
// how many open leads each of them has.
import type { BackendClient } from '../core/api';
import { idFilter, pageQuery, pageRows } from '../core/paging';
import { CUSTOMER_COLUMNS, readCustomer, type CustomerRow } from './customerRules';

export type TypeFilter = 'all' | 'general_contractor' | 'developer' | 'homeowner' | 'other';

export interface CustomerPage {
  rows: CustomerRow[];
  hasNext: boolean;
  /** Open leads per customer id; empty with CRM off. */
  openLeads: Map<string, number>;
}

export function customersQuery(
  companyId: string,
  type: TypeFilter,
  page: number,
  search: string,
): string {
  const typeFilter = type === 'all' ? '' : `&customer_type=eq.${type}`;
  return (
    `select=${CUSTOMER_COLUMNS}&tenant_id=eq.${encodeURIComponent(companyId)}${typeFilter}` +
    pageQuery('name', page, { column: 'name', term: search })
  );
}

export async function loadCustomers(
  client: BackendClient,
  companyId: string,
  type: TypeFilter,
  page: number,
  search: string,
  crmOn: boolean,
): Promise<CustomerPage> {
  const answer = await client.select('customers', customersQuery(companyId, type, page, search));
  const { rows, hasNext } = pageRows(answer.map(readCustomer).filter((row) => row !== null));
  const openLeads = new Map<string, number>();
  if (crmOn && rows.length > 0) {
    const leads = await client.select<{ customer_id?: unknown }>(
      'leads',
      `select=customer_id&tenant_id=eq.${encodeURIComponent(companyId)}&customer_id=${idFilter(rows.map((row) => row.id))}` +
        '&status=in.(new,contacted,quoted)&limit=5000',
    );
    for (const lead of leads) {
      if (typeof lead.customer_id !== 'string') continue;
      openLeads.set(lead.customer_id, (openLeads.get(lead.customer_id) ?? 0) + 1);
    }
  }
  return { rows, hasNext, openLeads };
}
