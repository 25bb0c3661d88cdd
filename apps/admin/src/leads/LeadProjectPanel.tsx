import { Button, Panel } from '@gantrex/theme/controls';
import type { LeadRow } from './leadRules';

export interface LeadProjectPanelProps {
  lead: LeadRow;
  projectName: string | null;
  changed: boolean;
  busy: boolean;
  onOpenProject: () => void;
  onCreateProject: () => void;
  onCreateCustomer: () => void;
}

/** The project the lead became, or what it takes to make it. */
export function LeadProjectPanel(props: LeadProjectPanelProps) {
  const { lead, projectName, changed, busy } = props;
  const won = lead.status === 'won';
  const hasContact = Boolean(lead.contact_name || lead.contact_email || lead.contact_phone);
  const offerCustomer = won && !lead.customer_id && !lead.project_id && hasContact;

  let body;
  if (lead.project_id) {
    body = (
      <>
        <p>
          This lead became the project <strong>{projectName ?? 'project'}</strong>. It stays Won and
          is kept as the project’s history.
        </p>
        <div class="crm-lead-actions">
          <Button onClick={props.onOpenProject}>Open project</Button>
        </div>
      </>
    );
  } else if (won && lead.customer_id) {
    body = (
      <>
        <p>
          The job is won. One click makes the project and its site (name and site address copied)
          and links this customer.
        </p>
        <div class="crm-lead-actions">
          <Button variant="primary" busy={busy} onClick={props.onCreateProject}>
            Create project
          </Button>
        </div>
      </>
    );
  } else {
    body = (
      <p class="crm-lead-muted">
        {won
          ? 'Choose the customer for this lead and save. Then you can create the project.'
          : 'When the job is won, set the stage to Won. Then you can create the project here.'}
      </p>
    );
  }

  return (
    <Panel title="Project">
      {body}
      {offerCustomer && (
        <div class="crm-lead-actions">
          <Button disabled={busy || changed} onClick={props.onCreateCustomer}>
            Create customer from this lead’s contact
          </Button>
        </div>
      )}
    </Panel>
  );
}
