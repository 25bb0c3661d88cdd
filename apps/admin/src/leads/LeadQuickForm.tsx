import { Button, Select, TextInput } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { emailStored } from '../core/email';
import type { Route } from '../core/shell/routes';
import type { Notify } from '../core/shell/useToast';
import { newId } from '../projects/newId';
import { loadPeople, type LeadPeople } from './leadPeople';
import { CONTACT_NAME_MAX, contactProblems, NAME_MAX, nameProblem } from './leadRules';
import { useLeadAction } from './useLeadAction';

export interface LeadQuickFormProps {
  client: BackendClient;
  companyId: string;
  myUserId: string;
  go: (route: Route) => void;
  notify: Notify;
  onClose: () => void;
  /** Where the list shows its error line. */
  onError: (text: string) => void;
}

/** The Leads list's quick "New lead" form: a name and, if known, the customer and contact. */
export function LeadQuickForm(props: LeadQuickFormProps) {
  const { client, companyId, myUserId, go, notify, onClose, onError } = props;
  const [people, setPeople] = useState<LeadPeople | null>(null);
  const [name, setName] = useState('');
  const [customerId, setCustomerId] = useState('');
  const [contactName, setContactName] = useState('');
  const [contactEmail, setContactEmail] = useState('');
  const { error, busy, run } = useLeadAction();

  useEffect(() => {
    let current = true;
    loadPeople(client, companyId, myUserId)
      .then((answer) => {
        if (current) setPeople(answer);
      })
      .catch(() => {
        // Without the lookups the form still adds a lead, with no customer to choose.
        if (current) setPeople({ customers: [], owners: [], names: new Map(), myMemberId: null });
      });
    return () => {
      current = false;
    };
  }, [client, companyId, myUserId]);

  useEffect(() => {
    if (error) onError(error);
  }, [error, onError]);

  function add(): void {
    void run(async () => {
      const problem =
        nameProblem(name) || contactProblems({ name: contactName, email: contactEmail });
      if (problem) throw new Error(problem);
      const id = newId();
      const trimmed = name.trim();
      await client.insert('leads', {
        id,
        tenant_id: companyId,
        name: trimmed,
        status: 'new',
        customer_id: customerId || null,
        owner_member_id: people?.myMemberId ?? null,
        contact_name: contactName.trim() || null,
        contact_email: emailStored(contactEmail) || null,
      });
      setName('');
      setCustomerId('');
      setContactName('');
      setContactEmail('');
      onClose();
      notify(`Lead “${trimmed}” added. Fill in the job details and the next follow-up.`);
      go({ page: 'lead', id });
    });
  }

  return (
    <form
      class="crm-lead-quick"
      aria-label="New lead"
      onSubmit={(event) => {
        event.preventDefault();
        add();
      }}
    >
      <TextInput
        label="Lead name"
        help="The job or the address. Fake data only in dev."
        placeholder="Fake 12-unit build, 200 Fake Ave"
        maxLength={NAME_MAX}
        autoFocus
        value={name}
        onInput={(event) => setName(event.currentTarget.value)}
      />
      <Select
        label="Customer"
        help="Can be chosen later."
        options={[
          { value: '', label: 'Not chosen yet' },
          ...(people?.customers ?? []).map((customer) => ({
            value: customer.id,
            label: customer.name,
          })),
        ]}
        value={customerId}
        onChange={(event) => setCustomerId(event.currentTarget.value)}
      />
      <TextInput
        label="Contact name"
        help="Optional. Used for {contact} in emails."
        placeholder="Fake Person"
        maxLength={CONTACT_NAME_MAX}
        value={contactName}
        onInput={(event) => setContactName(event.currentTarget.value)}
      />
      <TextInput
        label="Contact email"
        type="email"
        autoComplete="email"
        help="Optional. No customer is needed to email a lead."
        placeholder="fake.person@example.test"
        maxLength={254}
        value={contactEmail}
        onInput={(event) => setContactEmail(event.currentTarget.value)}
      />
      <div class="crm-lead-actions">
        <Button type="submit" variant="primary" busy={busy}>
          Add lead
        </Button>
        <Button onClick={onClose}>Cancel</Button>
      </div>
    </form>
  );
}
