import { Button, Checkbox, Panel, StatusBox, TextArea, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { unknownFieldProblem, unknownTemplateField } from './profileRules';

export interface EmailTemplate {
  id: string;
  name: string;
  subject: string;
  body: string;
  active: boolean;
}

export function readTemplates(rows: unknown): EmailTemplate[] {
  if (!Array.isArray(rows)) return [];
  return rows
    .filter((r): r is Record<string, unknown> => Boolean(r) && typeof r === 'object')
    .filter((r) => typeof r.id === 'string')
    .map((r) => ({
      id: r.id as string,
      name: typeof r.name === 'string' ? r.name : '',
      subject: typeof r.subject === 'string' ? r.subject : '',
      body: typeof r.body === 'string' ? r.body : '',
      active: r.active !== false,
    }));
}

interface Draft {
  id: string | null;
  name: string;
  subject: string;
  body: string;
  active: boolean;
}

interface TemplatesPanelProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
  templates: EmailTemplate[];
  onSaved: () => void;
}

/** The company's e-mail templates and their editor. */
export function TemplatesPanel({
  client,
  companyId,
  notify,
  templates,
  onSaved,
}: TemplatesPanelProps) {
  const [draft, setDraft] = useState<Draft | null>(null);
  const { error, setError, busy, run } = useAction();

  function save(): void {
    if (!draft) return;
    void run(async () => {
      const field = unknownTemplateField(draft.subject, draft.body);
      if (field) throw new Error(unknownFieldProblem(field));
      await client.rpc('crm_save_email_template', {
        p_tenant_id: companyId,
        p_template_id: draft.id,
        p_name: draft.name,
        p_subject: draft.subject,
        p_body: draft.body,
        p_active: draft.active,
      });
      notify(`Template “${draft.name.trim()}” saved.`);
      setDraft(null);
      onSaved();
    });
  }

  return (
    <Panel
      title="Email templates"
      actions={
        <Button
          onClick={() => {
            setError('');
            setDraft({ id: null, name: '', subject: '', body: '', active: true });
          }}
        >
          New template
        </Button>
      }
    >
      <p class="le-note">
        Fields you can use: {'{builder} {contact} {address} {permit_number} {my_name} {my_company}'}
        . The footer with your address and the unsubscribe link is added automatically.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {templates.length === 0 ? (
        <p>Starter templates appear after the lead profile is saved.</p>
      ) : (
        <ul class="le-templates">
          {templates.map((template) => (
            <li key={template.id}>
              <Button
                variant="link"
                onClick={() => {
                  setError('');
                  setDraft({ ...template });
                }}
              >
                {template.name}
              </Button>{' '}
              <span class="le-note">
                {template.subject}
                {template.active ? '' : ' · not used'}
              </span>
            </li>
          ))}
        </ul>
      )}
      {draft && (
        <form
          class="le-editor"
          aria-label="Email template"
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <TextInput
            label="Name"
            maxLength={100}
            value={draft.name}
            onInput={(event) => setDraft({ ...draft, name: event.currentTarget.value })}
          />
          <TextInput
            label="Subject"
            maxLength={200}
            value={draft.subject}
            onInput={(event) => setDraft({ ...draft, subject: event.currentTarget.value })}
          />
          <TextArea
            label="Text"
            rows={8}
            maxLength={5000}
            value={draft.body}
            onInput={(event) => setDraft({ ...draft, body: event.currentTarget.value })}
          />
          <Checkbox
            label=" Show in the email list"
            checked={draft.active}
            onChange={(event) => setDraft({ ...draft, active: event.currentTarget.checked })}
          />
          <div class="le-actions">
            <Button type="submit" variant="primary" busy={busy}>
              Save template
            </Button>
            <Button onClick={() => setDraft(null)}>Cancel</Button>
          </div>
        </form>
      )}
    </Panel>
  );
}
