// The read of the Customers list: one page of customers and, with CRM on,
// each one's open leads with it, so the list is one round trip.
import type { BackendClient } from '../core/api';
import { pageQuery, pageRows } from '../core/paging';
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
  crmOn = false,
): string {
  const typeFilter = type === 'all' ? '' : `&customer_type=eq.${type}`;
  const leads = crmOn ? ',leads(id)' : '';
  const openLeads = crmOn ? '&leads.status=in.(new,contacted,quoted)' : '';
  return (
    `select=${CUSTOMER_COLUMNS}${leads}&tenant_id=eq.${encodeURIComponent(companyId)}${typeFilter}` +
    openLeads +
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
  const answer = await client.select<Record<string, unknown>>(
    'customers',
    customersQuery(companyId, type, page, search, crmOn),
  );
  const openLeads = new Map<string, number>();
  if (crmOn) {
    for (const customer of answer) {
      if (typeof customer.id === 'string' && Array.isArray(customer.leads)) {
        openLeads.set(customer.id, customer.leads.length);
      }
    }
  }
  const { rows, hasNext } = pageRows(answer.map(readCustomer).filter((row) => row !== null));
  return { rows, hasNext, openLeads };
}
