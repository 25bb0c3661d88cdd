import {
  Button,
  Checkbox,
  Dialog,
  DialogActions,
  NumberInput,
  Panel,
  RadioGroup,
  Skeleton,
  StatusBox,
} from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { errorText } from '../core/errorText';
import {
  DEFAULT_SITE_CHECK,
  radiusNumber,
  SITE_CHECK_METHODS,
  siteCheckFormProblem,
  siteCheckSummary,
  type SiteCheckEnforcement,
  type SiteCheckMode,
  type SiteCheckSettings,
} from './siteCheck';
import { loadSiteCheck } from './siteReads';

export const CREW_NOTICE =
  'Your company checks your location or a jobsite tag only when you clock in or out, to confirm you are at the jobsite. You are not tracked at other times.';
const BLOCK_WARNING = "Workers who fail the check can't clock in.";

const ENFORCEMENTS = [
  { value: 'flag', label: 'Flag — the clock-in is kept and the office sees a badge (recommended)' },
  { value: 'block', label: 'Block — the clock-in is refused' },
];

const METHOD_CHOICES = SITE_CHECK_METHODS.map((method) => ({
  value: method.mode,
  label: `${method.label} — ${method.help}`,
}));

interface Form {
  mode: SiteCheckMode;
  enforcement: SiteCheckEnforcement;
  radius: string;
}

function formOf(settings: SiteCheckSettings): Form {
  return {
    mode: settings.mode,
    enforcement: settings.enforcement,
    radius: String(settings.default_radius_m),
  };
}

function differs(form: Form, stored: SiteCheckSettings): boolean {
  return (
    form.mode !== stored.mode ||
    form.enforcement !== stored.enforcement ||
    radiusNumber(form.radius) !== stored.default_radius_m
  );
}

export interface JobsiteCheckPanelProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
}

/** The company's jobsite check: off, or a method, what a failed check does, and the default radius. */
export function JobsiteCheckPanel({ client, companyId, notify }: JobsiteCheckPanelProps) {
  const [stored, setStored] = useState<SiteCheckSettings | null>(null);
  const [form, setForm] = useState<Form>(formOf(DEFAULT_SITE_CHECK));
  const [reloads, setReloads] = useState(0);
  const [asking, setAsking] = useState(false);
  const { error, setError, busy, run } = useAction();

  useEffect(() => {
    let current = true;
    loadSiteCheck(client, companyId).then(
      (settings) => {
        if (!current) return;
        setStored(settings);
        setForm(formOf(settings));
      },
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, reloads]);

  if (!stored) {
    return (
      <Panel title="Jobsite check">
        {error ? <StatusBox tone="error">{error}</StatusBox> : <Skeleton />}
      </Panel>
    );
  }

  const changed = differs(form, stored);
  const on = form.mode !== 'off';

  async function save(next: SiteCheckSettings, previous: SiteCheckSettings): Promise<void> {
    await client.rpc('site_check_settings_save', {
      p_tenant_id: companyId,
      p_mode: next.mode,
      p_enforcement: next.enforcement,
      p_default_radius_m: next.default_radius_m,
    });
    notify(
      next.mode === 'off'
        ? 'Jobsite check turned off.'
        : `Jobsite check saved: ${siteCheckSummary(next)}.`,
      async () => {
        await client.rpc('site_check_settings_save', {
          p_tenant_id: companyId,
          p_mode: previous.mode,
          p_enforcement: previous.enforcement,
          p_default_radius_m: previous.default_radius_m,
        });
        setReloads((n) => n + 1);
      },
    );
    setReloads((n) => n + 1);
  }

  function submit(confirmed: boolean): void {
    const problem = siteCheckFormProblem(form.mode, form.enforcement, form.radius);
    if (problem) {
      setError(problem);
      return;
    }
    const next: SiteCheckSettings = {
      mode: form.mode,
      enforcement: form.enforcement,
      default_radius_m: Number(form.radius.trim()),
    };
    if (!confirmed && stored!.mode === 'off' && next.mode !== 'off') {
      setError('');
      setAsking(true);
      return;
    }
    const previous = stored!;
    void run(async () => {
      await save(next, previous);
      setAsking(false);
    });
  }

  const pendingSummary = siteCheckSummary({
    mode: form.mode,
    enforcement: form.enforcement,
    default_radius_m: radiusNumber(form.radius) ?? 0,
  });

  return (
    <Panel title="Jobsite check">
      <form
        class="hrs-form"
        onSubmit={(event) => {
          event.preventDefault();
          submit(false);
        }}
      >
        <p>
          Check that a worker is at the jobsite when they clock in or out — by the phone's location
          (GPS), by tapping an NFC tag at the site, or either. Location is checked only at that
          moment; nobody is tracked. Off by default.
        </p>
        <Checkbox
          label="Check the jobsite at clock-in and clock-out"
          checked={on}
          onChange={(event) => {
            const ticked = event.currentTarget.checked;
            setForm({
              ...form,
              mode: ticked ? (stored.mode === 'off' ? 'gps' : stored.mode) : 'off',
            });
          }}
        />
        {on && (
          <>
            <RadioGroup
              legend="Method"
              choices={METHOD_CHOICES}
              value={form.mode}
              onChange={(mode) => setForm({ ...form, mode: mode as SiteCheckMode })}
            />
            <RadioGroup
              legend="When the check fails"
              choices={ENFORCEMENTS}
              value={form.enforcement}
              onChange={(value) => setForm({ ...form, enforcement: value as SiteCheckEnforcement })}
            />
            <NumberInput
              label="Default site radius (metres)"
              aria-label="Default site radius in metres"
              help="50 to 1000. A project can set its own radius."
              value={form.radius}
              onInput={(event) => setForm({ ...form, radius: event.currentTarget.value })}
            />
            {form.enforcement === 'block' && <p class="hrs-warning">{BLOCK_WARNING}</p>}
            {form.mode === 'tag' && (
              <p class="hrs-warning">iPhone workers can't tap tags yet — use 'Either'.</p>
            )}
            {form.mode !== 'gps' && (
              <p class="hrs-warning">
                Program tags with the admin phone app (Android): Project → Jobsite check → Add tag.
              </p>
            )}
          </>
        )}
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <div>
          <Button type="submit" variant="primary" disabled={!changed || busy} busy={busy}>
            {changed ? 'Save jobsite check' : 'Saved'}
          </Button>
        </div>
      </form>
      {asking && (
        <Dialog
          title="Turn on the jobsite check?"
          boxClass="pj-dialog"
          onClose={() => setAsking(false)}
        >
          <p>Tell your crew before you turn it on. They will see this notice on the phone:</p>
          <blockquote>{CREW_NOTICE}</blockquote>
          <p>
            {pendingSummary}
            {form.enforcement === 'block' ? ` — ${BLOCK_WARNING}` : ''}
          </p>
          {error && <StatusBox tone="error">{error}</StatusBox>}
          <DialogActions>
            <Button onClick={() => setAsking(false)}>Cancel</Button>
            <Button variant="primary" disabled={busy} onClick={() => submit(true)}>
              Turn on
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </Panel>
  );
}
