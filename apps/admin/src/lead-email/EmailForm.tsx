import { Button, Select, StatusBox, TextArea, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { unknownTemplateField } from '../lead-engine/profileRules';
import { useLeadAction } from '../leads/useLeadAction';

export interface EmailTemplate {
  id: string;
  name: string;
  subject: string;
  body: string;
}

export interface EmailFormProps {
  client: BackendClient;
  companyId: string;
  leadId: string;
  address: string;
  templates: EmailTemplate[];
  onCancel: () => void;
  onQueued: () => void;
}

export const SUBJECT_MAX = 200;

/** Writes an e-mail to the lead's contact, from a template or not, and queues it. */
export function EmailForm(props: EmailFormProps) {
  const { client, companyId, leadId, address, templates } = props;
  const [templateId, setTemplateId] = useState('');
  const [subject, setSubject] = useState('');
  const [body, setBody] = useState('');
  const { error, setError, busy, run } = useLeadAction();

  function choose(id: string): void {
    setTemplateId(id);
    const template = templates.find((t) => t.id === id);
    if (!template) return;
    setSubject(template.subject);
    setBody(template.body);
  }

  function send(): void {
    const unknown = unknownTemplateField(subject, body);
    if (unknown) {
      setError(`Unknown field {${unknown}}.`);
      return;
    }
    void run(async () => {
      await client.rpc('crm_queue_email', {
        p_tenant_id: companyId,
        p_lead_id: leadId,
        p_template_id: templateId === '' ? null : templateId,
        p_to: address,
        p_subject: subject,
        p_body: body,
      });
      props.onQueued();
    });
  }

  return (
    <form
      class="crm-mail-form"
      aria-label="Email"
      onSubmit={(event) => {
        event.preventDefault();
        send();
      }}
    >
      <Select
        label="Template"
        options={[
          { value: '', label: 'No template' },
          ...templates.map((t) => ({ value: t.id, label: t.name })),
        ]}
        value={templateId}
        onChange={(event) => choose(event.currentTarget.value)}
      />
      <TextInput label="To" value={address} readOnly />
      <TextInput
        label="Subject"
        maxLength={SUBJECT_MAX}
        value={subject}
        onInput={(event) => setSubject(event.currentTarget.value)}
      />
      <TextArea
        label="Text"
        rows={10}
        help="Fields like {contact} are filled in when sent. Your signature, mailing address and an unsubscribe link are added."
        value={body}
        onInput={(event) => setBody(event.currentTarget.value)}
      />
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="crm-lead-actions">
        <Button
          type="submit"
          variant="primary"
          busy={busy}
          disabled={busy || subject.trim() === '' || body.trim() === ''}
        >
          Send email
        </Button>
        <Button onClick={props.onCancel} disabled={busy}>
          Cancel
        </Button>
      </div>
    </form>
  );
}
