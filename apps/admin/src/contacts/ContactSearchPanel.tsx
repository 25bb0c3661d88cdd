import { Button, Panel, Pill, RadioGroup, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { phoneStored } from '../core/phone';
import type { LeadPanelProps } from '../core/shell/leadPanels';
import { readUsage, shortResetDate, type Usage } from '../lead-engine/ContactSearchPanel';
import { leadErrorText } from '../leads/leadErrorText';
import {
  CONFIDENCE_LABELS,
  emailNote,
  foundPhone,
  linkable,
  readEnrichment,
  searchMessage,
  searchRefusal,
  sourceLabel,
  statusLook,
  TYPE_THE_BUILDER,
  usedMessage,
  wrongReasons,
  type Enrichment,
  type FoundContact,
} from './contactRules';
import './contacts.css';

/** How often a running search is asked again, and for how long at most. */
export const POLL_MS = 15_000;
export const POLL_LIMIT_MS = 5 * 60_000;

interface Loaded {
  enrichment: Enrichment;
  usage: Usage | null;
}

function ContactRow({
  contact,
  disabled,
  formChanged,
  onUse,
  onReport,
}: {
  contact: FoundContact;
  disabled: boolean;
  formChanged: boolean;
  onUse: (contact: FoundContact) => void;
  onReport: (contact: FoundContact, reason: string) => void;
}) {
  const [reporting, setReporting] = useState(false);
  const reasons = wrongReasons(contact.channel);
  const [reason, setReason] = useState<string>(reasons[0]!.value);
  const note = emailNote(contact);
  const where = sourceLabel(contact);
  const isEmail = contact.channel === 'email';
  return (
    <li class="ct-row">
      <div class="ct-line">
        <span class="ct-mark" role="img" aria-label={isEmail ? 'Email' : 'Phone'}>
          {isEmail ? '✉' : '☎'}
        </span>
        <span class="ct-value">{isEmail ? contact.value : foundPhone(contact.value)}</span>
        <span class={`le-conf is-${contact.confidence}`}>
          {CONFIDENCE_LABELS[contact.confidence]}
        </span>
        {linkable(contact.evidence_url) ? (
          <a
            class={contact.source === 'ai_third_party' ? 'le-source third' : 'le-source'}
            href={contact.evidence_url}
            target="_blank"
            rel="noopener noreferrer"
          >
            {where}
          </a>
        ) : (
          <span class={contact.source === 'ai_third_party' ? 'le-source third' : 'le-source'}>
            {where}
          </span>
        )}
        <span class="ct-actions">
          {contact.on_lead ? (
            <Pill tone="ok">On the lead</Pill>
          ) : (
            <Button
              size="small"
              disabled={disabled || formChanged}
              title={formChanged ? 'Save the lead first' : undefined}
              onClick={() => onUse(contact)}
            >
              Use
            </Button>
          )}
          <Button
            size="small"
            variant="quiet"
            disabled={disabled}
            onClick={() => setReporting(true)}
          >
            Wrong
          </Button>
        </span>
      </div>
      {note && <p class="ct-note">{note}</p>}
      {reporting && (
        <form
          class="ct-report"
          onSubmit={(event) => {
            event.preventDefault();
            onReport(contact, reason);
            setReporting(false);
          }}
        >
          <RadioGroup
            legend="Why is it wrong?"
            choices={reasons.map((r) => ({ value: r.value, label: r.label }))}
            value={reason}
            onChange={setReason}
            disabled={disabled}
          />
          <div class="ct-form-actions">
            <Button type="submit" variant="danger" size="small" disabled={disabled}>
              Report
            </Button>
            <Button size="small" variant="quiet" onClick={() => setReporting(false)}>
              Cancel
            </Button>
          </div>
        </form>
      )}
    </li>
  );
}

/** The lead's contact search: its state, what it found and where, and the search itself. */
export default function ContactSearchPanel({
  client,
  companyId,
  lead,
  notify,
  formChanged,
  reloads,
  onLeadChanged,
}: LeadPanelProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [loadError, setLoadError] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [own, setOwn] = useState(0);
  const [typing, setTyping] = useState(false);
  const [typed, setTyped] = useState('');
  const [livePhone, setLivePhone] = useState<{ asking: boolean; phone: string | null }>({
    asking: false,
    phone: null,
  });
  const latest = useRef(0);
  const pollingSince = useRef<number | null>(null);
  const typedBox = useRef<HTMLInputElement>(null);
  const reload = () => setOwn((n) => n + 1);

  useEffect(() => {
    const ticket = ++latest.current;
    Promise.all([
      client.rpc('crm_lead_enrichment', { p_tenant_id: companyId, p_lead_id: lead.id }),
      client
        .rpc('crm_enrichment_usage', { p_tenant_id: companyId })
        .then(readUsage)
        // Optional: without it the usage figures are left out.
        .catch(() => null),
    ])
      .then(([answer, usage]) => {
        if (ticket !== latest.current) return;
        const enrichment = readEnrichment(answer);
        if (!enrichment) throw new Error('The contact search answer could not be read.');
        setLoaded({ enrichment, usage });
        setLoadError('');
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setLoadError(leadErrorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, lead.id, reloads, own]);

  const state = loaded?.enrichment.state ?? null;

  // A running search is asked again every 15 seconds, for at most five
  // minutes from when the asking began; after that the panel keeps saying
  // it is searching until the page is opened again.
  useEffect(() => {
    if (state !== 'queued') {
      pollingSince.current = null;
      return;
    }
    const now = Date.now();
    pollingSince.current ??= now;
    if (now - pollingSince.current >= POLL_LIMIT_MS) return;
    const timer = setTimeout(reload, POLL_MS);
    return () => clearTimeout(timer);
  }, [state, loaded]);

  const builder = loaded?.enrichment.builder ?? null;
  const hasPhone = loaded?.enrichment.contacts.some((c) => c.channel === 'phone') ?? false;
  const placeId = builder?.place_id ?? null;
  const askGoogle = !!loaded && !!placeId && state !== 'queued' && !hasPhone;

  // The live phone of the builder's map place, when the search found none:
  // asked each time, never kept.
  useEffect(() => {
    if (!askGoogle) {
      setLivePhone({ asking: false, phone: null });
      return;
    }
    let current = true;
    setLivePhone({ asking: true, phone: null });
    client
      .invoke<{ phone?: unknown }>('google-phone', { tenant_id: companyId, lead_id: lead.id })
      .then((answer) => {
        if (!current) return;
        const phone = typeof answer?.phone === 'string' && answer.phone ? answer.phone : null;
        setLivePhone({ asking: false, phone });
      })
      .catch(() => {
        if (current) setLivePhone({ asking: false, phone: null });
      });
    return () => {
      current = false;
    };
  }, [client, companyId, lead.id, askGoogle, placeId]);

  useEffect(() => {
    if (typing) typedBox.current?.focus();
  }, [typing]);

  async function act(action: () => Promise<void>): Promise<void> {
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(leadErrorText(failure));
    } finally {
      setBusy(false);
    }
  }

  function search(name: string | null): void {
    void act(async () => {
      try {
        const answer = await client.rpc<{ state?: unknown }>('crm_enrich_lead', {
          p_tenant_id: companyId,
          p_lead_id: lead.id,
          p_builder_name: name,
        });
        const next = typeof answer?.state === 'string' ? answer.state : null;
        setTyping(false);
        setTyped('');
        notify(searchMessage(next));
        reload();
        if (next !== 'queued') onLeadChanged();
      } catch (failure) {
        const refusal = searchRefusal(failure);
        if (!refusal) throw failure;
        if (refusal === TYPE_THE_BUILDER) setTyping(true);
        setError(refusal);
      }
    });
  }

  function use(contact: FoundContact): void {
    void act(async () => {
      const answer = await client.rpc<{ consent_recorded?: unknown }>(
        'crm_apply_enriched_contact',
        {
          p_tenant_id: companyId,
          p_lead_id: lead.id,
          p_contact_id: contact.id,
        },
      );
      notify(usedMessage(contact, answer?.consent_recorded === true));
      reload();
      onLeadChanged();
    });
  }

  function report(contact: FoundContact, reason: string): void {
    void act(async () => {
      const answer = await client.rpc<{ hidden_for_everyone?: unknown }>(
        'crm_report_wrong_contact',
        {
          p_tenant_id: companyId,
          p_contact_id: contact.id,
          p_reason: reason,
        },
      );
      notify(
        answer?.hidden_for_everyone === true
          ? 'Thanks — this contact is now hidden for everyone.'
          : 'Thanks — this contact is hidden for your company.',
      );
      reload();
    });
  }

  function useLivePhone(phone: string): void {
    void act(async () => {
      await client.update(
        'leads',
        `id=eq.${encodeURIComponent(lead.id)}&tenant_id=eq.${encodeURIComponent(companyId)}`,
        { contact_phone: phoneStored(phone) },
      );
      notify(`${phone} is on the lead (your own entry).`);
      onLeadChanged();
    });
  }

  if (loadError && !loaded) {
    return (
      <Panel title="Contact search">
        <StatusBox tone="error">{loadError}</StatusBox>
      </Panel>
    );
  }
  if (!loaded) {
    return (
      <Panel title="Contact search">
        <p class="ct-muted">Loading…</p>
      </Panel>
    );
  }

  const { enrichment, usage } = loaded;
  const look = statusLook(
    state,
    enrichment.contacts.length > 0,
    usage ? shortResetDate(usage.resets_on) : '',
  );
  const shownName = builder?.display_name ?? enrichment.builder_name;

  return (
    <Panel title="Contact search">
      <div class="ct-head">
        <span role="status" class="ct-status">
          <Pill tone={look.tone}>
            {look.searching && <span class="gx-spinner" aria-hidden="true" />}
            {look.text}
          </Pill>
        </span>
        {shownName && <span class="ct-muted">{shownName}</span>}
      </div>
      {enrichment.auto_filled && enrichment.contact_source === 'enriched' && (
        <p>Found automatically and put on the lead.</p>
      )}
      {builder?.legal_status === 'historical' && (
        <p class="ct-warning">
          OrgBook BC lists this company as closed or historical. Check before you call.
        </p>
      )}
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {enrichment.contacts.length > 0 && (
        <ul class="ct-rows" aria-label="Found contacts">
          {enrichment.contacts.map((contact) => (
            <ContactRow
              key={contact.id}
              contact={contact}
              disabled={busy}
              formChanged={formChanged}
              onUse={use}
              onReport={report}
            />
          ))}
        </ul>
      )}
      {askGoogle && livePhone.asking && <p class="ct-muted">Asking Google for a phone number…</p>}
      {askGoogle && livePhone.phone && (
        <div class="ct-row ct-line">
          <span class="ct-mark" role="img" aria-label="Phone">
            ☎
          </span>
          <span class="ct-value">{livePhone.phone}</span>
          <span class="ct-attribution">Google Maps</span>
          <span class="ct-muted">Shown live from Google, not saved by us.</span>
          <span class="ct-actions">
            <Button
              size="small"
              disabled={busy || formChanged}
              title={formChanged ? 'Save the lead first' : undefined}
              onClick={() => useLivePhone(livePhone.phone!)}
            >
              Use
            </Button>
          </span>
        </div>
      )}
      {builder?.website && linkable(builder.website) && (
        <p>
          Website:{' '}
          <a href={builder.website} target="_blank" rel="noopener noreferrer">
            {builder.website}
          </a>
        </p>
      )}
      {look.button && (
        <div class="ct-search">
          <Button disabled={busy} busy={busy && !typing} onClick={() => search(null)}>
            {look.button}
          </Button>
          {usage && usage.cap !== null && (
            <span class="ct-muted">
              {usage.used} of {usage.cap} searches used this month
            </span>
          )}
        </div>
      )}
      {typing && (
        <form
          class="ct-typed"
          onSubmit={(event) => {
            event.preventDefault();
            if (typed.trim().length >= 2) search(typed.trim());
          }}
        >
          <TextInput
            label="Builder’s business name"
            value={typed}
            maxLength={200}
            placeholder="Example Test Framing Ltd"
            inputRef={typedBox}
            onInput={(event) => setTyped(event.currentTarget.value)}
          />
          <div class="ct-form-actions">
            <Button type="submit" variant="primary" disabled={busy || typed.trim().length < 2}>
              Find contact
            </Button>
            <Button
              variant="quiet"
              onClick={() => {
                setTyping(false);
                setTyped('');
              }}
            >
              Cancel
            </Button>
          </div>
        </form>
      )}
    </Panel>
  );
}
