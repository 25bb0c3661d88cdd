import { Button, Skeleton, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { loadDefaultProvince } from '../core/defaultProvince';
import type { PanelCustomer } from '../core/shell/leadPanels';
import type { PageProps } from '../core/shell/pages';
import { routeHash } from '../core/shell/routes';
import { useUnsavedGuard } from '../core/shell/guard';
import {
  customerProblem,
  hasDuplicate,
  storedRow as customerRow,
} from '../customers/customerRules';
import { newId } from '../projects/newId';
import {
  builderBusinessOf,
  customerFormFor,
  emailSearchQuery,
  emailSearchUrl,
  searchNameFor,
  webSearchBase,
} from './leadContact';
import { leadErrorText } from './leadErrorText';
import { LeadForm } from './LeadForm';
import { LeadPanels } from './LeadPanels';
import { loadPeople, type LeadPeople } from './leadPeople';
import { LeadProjectPanel } from './LeadProjectPanel';
import {
  formChanged,
  formOf,
  LEAD_COLUMNS,
  leadProblem,
  readLead,
  RESTORED_COLUMNS,
  rowStored,
  storedRow,
  textOrNull,
  type LeadForm as Form,
  type LeadRow,
} from './leadRules';
import { StagePill } from './StagePill';
import { useLeadAction } from './useLeadAction';
import './leads.css';

export const NOT_FOUND = 'Lead not found in this company.';
export const SAVE_FIRST_PROJECT = 'Save your changes first, then create the project.';
export const SAVE_FIRST_CUSTOMER = 'Save your changes first, then create the customer.';
export const MATCH_QUESTION =
  'Another customer in this company has matching contact details or name. Create this customer anyway?';

interface Loaded {
  lead: LeadRow | null;
  builderBusiness: string | null;
  projectName: string | null;
  customer: PanelCustomer | null;
  people: LeadPeople;
  defaultProvince: string;
}

async function readSnapshot(
  client: BackendClient,
  companyId: string,
  id: string,
): Promise<unknown> {
  const rows = await client.select<{ permit_snapshot?: unknown }>(
    'leads',
    `select=permit_snapshot&tenant_id=eq.${encodeURIComponent(companyId)}&id=eq.${encodeURIComponent(id)}`,
  );
  return rows[0]?.permit_snapshot ?? null;
}

async function loadLead(
  client: BackendClient,
  companyId: string,
  id: string,
  myUserId: string,
): Promise<Loaded> {
  const company = encodeURIComponent(companyId);
  const [leads, snapshot, people, defaultProvince] = await Promise.all([
    client.select(
      'leads',
      `select=${LEAD_COLUMNS}&tenant_id=eq.${company}&id=eq.${encodeURIComponent(id)}`,
    ),
    readSnapshot(client, companyId, id),
    loadPeople(client, companyId, myUserId),
    loadDefaultProvince(client, companyId),
  ]);
  const lead = readLead(leads[0]);
  const [projects, customers] = await Promise.all([
    lead?.project_id
      ? client.select<{ name?: unknown }>(
          'projects',
          `select=id,name&tenant_id=eq.${company}&id=eq.${encodeURIComponent(lead.project_id)}`,
        )
      : Promise.resolve([]),
    lead?.customer_id
      ? client.select<Record<string, unknown>>(
          'customers',
          `select=id,name,contact_name,contact_email,contact_phone&tenant_id=eq.${company}&id=eq.${encodeURIComponent(lead.customer_id)}`,
        )
      : Promise.resolve([]),
  ]);
  const customerRow = customers[0];
  return {
    lead,
    builderBusiness: builderBusinessOf(snapshot),
    projectName: textOrNull(projects[0]?.name),
    customer:
      customerRow && typeof customerRow.id === 'string' && typeof customerRow.name === 'string'
        ? {
            id: customerRow.id,
            name: customerRow.name,
            contact_name: textOrNull(customerRow.contact_name),
            contact_email: textOrNull(customerRow.contact_email),
            contact_phone: textOrNull(customerRow.contact_phone),
          }
        : null,
    people,
    defaultProvince,
  };
}

type LeadPageProps = Pick<
  PageProps,
  'client' | 'companyId' | 'id' | 'go' | 'notify' | 'myUserId' | 'myRole'
>;

/** One lead: its project, the lead form under the unsaved-changes guard, and its panels. */
export function LeadPage({ client, companyId, id, go, notify, myUserId, myRole }: LeadPageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [form, setForm] = useState<Form | null>(null);
  const [reloads, setReloads] = useState(0);
  const [loadError, setLoadError] = useState('');
  const { error, busy, run } = useLeadAction();
  const latest = useRef(0);
  // What is on screen, for the next answer: edits not saved yet survive a reload.
  const shown = useRef<{ lead: LeadRow | null; form: Form | null }>({ lead: null, form: null });
  shown.current = { lead: loaded?.lead ?? null, form };

  useEffect(() => {
    const ticket = ++latest.current;
    loadLead(client, companyId, id, myUserId)
      .then((answer) => {
        if (ticket !== latest.current) return;
        const before = shown.current;
        const keepEdits =
          before.lead && before.form && answer.lead && formChanged(before.form, before.lead);
        setLoaded(answer);
        setForm(keepEdits ? before.form : answer.lead ? formOf(answer.lead) : null);
        setLoadError('');
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setLoadError(leadErrorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, id, myUserId, reloads]);

  const lead = loaded?.lead ?? null;
  const changed = Boolean(lead && form && formChanged(form, lead));
  useUnsavedGuard(changed);

  const reload = () => setReloads((count) => count + 1);
  const filter = `id=eq.${encodeURIComponent(id)}&tenant_id=eq.${encodeURIComponent(companyId)}`;

  if (!loaded) {
    return (
      <section class="crm-lead-page">
        <Skeleton lines={8} />
        {loadError && <StatusBox tone="error">{loadError}</StatusBox>}
      </section>
    );
  }
  if (!lead || !form) {
    return (
      <section class="crm-lead-page">
        <StatusBox tone="error">{NOT_FOUND}</StatusBox>
        <div>
          <Button onClick={() => go({ page: 'leads' })}>Back to leads</Button>
        </div>
      </section>
    );
  }

  const won = lead.status === 'won';
  const projectReady = won && lead.customer_id !== null && lead.project_id === null;
  const customerName =
    loaded.customer?.id === form.customer_id
      ? loaded.customer.name
      : (loaded.people.customers.find((customer) => customer.id === form.customer_id)?.name ??
        null);
  const searchName = searchNameFor([
    loaded.builderBusiness,
    customerName,
    form.contact_name,
    form.name,
  ]);

  async function writeLead(row: object): Promise<void> {
    const changedRows = await client.update('leads', filter, row);
    // A write the company's rules filter out touches no row.
    if (changedRows.length === 0) throw new Error('Not allowed: this lead could not be changed.');
  }

  function save(): void {
    if (!lead || !form) return;
    void run(async () => {
      const problem = leadProblem(form, lead);
      if (problem) throw new Error(problem);
      const before = rowStored(lead);
      await writeLead(storedRow(form));
      notify('Lead saved.', async () => {
        await writeLead(before);
        reload();
      });
      reload();
    });
  }

  function remove(): void {
    if (!lead) return;
    void run(async () => {
      const removed = await client.remove<Record<string, unknown>>(
        'leads',
        `${filter}&select=${RESTORED_COLUMNS}`,
      );
      const row = removed[0];
      if (!row) throw new Error('Not allowed: this lead could not be deleted.');
      // The project keeps its own history; the lead comes back without the link.
      const { project_id: _project, ...restored } = row;
      notify(`Lead “${lead.name}” deleted.`, async () => {
        await client.insert('leads', restored);
        go({ page: 'lead', id: lead.id });
      });
      go({ page: 'leads' });
    });
  }

  function createProject(): void {
    if (!lead) return;
    void run(async () => {
      if (changed) throw new Error(SAVE_FIRST_PROJECT);
      const answer = await client.rpc<{ created?: unknown; project_id?: unknown }>(
        'crm_lead_to_project',
        { p_tenant_id: companyId, p_lead_id: lead.id },
      );
      if (typeof answer.project_id !== 'string') throw new Error('The project could not be made.');
      notify(
        answer.created === true
          ? `Project “${lead.name}” created with its site address. Put crew on it next.`
          : 'This lead already has its project.',
      );
      go({ page: 'project', id: answer.project_id });
    });
  }

  function createCustomer(): void {
    if (!lead) return;
    void run(async () => {
      if (changed) throw new Error(SAVE_FIRST_CUSTOMER);
      const snapshot = await readSnapshot(client, companyId, lead.id);
      const customerForm = customerFormFor({
        builderBusiness: builderBusinessOf(snapshot),
        contactName: lead.contact_name,
        contactEmail: lead.contact_email,
        contactPhone: lead.contact_phone,
        leadName: lead.name,
      });
      const problem = customerProblem(customerForm);
      if (problem) throw new Error(problem);
      const duplicate = await hasDuplicate(client, companyId, {
        name: customerForm.name,
        email: customerForm.contact_email,
        phone: customerForm.contact_phone,
      });
      if (duplicate && !window.confirm(MATCH_QUESTION)) return;
      const row = customerRow(customerForm);
      await client.rpc('crm_lead_create_customer', {
        p_tenant_id: companyId,
        p_lead_id: lead.id,
        p_customer_id: newId(),
        p_customer: row,
      });
      notify(
        `Customer “${row.name}” created from this lead’s contact and linked. Now you can create the project.`,
      );
      reload();
    });
  }

  function findEmail(): void {
    const query = emailSearchQuery(searchName, form?.address_parts?.city);
    const base = webSearchBase(import.meta.env.VITE_GX_WEB_SEARCH_URL);
    window.open(emailSearchUrl(base, query), '_blank', 'noopener,noreferrer');
  }

  // The panels start afresh when the saved lead's customer or contact changes.
  const panelKey = [
    lead.customer_id,
    lead.contact_name,
    lead.contact_email,
    lead.contact_phone,
  ].join('|');

  return (
    <section class="crm-lead-page">
      <div class="crm-lead-head">
        <div>
          <a href={routeHash({ page: 'leads' })}>← Leads</a>
          <h1>{lead.name}</h1>
          <StagePill stage={lead.status} />
        </div>
      </div>

      {(error || loadError) && <StatusBox tone="error">{error || loadError}</StatusBox>}

      <LeadProjectPanel
        lead={lead}
        projectName={loaded.projectName}
        changed={changed}
        busy={busy}
        onOpenProject={() => lead.project_id && go({ page: 'project', id: lead.project_id })}
        onCreateProject={createProject}
        onCreateCustomer={createCustomer}
      />

      <LeadForm
        form={form}
        lead={lead}
        people={loaded.people}
        customerName={customerName}
        defaultProvince={loaded.defaultProvince}
        changed={changed}
        busy={busy}
        projectReady={projectReady}
        searchName={searchName}
        onEdit={(patch) => setForm({ ...form, ...patch })}
        onSave={save}
        onDelete={remove}
        onFindEmail={findEmail}
      />

      <LeadPanels
        key={panelKey}
        client={client}
        companyId={companyId}
        leadId={lead.id}
        customer={loaded.customer}
        names={loaded.people.names}
        myRole={myRole}
        notify={notify}
        formChanged={changed}
        reloads={reloads}
        onLeadChanged={reload}
      />
    </section>
  );
}

export default LeadPage;
