import { Button, Panel, Select, TextInput } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Notify } from '../core/shell/useToast';
import type { ActionRunner } from '../core/useAction';
import { PAYROLL_FORMAT_RULES } from './payroll/payrollFormats';
import {
  PAYROLL_FORMATS,
  payrollSettingsArgument,
  payrollSettingsProblem,
  type PayrollFormat,
  type PayrollSettings,
} from './payroll/payrollSettings';

const SERVICE_CHOICES = [
  { value: '', label: 'None: only the app’s own CSV' },
  ...PAYROLL_FORMATS.map((f) => ({ value: f.value, label: f.label })),
];

function sameSettings(a: PayrollSettings, b: PayrollSettings): boolean {
  const one = payrollSettingsArgument(a);
  const two = payrollSettingsArgument(b);
  return Object.keys(one).every((key) => one[key] === two[key]);
}

export interface PayrollFileSettingsPanelProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
  stored: PayrollSettings;
  run: ActionRunner['run'];
  busy: boolean;
  setError: (message: string) => void;
  /** Loads the page again after a save or its Undo. */
  reload: () => void;
}

/** The payroll service whose file Pay periods makes, and the codes that service needs. */
export function PayrollFileSettingsPanel({
  client,
  companyId,
  notify,
  stored,
  run,
  busy,
  setError,
  reload,
}: PayrollFileSettingsPanelProps) {
  const [edited, setEdited] = useState(stored);
  // Another stored record (saved, undone) starts the edited copy again; a
  // reload after some other save keeps what is typed.
  const storedKey = JSON.stringify(payrollSettingsArgument(stored));
  useEffect(() => setEdited(stored), [storedKey]);
  const changed = !sameSettings(edited, stored);
  const rules = edited.format ? PAYROLL_FORMAT_RULES[edited.format] : null;

  function save(): void {
    const problem = payrollSettingsProblem(edited);
    if (problem) {
      setError(problem);
      return;
    }
    const kept = stored;
    const next = edited;
    void run(async () => {
      await client.rpc('hours_save_payroll_settings', {
        p_tenant_id: companyId,
        p_settings: payrollSettingsArgument(next),
      });
      notify('Payroll file settings saved.', async () => {
        await client.rpc('hours_save_payroll_settings', {
          p_tenant_id: companyId,
          p_settings: payrollSettingsArgument(kept),
        });
        reload();
      });
      reload();
    });
  }

  const field = (key: keyof Omit<PayrollSettings, 'format'>, capitals: boolean) => ({
    value: edited[key],
    onInput: (event: { currentTarget: HTMLInputElement }) => {
      const value = event.currentTarget.value;
      setEdited({ ...edited, [key]: capitals ? value.toUpperCase() : value });
    },
  });

  return (
    <Panel title="Payroll file">
      <form
        class="hrs-form"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <p>
          A file your payroll service imports as it is, made from the same export as the CSV. Pay
          periods checks it before each file.
        </p>
        <Select
          label="Payroll service"
          options={SERVICE_CHOICES}
          value={edited.format ?? ''}
          onChange={(event) =>
            setEdited({
              ...edited,
              format: (event.currentTarget.value || null) as PayrollFormat | null,
            })
          }
        />
        {edited.format === 'adp_wfn' && (
          <>
            <TextInput
              label="ADP company code (Co Code)"
              maxLength={3}
              autocomplete="off"
              {...field('company_code', true)}
            />
            <TextInput
              label="Batch ID"
              maxLength={25}
              autocomplete="off"
              help="Letters and digits, as ADP names your paydata batches."
              {...field('batch_id', false)}
            />
            <TextInput
              label="Hours code for double time (Hours 3 Code)"
              maxLength={2}
              autocomplete="off"
              help="The code of double-time hours in your ADP earnings."
              {...field('double_time_code', true)}
            />
          </>
        )}
        {rules && (
          <p class="hrs-note">
            Employee IDs below are {rules.service} {rules.numberName}s: {rules.numberForm}.
          </p>
        )}
        <div>
          <Button type="submit" variant="primary" disabled={!changed || busy} busy={busy}>
            {changed ? 'Save payroll file settings' : 'Saved'}
          </Button>
        </div>
      </form>
    </Panel>
  );
}
