import {
  Button,
  Checkbox,
  NumberInput,
  Skeleton,
  StatusBox,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { AddressEditor } from '../core/AddressEditor';
import { ContactField } from '../core/ContactField';
import { loadDefaultProvince } from '../core/defaultProvince';
import { errorText } from '../core/errorText';
import type { PageProps } from '../core/shell/pages';
import { useUnsavedGuard } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import {
  formOf,
  formsDiffer,
  readSettings,
  restorePayload,
  SETTINGS_COLUMNS,
  settingsPayload,
  settingsProblem,
  type SettingsForm,
  type SettingsRow,
} from './settingsRules';
import './billingSettings.css';

interface Loaded {
  row: SettingsRow;
  invoicesLocked: boolean;
  estimatesLocked: boolean;
  defaultProvince: string;
}

type BillingSettingsPageProps = Pick<PageProps, 'client' | 'companyId' | 'notify' | 'tenantName'>;

/** Numbering, taxes, terms and the company's details as documents print them. */
export function BillingSettingsPage({
  client,
  companyId,
  notify,
  tenantName,
}: BillingSettingsPageProps) {
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [form, setForm] = useState<SettingsForm | null>(null);
  const [reloads, setReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const company = encodeURIComponent(companyId);
    const numbered = `select=id&tenant_id=eq.${company}&number=not.is.null&limit=1`;
    Promise.all([
      client.select('billing_settings', `select=${SETTINGS_COLUMNS}&tenant_id=eq.${company}`),
      client.select('invoices', numbered),
      client.select('estimates', numbered),
      loadDefaultProvince(client, companyId),
    ])
      .then(([settings, invoices, estimates, defaultProvince]) => {
        if (ticket !== latest.current) return;
        const row = readSettings(settings[0]);
        setLoaded({
          row,
          invoicesLocked: invoices.length > 0,
          estimatesLocked: estimates.length > 0,
          defaultProvince,
        });
        setForm(formOf(row));
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(errorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, reloads, setError]);

  const changed = Boolean(loaded && form && formsDiffer(form, formOf(loaded.row)));
  useUnsavedGuard(changed);

  if (!loaded || !form) {
    return (
      <section class="bs-page">
        <h1>Billing settings</h1>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <Skeleton lines={10} />
      </section>
    );
  }

  const stored = loaded.row;
  const edit = (patch: Partial<SettingsForm>) => setForm({ ...form, ...patch });
  const reload = () => setReloads((count) => count + 1);

  function save(): void {
    if (!form) return;
    void run(async () => {
      const problem = settingsProblem(form, stored);
      if (problem) throw new Error(problem);
      await client.rpc('billing_save_settings', {
        p_tenant_id: companyId,
        p_settings: settingsPayload(form, stored),
      });
      notify('Billing settings saved.', async () => {
        await client.rpc('billing_save_settings', {
          p_tenant_id: companyId,
          p_settings: restorePayload(stored),
        });
        reload();
      });
      reload();
    });
  }

  return (
    <section class="bs-page">
      <h1>Billing settings</h1>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <form
        class="bs-form"
        aria-label="Billing settings"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <fieldset class="bs-group">
          <legend>Numbers</legend>
          <TextInput
            label="Invoice prefix"
            help="Printed before the number, e.g. INV-"
            maxLength={12}
            value={form.invoice_prefix}
            onInput={(event) => edit({ invoice_prefix: event.currentTarget.value })}
          />
          <NumberInput
            label="Next invoice number"
            inputMode="numeric"
            readOnly={loaded.invoicesLocked}
            help={
              loaded.invoicesLocked
                ? 'Locked: invoices are numbered with no gaps.'
                : 'Continue from your old system. Locked after the first invoice is sent.'
            }
            value={form.next_invoice_number}
            onInput={(event) => edit({ next_invoice_number: event.currentTarget.value })}
          />
          <TextInput
            label="Estimate prefix"
            maxLength={12}
            value={form.estimate_prefix}
            onInput={(event) => edit({ estimate_prefix: event.currentTarget.value })}
          />
          <NumberInput
            label="Next estimate number"
            inputMode="numeric"
            readOnly={loaded.estimatesLocked}
            help={loaded.estimatesLocked ? 'Locked after the first estimate was sent.' : undefined}
            value={form.next_estimate_number}
            onInput={(event) => edit({ next_estimate_number: event.currentTarget.value })}
          />
          <p class="bs-next">
            Next invoice: <strong>{form.invoice_prefix + form.next_invoice_number}</strong> · next
            estimate: <strong>{form.estimate_prefix + form.next_estimate_number}</strong>
          </p>
        </fieldset>

        <fieldset class="bs-group">
          <legend>Taxes and terms</legend>
          <NumberInput
            label="GST rate (%)"
            help="5 in BC. Each line chooses GST, GST + PST or no tax."
            value={form.gst_rate}
            onInput={(event) => edit({ gst_rate: event.currentTarget.value })}
          />
          <NumberInput
            label="PST rate (%)"
            help="7 in BC. Ask your accountant which lines need PST."
            value={form.pst_rate}
            onInput={(event) => edit({ pst_rate: event.currentTarget.value })}
          />
          <NumberInput
            label="Default payment terms (days)"
            inputMode="numeric"
            help="Used when the customer has no terms. 30 = net 30."
            value={form.default_terms_days}
            onInput={(event) => edit({ default_terms_days: event.currentTarget.value })}
          />
        </fieldset>

        <fieldset class="bs-group">
          <legend>Holdback</legend>
          <Checkbox
            label="New projects keep a holdback on progress invoices (Builders Lien Act)"
            checked={form.holdback_default_on}
            onChange={(event) => edit({ holdback_default_on: event.currentTarget.checked })}
          />
          <NumberInput
            label="Holdback rate (%)"
            help="10 in BC. Each project can change it; invoices already sent keep theirs."
            value={form.holdback_rate}
            onInput={(event) => edit({ holdback_rate: event.currentTarget.value })}
          />
        </fieldset>

        <fieldset class="bs-group">
          <legend>Your company on documents</legend>
          <TextInput
            label="Business name"
            help={`Empty = “${tenantName}”.`}
            maxLength={200}
            value={form.business_name}
            onInput={(event) => edit({ business_name: event.currentTarget.value })}
          />
          <AddressEditor
            value={form.address_parts}
            previousText={stored.business_address}
            defaultProvince={loaded.defaultProvince}
            onChange={(address) => edit({ address_parts: address })}
          />
          <ContactField
            kind="phone"
            label="Phone"
            value={form.business_phone}
            storedValue={stored.business_phone}
            onChange={(value) => edit({ business_phone: value })}
          />
          <ContactField
            kind="email"
            label="Email"
            value={form.business_email}
            storedValue={stored.business_email}
            onChange={(value) => edit({ business_email: value })}
          />
          <TextInput
            label="GST number"
            help="9 digits, RT, 4 digits."
            maxLength={24}
            placeholder="123456789 RT 0001"
            value={form.gst_number}
            onInput={(event) => edit({ gst_number: event.currentTarget.value })}
          />
          <TextInput
            label="PST number"
            maxLength={20}
            value={form.pst_number}
            onInput={(event) => edit({ pst_number: event.currentTarget.value })}
          />
          <TextArea
            label="Note at the bottom of every invoice"
            rows={2}
            maxLength={1000}
            placeholder="Please pay by cheque to …"
            value={form.invoice_note}
            onInput={(event) => edit({ invoice_note: event.currentTarget.value })}
          />
        </fieldset>

        <div class="bs-actions">
          <Button type="submit" variant="primary" busy={busy} disabled={!changed}>
            {changed ? 'Save settings' : 'Saved'}
          </Button>
        </div>
      </form>
    </section>
  );
}

export default BillingSettingsPage;
