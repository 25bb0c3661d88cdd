import {
  Button,
  NumberInput,
  Select,
  Skeleton,
  StatusBox,
  Table,
  EmptyRow,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { AddressEditor } from '../core/AddressEditor';
import { ContactField } from '../core/ContactField';
import { loadDefaultProvince } from '../core/defaultProvince';
import { errorText } from '../core/errorText';
import { wholeDollars } from '../core/money';
import type { PageProps } from '../core/shell/pages';
import { routeHash } from '../core/shell/routes';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { LEAD_COLUMNS } from '../leads/leadRules';
import { isOpenStage } from '../leads/leadValues';
import { StagePill } from '../leads/StagePill';
import { newId } from '../projects/newId';
import {
  CONTACT_NAME_MAX,
  CUSTOMER_COLUMNS,
  CUSTOMER_TYPES,
  customerProblem,
  GST_INPUT_MAX,
  formChanged,
  formOf,
  hasDuplicate,
  NAME_MAX,
  readCustomer,
  rowStored,
  storedRow,
  typeLabel,
  type CustomerForm,
  type CustomerRow,
} from './customerRules';
import './customers.css';

export const NOT_FOUND = 'Customer not found in this company.';
export const MATCH_QUESTION =
  'Another customer in this company has matching contact details or name. Save anyway?';
export const NO_LEADS = 'No leads yet. A customer with leads cannot be deleted.';

interface CustomerLead {
  id: string;
  name: string;
  status: string;
  est_value_cents: number | null;
  project_id: string | null;
}

function readLead(value: Record<string, unknown>): CustomerLead | null {
  if (typeof value.id !== 'string' || typeof value.name !== 'string') return null;
  return {
    id: value.id,
    name: value.name,
    status: typeof value.status === 'string' ? value.status : '',
    est_value_cents: typeof value.est_value_cents === 'number' ? value.est_value_cents : null,
    project_id: typeof value.project_id === 'string' ? value.project_id : null,
  };
}

interface Loaded {
  customer: CustomerRow | null;
  leads: CustomerLead[];
  defaultProvince: string;
  memberId: string | null;
}

type CustomerPageProps = Pick<
  PageProps,
  'client' | 'companyId' | 'id' | 'go' | 'notify' | 'crmOn' | 'myUserId'
>;

/** One customer: its details form, its leads with CRM on, save with Undo and delete with Undo. */
export function CustomerPage({
  client,
  companyId,
  id,
  go,
  notify,
  crmOn,
  myUserId,
}: CustomerPageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [form, setForm] = useState<CustomerForm | null>(null);
  const [reloads, setReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);
  const company = encodeURIComponent(companyId);

  useEffect(() => {
    const ticket = ++latest.current;
    const customerId = encodeURIComponent(id);
    Promise.all([
      client.select(
        'customers',
        `select=${CUSTOMER_COLUMNS}&tenant_id=eq.${company}&id=eq.${customerId}`,
      ),
      crmOn
        ? client.select(
            'leads',
            `select=${LEAD_COLUMNS}&tenant_id=eq.${company}&customer_id=eq.${customerId}&order=name.asc&limit=200`,
          )
        : Promise.resolve([]),
      loadDefaultProvince(client, companyId),
      crmOn && myUserId
        ? client
            .select<{ id?: unknown }>(
              'memberships',
              `select=id&tenant_id=eq.${company}&user_id=eq.${encodeURIComponent(myUserId)}&limit=1`,
            )
            .catch(() => [])
        : Promise.resolve([]),
    ])
      .then(([customers, leads, defaultProvince, members]) => {
        if (ticket !== latest.current) return;
        const customer = readCustomer(customers[0]);
        const memberId = members[0]?.id;
        setLoaded({
          customer,
          leads: leads.flatMap((lead) => readLead(lead) ?? []),
          defaultProvince,
          memberId: typeof memberId === 'string' ? memberId : null,
        });
        setForm(customer ? formOf(customer) : null);
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(errorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, id, crmOn, myUserId, reloads, company, setError]);

  const customer = loaded?.customer ?? null;
  const changed = Boolean(customer && form && formChanged(form, customer));
  useUnsavedGuard(changed);

  const reload = () => setReloads((count) => count + 1);
  const filter = `id=eq.${encodeURIComponent(id)}&tenant_id=eq.${company}`;

  function save(): void {
    if (!customer || !form) return;
    void run(async () => {
      const problem = customerProblem(form, customer);
      if (problem) throw new Error(problem);
      const duplicate = await hasDuplicate(
        client,
        companyId,
        { name: form.name, email: form.contact_email, phone: form.contact_phone },
        customer.id,
      );
      if (duplicate && !window.confirm(MATCH_QUESTION)) return;
      const before = rowStored(customer);
      await writeCustomer(storedRow(form));
      notify('Customer saved.', async () => {
        await writeCustomer(before);
        reload();
      });
      reload();
    });
  }

  async function writeCustomer(row: object): Promise<void> {
    const changedRows = await client.update('customers', filter, row);
    // A write the company's rules filter out touches no row.
    if (changedRows.length === 0)
      throw new Error('Not allowed: this customer could not be changed.');
  }

  function remove(): void {
    if (!customer) return;
    void run(async () => {
      const removed = await client.remove('customers', `${filter}&select=${CUSTOMER_COLUMNS}`);
      const row = removed[0];
      if (!row) throw new Error('Not allowed: this customer could not be deleted.');
      notify(`Customer “${customer.name}” deleted.`, async () => {
        await client.insert('customers', row);
        go({ page: 'customer', id: customer.id });
      });
      go({ page: 'customers' });
    });
  }

  function addLead(): void {
    if (!customer) return;
    void run(async () => {
      const leadId = newId();
      await client.insert('leads', {
        id: leadId,
        tenant_id: companyId,
        name: Array.from(`${customer.name} – new job`).slice(0, 200).join(''),
        status: 'new',
        customer_id: customer.id,
        owner_member_id: loaded?.memberId ?? null,
      });
      notify('Lead added for this customer. Rename it to the job or address.');
      go({ page: 'lead', id: leadId });
    });
  }

  if (!loaded) {
    return (
      <section class="crm-page">
        <Skeleton lines={8} />
        {error && <StatusBox tone="error">{error}</StatusBox>}
      </section>
    );
  }
  if (!customer || !form) {
    return (
      <section class="crm-page">
        <StatusBox tone="error">{NOT_FOUND}</StatusBox>
        <div>
          <Button onClick={() => go({ page: 'customers' })}>Back to customers</Button>
        </div>
      </section>
    );
  }

  const leads = loaded.leads;
  const open = leads.filter((lead) => isOpenStage(lead.status)).length;
  const won = leads.filter((lead) => lead.status === 'won').length;
  const edit = (patch: Partial<CustomerForm>) => setForm({ ...form, ...patch });

  return (
    <section class="crm-page">
      <div class="crm-head">
        <div>
          <a href={routeHash({ page: 'customers' })}>← Customers</a>
          <h1>{customer.name}</h1>
          <p class="crm-sub">
            {typeLabel(customer.customer_type)}
            {crmOn && ` · ${open} open lead${open === 1 ? '' : 's'} · ${won} won`}
          </p>
        </div>
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <form
        class="crm-form"
        aria-label="Customer details"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <fieldset class="crm-group">
          <legend>Company</legend>
          <TextInput
            label="Company name"
            maxLength={NAME_MAX}
            value={form.name}
            onInput={(event) => edit({ name: event.currentTarget.value })}
          />
          <Select
            label="Customer type"
            options={CUSTOMER_TYPES}
            value={form.customer_type}
            onChange={(event) => edit({ customer_type: event.currentTarget.value })}
          />
        </fieldset>
        <fieldset class="crm-group">
          <legend>Main contact</legend>
          <TextInput
            label="Contact person"
            maxLength={CONTACT_NAME_MAX}
            placeholder="Fake Person"
            value={form.contact_name}
            onInput={(event) => edit({ contact_name: event.currentTarget.value })}
          />
          <ContactField
            kind="phone"
            label="Phone"
            value={form.contact_phone}
            storedValue={customer.contact_phone}
            onChange={(value) => edit({ contact_phone: value })}
          />
          <ContactField
            kind="email"
            label="Email"
            value={form.contact_email}
            storedValue={customer.contact_email}
            onChange={(value) => edit({ contact_email: value })}
          />
        </fieldset>
        <fieldset class="crm-group">
          <legend>Billing</legend>
          <AddressEditor
            value={form.address_parts ?? null}
            previousText={customer.billing_address}
            defaultProvince={loaded.defaultProvince}
            onChange={(address) => edit({ address_parts: address })}
          />
          <TextInput
            label="GST number"
            help="9 digits, RT, 4 digits."
            maxLength={GST_INPUT_MAX}
            placeholder="123456789 RT 0001"
            value={form.gst_number}
            onInput={(event) => edit({ gst_number: event.currentTarget.value })}
          />
          <NumberInput
            label="Payment terms (days)"
            inputMode="numeric"
            help="30 = net 30. Used for invoice due dates."
            value={form.payment_terms_days}
            onInput={(event) => edit({ payment_terms_days: event.currentTarget.value })}
          />
        </fieldset>
        <div class="crm-actions">
          <Button type="submit" variant="primary" busy={busy} disabled={!changed}>
            {changed ? 'Save customer' : 'Saved'}
          </Button>
          {leads.length === 0 && (
            <Button variant="danger" disabled={busy} onClick={remove}>
              Delete customer
            </Button>
          )}
        </div>
      </form>

      {crmOn && (
        <section class="crm-leads" aria-label="Leads for this customer">
          <div class="crm-head">
            <h2>Leads for this customer</h2>
            <Button disabled={busy} onClick={addLead}>
              New lead
            </Button>
          </div>
          <Table label="Leads for this customer">
            <thead>
              <tr>
                <th scope="col">Lead</th>
                <th scope="col">Stage</th>
                <th scope="col" class="gx-num">
                  Est. value
                </th>
                <th scope="col">Project</th>
              </tr>
            </thead>
            <tbody>
              {leads.length === 0 ? (
                <EmptyRow columns={4}>{NO_LEADS}</EmptyRow>
              ) : (
                leads.map((lead) => {
                  return (
                    <tr key={lead.id}>
                      <td>
                        <a href={routeHash({ page: 'lead', id: lead.id })}>{lead.name}</a>
                      </td>
                      <td>
                        <StagePill stage={lead.status} />
                      </td>
                      <td class="gx-num">
                        {lead.est_value_cents === null ? '—' : wholeDollars(lead.est_value_cents)}
                      </td>
                      <td>
                        {lead.project_id ? (
                          <a href={routeHash({ page: 'project', id: lead.project_id })}>
                            Open project
                          </a>
                        ) : (
                          '—'
                        )}
                      </td>
                    </tr>
                  );
                })
              )}
            </tbody>
          </Table>
        </section>
      )}
    </section>
  );
}

export default CustomerPage;
