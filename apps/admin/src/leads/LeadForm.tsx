import { Button, DateInput, NumberInput, Panel, Select, TextInput } from '@gantrex/theme/controls';
import { AddressEditor } from '../core/AddressEditor';
import { ContactField } from '../core/ContactField';
import type { LeadPeople } from './leadPeople';
import { CONTACT_NAME_MAX, NAME_MAX, type LeadForm as Form, type LeadRow } from './leadRules';
import { JOB_TYPES, SOURCES, STAGES } from './leadValues';

export interface LeadFormProps {
  form: Form;
  lead: LeadRow;
  people: LeadPeople;
  /** The lead's customer as read, so it is offered even past the first thousand. */
  customerName: string | null;
  defaultProvince: string;
  changed: boolean;
  busy: boolean;
  /** The project is ready to be made: Create project is the primary button then. */
  projectReady: boolean;
  /** The name the e-mail search looks for; empty when there is none. */
  searchName: string;
  onEdit: (patch: Partial<Form>) => void;
  onSave: () => void;
  onDelete: () => void;
  onFindEmail: () => void;
}

/** The lead form: the lead, its contact, the job, the money and the dates. */
export function LeadForm(props: LeadFormProps) {
  const { form, lead, people, customerName, defaultProvince, changed, busy, onEdit } = props;
  const hasProject = lead.project_id !== null;
  const stages = hasProject ? STAGES.filter((stage) => stage.value === 'won') : STAGES;

  const customers = people.customers.map((customer) => ({
    value: customer.id,
    label: customer.name,
  }));
  if (form.customer_id && !customers.some((option) => option.value === form.customer_id)) {
    customers.unshift({ value: form.customer_id, label: customerName ?? form.customer_id });
  }
  const owners = [...people.owners];
  if (form.owner_member_id && !owners.some((option) => option.value === form.owner_member_id)) {
    owners.push({
      value: form.owner_member_id,
      label: people.names.get(form.owner_member_id) || '(no name)',
    });
  }

  return (
    <Panel title="Lead">
      <form
        class="crm-lead-form"
        aria-label="Lead"
        onSubmit={(event) => {
          event.preventDefault();
          props.onSave();
        }}
      >
        <fieldset class="crm-lead-group">
          {/* The panel's title names this first group on screen. */}
          <legend class="gx-visually-hidden">Lead</legend>
          <TextInput
            label="Lead name"
            maxLength={NAME_MAX}
            value={form.name}
            onInput={(event) => onEdit({ name: event.currentTarget.value })}
          />
          <Select
            label="Stage"
            help={hasProject ? 'A lead with a project stays Won.' : undefined}
            options={stages}
            value={form.status}
            onChange={(event) => onEdit({ status: event.currentTarget.value })}
          />
          <Select
            label="Customer"
            help={form.customer_id === '' ? 'Needed before the project can be created.' : undefined}
            options={[{ value: '', label: 'Not chosen yet' }, ...customers]}
            value={form.customer_id}
            onChange={(event) => onEdit({ customer_id: event.currentTarget.value })}
          />
          <Select
            label="Owner"
            help="The office person who follows up."
            options={[{ value: '', label: 'Nobody yet' }, ...owners]}
            value={form.owner_member_id}
            onChange={(event) => onEdit({ owner_member_id: event.currentTarget.value })}
          />
        </fieldset>

        <fieldset class="crm-lead-group">
          <legend>Contact</legend>
          <TextInput
            label="Contact name"
            help="Used for {contact} in emails. No customer needed."
            maxLength={CONTACT_NAME_MAX}
            value={form.contact_name}
            onInput={(event) => onEdit({ contact_name: event.currentTarget.value })}
          />
          <ContactField
            kind="phone"
            label="Phone"
            value={form.contact_phone}
            storedValue={lead.contact_phone}
            onChange={(value) => onEdit({ contact_phone: value })}
          />
          <ContactField
            kind="email"
            label="Email"
            value={form.contact_email}
            storedValue={lead.contact_email}
            onChange={(value) => onEdit({ contact_email: value })}
          />
          {form.contact_email.trim() === '' && props.searchName !== '' && (
            <div class="gx-field">
              <span class="crm-lead-label">No email yet</span>
              <div>
                <Button size="small" onClick={props.onFindEmail}>
                  Find email on Google
                </Button>
              </div>
              <p class="gx-field-help">
                Opens Google in your browser. Copy the email you find into Email, then Save.
              </p>
            </div>
          )}
        </fieldset>

        <fieldset class="crm-lead-group">
          <legend>Job details</legend>
          <AddressEditor
            value={form.address_parts ?? null}
            previousText={lead.site_address}
            jobSite
            defaultProvince={defaultProvince}
            onChange={(address) => onEdit({ address_parts: address })}
          />
          <Select
            label="Job type"
            options={[{ value: '', label: 'Not chosen' }, ...JOB_TYPES]}
            value={form.job_type}
            onChange={(event) => onEdit({ job_type: event.currentTarget.value })}
          />
          <NumberInput
            label="Estimated square feet"
            inputMode="numeric"
            placeholder="14,000"
            value={form.est_sqft}
            onInput={(event) => onEdit({ est_sqft: event.currentTarget.value })}
          />
        </fieldset>

        <fieldset class="crm-lead-group">
          <legend>Money</legend>
          <NumberInput
            label="Estimated value (CA$)"
            help="A sales estimate, not an invoice."
            placeholder="485,000"
            value={form.est_value}
            onInput={(event) => onEdit({ est_value: event.currentTarget.value })}
          />
          <Select
            label="Lead source"
            options={[{ value: '', label: 'Not chosen' }, ...SOURCES]}
            value={form.source}
            onChange={(event) => onEdit({ source: event.currentTarget.value })}
          />
        </fieldset>

        <fieldset class="crm-lead-group">
          <legend>Dates</legend>
          <DateInput
            label="Bid due"
            value={form.bid_due_on}
            onInput={(event) => onEdit({ bid_due_on: event.currentTarget.value })}
          />
          <DateInput
            label="Next follow-up"
            help="Shows on Home when it is due."
            value={form.follow_up_on}
            onInput={(event) => onEdit({ follow_up_on: event.currentTarget.value })}
          />
        </fieldset>

        <div class="crm-lead-actions">
          <Button
            type="submit"
            variant={props.projectReady ? 'secondary' : 'primary'}
            busy={busy}
            disabled={!changed}
          >
            {changed ? 'Save lead' : 'Saved'}
          </Button>
          {!hasProject && (
            <Button variant="danger" disabled={busy} onClick={props.onDelete}>
              Delete lead
            </Button>
          )}
        </div>
      </form>
    </Panel>
  );
}
