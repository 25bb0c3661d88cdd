import {
  Button,
  Checkbox,
  NumberInput,
  Select,
  Skeleton,
  StatusBox,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import type { PageProps } from '../core/shell/pages';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { ContactSearchPanel, readUsage, type Usage } from './ContactSearchPanel';
import { TemplatesPanel, readTemplates, type EmailTemplate } from './TemplatesPanel';
import {
  formOf,
  PRESETS,
  previewText,
  PROFILE_COLUMNS,
  profileChanges,
  readCities,
  readProfile,
  type PermitCity,
  type Preset,
  type ProfileForm,
  type StoredProfile,
} from './profileRules';
import './leadEngine.css';

interface Loaded {
  cities: PermitCity[];
  profile: StoredProfile | null;
  templates: EmailTemplate[];
}

type LeadSettingsProps = Pick<PageProps, 'client' | 'companyId' | 'notify'>;

const PREVIEW_WAIT_MS = 500;

/** What a good lead is for the company, who its e-mails come from, and its templates. */
export function LeadSettingsPage({ client, companyId, notify }: LeadSettingsProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [form, setForm] = useState<ProfileForm | null>(null);
  const [usage, setUsage] = useState<Usage | null>(null);
  const [preview, setPreview] = useState('');
  const [reloads, setReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);
  const previewTicket = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const company = encodeURIComponent(companyId);
    Promise.all([
      client.rpc('crm_permit_cities', { p_tenant_id: companyId }),
      client.select('lead_profiles', `select=${PROFILE_COLUMNS}&tenant_id=eq.${company}`),
      client.select(
        'email_templates',
        `select=id,name,subject,body,active&tenant_id=eq.${company}&order=name.asc`,
      ),
    ])
      .then(([cities, profiles, templates]) => {
        if (ticket !== latest.current) return;
        const next = {
          cities: readCities(cities),
          profile: readProfile(profiles[0]),
          templates: readTemplates(templates),
        };
        setLoaded(next);
        setForm(formOf(next.profile, next.cities));
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(errorText(failure));
      });
    client
      .rpc('crm_enrichment_usage', { p_tenant_id: companyId })
      .then((answer) => {
        if (ticket === latest.current) setUsage(readUsage(answer));
      })
      .catch(() => {
        // Without the usage the contact search panel stays hidden.
        if (ticket === latest.current) setUsage(null);
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, reloads, setError]);

  const stored = loaded?.profile ?? null;
  const storedForm = loaded ? formOf(stored, loaded.cities) : null;
  const changed = Boolean(
    form && storedForm && JSON.stringify(form) !== JSON.stringify(storedForm),
  );
  useUnsavedGuard(changed);

  // The preview follows the form: a problem at once, else the counts 500 ms
  // after the last change; an answer for an older form is dropped.
  useEffect(() => {
    if (!form || !loaded) return;
    const ticket = ++previewTicket.current;
    const worked = profileChanges(form, loaded.profile);
    if (worked.problem) {
      setPreview(worked.problem);
      return;
    }
    const timer = setTimeout(() => {
      client
        .rpc<{ days?: number; hot?: number; warm?: number; cold?: number; hidden?: number }>(
          'crm_lead_profile_preview',
          { p_tenant_id: companyId, p_profile: worked.changes },
        )
        .then((answer) => {
          if (ticket !== previewTicket.current) return;
          setPreview(
            previewText({
              days: answer?.days ?? 60,
              hot: answer?.hot ?? 0,
              warm: answer?.warm ?? 0,
              cold: answer?.cold ?? 0,
              hidden: answer?.hidden ?? 0,
            }),
          );
        })
        .catch((failure: unknown) => {
          if (ticket === previewTicket.current) setPreview(errorText(failure));
        });
    }, PREVIEW_WAIT_MS);
    return () => clearTimeout(timer);
  }, [client, companyId, form, loaded]);

  if (!loaded || !form) {
    return (
      <section class="le-page">
        <h1>Lead engine settings</h1>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <Skeleton lines={12} />
      </section>
    );
  }

  const edit = (patch: Partial<ProfileForm>) => setForm({ ...form, ...patch });
  const reload = () => setReloads((n) => n + 1);
  const firstSave = stored === null;

  function toggleCity(id: string, on: boolean): void {
    if (!form) return;
    const cities = on ? [...form.cities, id] : form.cities.filter((c) => c !== id);
    edit({ cities });
  }

  function save(): void {
    if (!form) return;
    void run(async () => {
      const worked = profileChanges(form, stored);
      if (worked.problem) throw new Error(worked.problem);
      const answer = await client.rpc<{ inbox?: { hot?: number; warm?: number; cold?: number } }>(
        'crm_save_lead_profile',
        { p_tenant_id: companyId, p_profile: worked.changes },
      );
      const inbox = answer?.inbox ?? {};
      notify(
        `Lead profile saved. Inbox now: ${inbox.hot ?? 0} hot, ${inbox.warm ?? 0} warm, ${inbox.cold ?? 0} cold.`,
      );
      reload();
    });
  }

  return (
    <section class="le-page">
      <h1>Lead engine settings</h1>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <form
        class="le-form"
        aria-label="Lead profile"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <fieldset class="le-group">
          <legend>Lead profile</legend>
          <p class="le-note">
            What counts as a good lead for your company. Changing it re-scores the last 60 days.
          </p>
          <Select
            label="Trade (preset)"
            help="A preset loads its own words and points. Edit the words below to make your own."
            value={form.preset}
            options={PRESETS}
            onChange={(event) => edit({ preset: event.currentTarget.value as Preset })}
          />
          <NumberInput
            label="Hot from (points)"
            inputMode="numeric"
            disabled={firstSave}
            value={form.hot}
            onInput={(event) => edit({ hot: event.currentTarget.value })}
          />
          <NumberInput
            label="Warm from (points)"
            inputMode="numeric"
            disabled={firstSave}
            value={form.warm}
            onInput={(event) => edit({ warm: event.currentTarget.value })}
          />
        </fieldset>

        <fieldset class="le-group">
          <legend>Cities and minimum value</legend>
          {loaded.cities.map((city) => {
            const on = form.cities.includes(city.id);
            return (
              <div class="le-city" key={city.id}>
                <Checkbox
                  label={`${city.city}${city.applications ? ' (applications)' : ''}${city.enabled ? '' : ' — not scanned now'}`}
                  checked={on}
                  onChange={(event) => toggleCity(city.id, event.currentTarget.checked)}
                />
                {on && (
                  <TextInput
                    label={`Minimum value in ${city.city}${city.applications ? ' (applications)' : ''}, dollars`}
                    placeholder="Min $ (empty = all)"
                    inputMode="decimal"
                    value={form.minimums[city.id] ?? ''}
                    onInput={(event) =>
                      edit({ minimums: { ...form.minimums, [city.id]: event.currentTarget.value } })
                    }
                  />
                )}
              </div>
            );
          })}
        </fieldset>

        <fieldset class="le-group">
          <legend>Words</legend>
          {firstSave ? (
            <p class="le-note">Save once to edit the words and points of your preset.</p>
          ) : (
            <>
              <TextArea
                label="Words that add points"
                help="One per line: “wood frame: 3”. Whole words, lower case."
                rows={8}
                value={form.includeText}
                onInput={(event) => edit({ includeText: event.currentTarget.value })}
              />
              <TextArea
                label="Words that hide a permit"
                help="One per line, e.g. re-roof."
                rows={4}
                value={form.excludeText}
                onInput={(event) => edit({ excludeText: event.currentTarget.value })}
              />
            </>
          )}
        </fieldset>

        <fieldset class="le-group">
          <legend>Sender details (needed before the first email)</legend>
          <TextInput
            label="Sender name"
            help="Shown as the sender, e.g. your company name."
            maxLength={100}
            value={form.senderName}
            onInput={(event) => edit({ senderName: event.currentTarget.value })}
          />
          <TextInput
            label="Reply-to email"
            help="Replies go here."
            type="email"
            value={form.replyTo}
            onInput={(event) => edit({ replyTo: event.currentTarget.value })}
          />
          <TextArea
            label="Company mailing address"
            help="Required by Canada’s anti-spam law (CASL) in every email."
            rows={3}
            maxLength={300}
            value={form.mailingAddress}
            onInput={(event) => edit({ mailingAddress: event.currentTarget.value })}
          />
          <TextArea
            label="Signature"
            rows={3}
            maxLength={1000}
            value={form.signature}
            onInput={(event) => edit({ signature: event.currentTarget.value })}
          />
        </fieldset>

        <p class="le-preview" role="status">
          {preview}
        </p>
        <div class="le-actions">
          <Button type="submit" variant="primary" busy={busy}>
            {firstSave ? 'Save and start' : 'Save profile'}
          </Button>
        </div>
      </form>

      {usage && (
        <ContactSearchPanel
          client={client}
          companyId={companyId}
          notify={notify}
          usage={usage}
          onChanged={reload}
        />
      )}
      <TemplatesPanel
        client={client}
        companyId={companyId}
        notify={notify}
        templates={loaded.templates}
        onSaved={reload}
      />
    </section>
  );
}

export default LeadSettingsPage;
