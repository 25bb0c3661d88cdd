import { Button, Panel, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import type { LeadPanelProps } from '../core/shell/leadPanels';
import { leadErrorText } from '../leads/leadErrorText';
import { useLeadAction } from '../leads/useLeadAction';
import { ConsentForm } from './ConsentForm';
import { EmailForm, type EmailTemplate } from './EmailForm';
import {
  consentLine,
  emailToUse,
  leadContact,
  readConsent,
  readLeadEmail,
  smsLink,
  telLink,
  validBases,
  EMAIL_COLUMNS,
  type Consent,
  type LeadEmail,
} from './emailRules';
import { LeadEmailList } from './LeadEmailList';
import './leadEmail.css';

interface ContactData {
  consents: Consent[];
  suppressed: boolean;
  templates: EmailTemplate[];
  emails: LeadEmail[];
}

function readTemplate(value: unknown): EmailTemplate | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.name !== 'string') return null;
  return {
    id: row.id,
    name: row.name,
    subject: typeof row.subject === 'string' ? row.subject : '',
    body: typeof row.body === 'string' ? row.body : '',
  };
}

/** The lead's contact, how the company may reach them, and the lead's e-mails. */
export default function ContactPanel(props: LeadPanelProps) {
  const { client, companyId, lead, customer, notify, reloads } = props;
  const calendar = useCompanyCalendar();
  const contact = leadContact(lead, customer);
  const address = emailToUse(contact);
  const [data, setData] = useState<ContactData | null>(null);
  const [failure, setFailure] = useState('');
  const [own, setOwn] = useState(0);
  const [form, setForm] = useState<'none' | 'consent' | 'email'>('none');
  const latest = useRef(0);
  const { error, busy, run } = useLeadAction();

  useEffect(() => {
    const ticket = ++latest.current;
    const company = encodeURIComponent(companyId);
    const filter = `tenant_id=eq.${company}&channel=eq.email&value_normalized=eq.${encodeURIComponent(address)}`;
    Promise.all([
      address
        ? client.select('contact_consents', `select=value_normalized,basis,expires_on&${filter}`)
        : Promise.resolve([]),
      address
        ? client.select('contact_suppressions', `select=value_normalized&${filter}`)
        : Promise.resolve([]),
      client.select(
        'email_templates',
        `select=id,name,subject,body&tenant_id=eq.${company}&active=eq.true&order=name.asc`,
      ),
      client.select(
        'lead_emails',
        `select=${EMAIL_COLUMNS}&tenant_id=eq.${company}&lead_id=eq.${encodeURIComponent(lead.id)}&order=created_at.desc&limit=50`,
      ),
    ])
      .then(([consents, suppressions, templates, emails]) => {
        if (ticket !== latest.current) return;
        setData({
          consents: consents.flatMap((row) => readConsent(row) ?? []),
          suppressed: suppressions.length > 0,
          templates: templates.flatMap((row) => readTemplate(row) ?? []),
          emails: emails.flatMap((row) => readLeadEmail(row) ?? []),
        });
        setFailure('');
      })
      .catch((failed: unknown) => {
        if (ticket === latest.current) setFailure(leadErrorText(failed));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, lead.id, address, reloads, own]);

  if (failure) return <StatusBox tone="error">{failure}</StatusBox>;

  const reload = () => setOwn((count) => count + 1);
  const bases = data ? validBases(data.consents, calendar.today()) : '';
  const suppressed = data?.suppressed ?? false;

  function doNotContact(): void {
    void run(async () => {
      await client.rpc('crm_suppress_contact', {
        p_tenant_id: companyId,
        p_channel: 'email',
        p_value: address,
      });
      setForm('none');
      notify(`${address} is now do not contact. This cannot be undone.`);
      reload();
    });
  }

  const who = contact ? [contact.name, contact.contactName].filter((part) => part !== '') : [];
  return (
    <Panel title="Contact">
      {!contact ? (
        <p class="crm-lead-muted">
          Add a contact name and email on the lead (above), or choose the customer, to contact them.
        </p>
      ) : (
        <div class="crm-mail-contact">
          {who.length > 0 && (
            <p>
              <strong>{who[0]}</strong>
              {who.length > 1 && <> · {who[1]}</>}
            </p>
          )}
          <div class="crm-lead-actions">
            {contact.phone && (
              <>
                <a class="gx-button gx-button-secondary" href={telLink(contact.phone)}>
                  Call {contact.phone}
                </a>
                <a
                  class="gx-button gx-button-secondary"
                  href={smsLink(contact.phone)}
                  title="Texts are covered by the anti-spam law too: only with permission."
                >
                  Text
                </a>
              </>
            )}
            {address && data && !suppressed && (
              <Button
                variant="primary"
                disabled={busy || bases === '' || form === 'email'}
                onClick={() => setForm('email')}
              >
                Email
              </Button>
            )}
          </div>
          {address && !data && <p class="crm-lead-muted">Loading…</p>}
          {address && data && (
            <p class={suppressed ? 'crm-mail-warning' : 'crm-mail-line'}>
              {consentLine(address, suppressed, bases)}
            </p>
          )}
          {address && data && !suppressed && (
            <div class="crm-lead-actions">
              {bases === '' && (
                <Button disabled={busy || form === 'consent'} onClick={() => setForm('consent')}>
                  Record how you may email
                </Button>
              )}
              <Button variant="danger" size="small" disabled={busy} onClick={doNotContact}>
                Do not contact
              </Button>
            </div>
          )}
          {error && <StatusBox tone="error">{error}</StatusBox>}
          {form === 'consent' && data && !suppressed && (
            <ConsentForm
              client={client}
              companyId={companyId}
              address={address}
              onCancel={() => setForm('none')}
              onRecorded={() => {
                setForm('none');
                notify('Recorded how you may email this address.');
                reload();
              }}
            />
          )}
          {form === 'email' && data && !suppressed && bases !== '' && (
            <EmailForm
              client={client}
              companyId={companyId}
              leadId={lead.id}
              address={address}
              templates={data.templates}
              onCancel={() => setForm('none')}
              onQueued={() => {
                setForm('none');
                notify('Email queued. It leaves within a minute; the timeline shows it.');
                props.onLeadChanged();
              }}
            />
          )}
        </div>
      )}
      {data && <LeadEmailList emails={data.emails} />}
    </Panel>
  );
}
