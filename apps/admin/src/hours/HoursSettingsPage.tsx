import {
  Button,
  DateInput,
  Panel,
  RadioGroup,
  Select,
  Skeleton,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { JobsiteCheckPanel } from './JobsiteCheckPanel';
import {
  OVERTIME_RULES,
  PERIOD_TYPES,
  periodContaining,
  type HoursSettings,
  type OvertimeRule,
  type PeriodType,
} from './payPeriod';
import { loadHoursSettings, loadPayrollSettings } from './hoursReads';
import { PayrollFileSettingsPanel } from './PayrollFileSettingsPanel';
import { PAYROLL_FORMAT_RULES } from './payroll/payrollFormats';
import type { PayrollSettings } from './payroll/payrollSettings';
import './hours.css';

export const ANCHOR_PROBLEM = 'Choose the first day of a pay period.';
export const EMPLOYEE_ID_PROBLEM = 'Employee ID: up to 30 letters, digits or . _ / -';
const EMPLOYEE_ID = /^[A-Za-z0-9._/-]{1,30}$/;

/** The problem of a typed employee ID; empty when it is good (an empty ID clears it). */
export function employeeIdProblem(text: string): string {
  const trimmed = text.trim();
  return trimmed === '' || EMPLOYEE_ID.test(trimmed) ? '' : EMPLOYEE_ID_PROBLEM;
}

interface Person {
  memberId: string;
  name: string;
  code: string;
}

interface Loaded {
  settings: HoursSettings;
  payroll: PayrollSettings;
  people: Person[];
}

async function loadAll(client: BackendClient, companyId: string): Promise<Loaded> {
  const company = `tenant_id=eq.${companyId}`;
  const [settings, payroll, memberships, profiles, codes] = await Promise.all([
    loadHoursSettings(client, companyId),
    loadPayrollSettings(client, companyId),
    client.select<{ id: string }>(
      'memberships',
      `select=id,status&${company}&status=eq.active&limit=500`,
    ),
    client.select<{ member_id: string; display_name: string | null }>(
      'profiles',
      `select=member_id,display_name&${company}&order=display_name&limit=1000`,
    ),
    client.select<{ member_id: string; employee_code: string | null }>(
      'hours_people',
      `select=member_id,employee_code&${company}&limit=1000`,
    ),
  ]);
  const active = new Set(memberships.map((m) => m.id));
  const codeOf = new Map(codes.map((c) => [c.member_id, c.employee_code ?? '']));
  const people = profiles
    .filter((p) => active.has(p.member_id))
    .map((p) => ({
      memberId: p.member_id,
      name: p.display_name ?? '',
      code: codeOf.get(p.member_id) ?? '',
    }))
    .sort((a, b) => a.name.localeCompare(b.name));
  return { settings, payroll, people };
}

function sameSettings(a: HoursSettings, b: HoursSettings): boolean {
  return (
    a.period_type === b.period_type &&
    a.anchor_date === b.anchor_date &&
    a.overtime_rule === b.overtime_rule
  );
}

export interface HoursSettingsPageProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
}

/** Pay period type and first day, the overtime split, the jobsite check and employee IDs. */
export function HoursSettingsPage({ client, companyId, notify }: HoursSettingsPageProps) {
  const calendar = useCompanyCalendar();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [edited, setEdited] = useState<HoursSettings | null>(null);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [reloads, setReloads] = useState(0);
  // The edited copy starts again from the stored record only on the first
  // load and after the settings themselves were saved or undone.
  const resetCopy = useRef(true);
  const { error, setError, busy, run } = useAction();

  useEffect(() => {
    let current = true;
    loadAll(client, companyId).then(
      (data) => {
        if (!current) return;
        setLoaded(data);
        if (resetCopy.current) setEdited(data.settings);
        resetCopy.current = false;
        setTyped((before) => {
          const next: Record<string, string> = {};
          for (const person of data.people) next[person.memberId] = person.code;
          // Typed IDs not yet saved stay.
          for (const [id, text] of Object.entries(before)) {
            const person = data.people.find((p) => p.memberId === id);
            if (person && text.trim() !== person.code) next[id] = text;
          }
          return next;
        });
      },
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, reloads]);

  const reload = () => setReloads((n) => n + 1);

  if (!loaded || !edited) {
    return (
      <section class="hrs-page">
        <h1>Hours settings</h1>
        {error ? <StatusBox tone="error">{error}</StatusBox> : <Skeleton />}
      </section>
    );
  }

  const stored = loaded.settings;
  const payrollRules = loaded.payroll.format ? PAYROLL_FORMAT_RULES[loaded.payroll.format] : null;
  const changed = !sameSettings(edited, stored);
  const preview = periodContaining(calendar.today(), edited);
  const weekBased = edited.period_type === 'weekly' || edited.period_type === 'biweekly';

  function saveSettings(): void {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(edited!.anchor_date)) {
      setError(ANCHOR_PROBLEM);
      return;
    }
    const kept = stored;
    const next = edited!;
    void run(async () => {
      await client.rpc('hours_save_settings', { p_tenant_id: companyId, p_settings: next });
      notify('Hours settings saved.', async () => {
        await client.rpc('hours_save_settings', { p_tenant_id: companyId, p_settings: kept });
        resetCopy.current = true;
        reload();
      });
      resetCopy.current = true;
      reload();
    });
  }

  function saveCode(person: Person): void {
    const text = (typed[person.memberId] ?? '').trim();
    const problem = employeeIdProblem(text);
    if (problem) {
      setError(problem);
      return;
    }
    const before = person.code;
    void run(async () => {
      await client.rpc('hours_set_employee_code', {
        p_tenant_id: companyId,
        p_member_id: person.memberId,
        p_code: text,
      });
      setTyped((all) => ({ ...all, [person.memberId]: text }));
      notify(`Employee ID for ${person.name} saved.`, async () => {
        await client.rpc('hours_set_employee_code', {
          p_tenant_id: companyId,
          p_member_id: person.memberId,
          p_code: before,
        });
        setTyped((all) => ({ ...all, [person.memberId]: before }));
        reload();
      });
      reload();
    });
  }

  return (
    <section class="hrs-page">
      <h1>Hours settings</h1>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <Panel title="Pay period">
        <form
          class="hrs-form"
          onSubmit={(event) => {
            event.preventDefault();
            saveSettings();
          }}
        >
          <Select
            label="Pay period"
            options={PERIOD_TYPES}
            value={edited.period_type}
            onChange={(event) =>
              setEdited({ ...edited, period_type: event.currentTarget.value as PeriodType })
            }
          />
          {weekBased && (
            <DateInput
              label="First day of a pay period"
              help="Any past pay period start, e.g. a Sunday."
              value={edited.anchor_date}
              onInput={(event) => setEdited({ ...edited, anchor_date: event.currentTarget.value })}
            />
          )}
          <p data-testid="period-preview">
            The current pay period would be{' '}
            {preview ? (
              <>
                <strong>{calendar.dayLabel(preview.start)}</strong> –{' '}
                <strong>{calendar.dayLabel(preview.end)}</strong>
              </>
            ) : (
              '—'
            )}
            .
          </p>
          <h3>Overtime in the export</h3>
          <RadioGroup
            legend="Overtime rule"
            choices={OVERTIME_RULES}
            value={edited.overtime_rule}
            onChange={(rule) => setEdited({ ...edited, overtime_rule: rule as OvertimeRule })}
          />
          <p class="hrs-note">
            BC: hours over 8 in a day and over 40 in a week (Sunday–Saturday) are overtime; over 12
            in a day is double time. Only the first 8 hours of a day count toward the 40. Hours only
            — your payroll person works out the pay.
          </p>
          <div>
            <Button type="submit" variant="primary" disabled={!changed || busy} busy={busy}>
              {changed ? 'Save settings' : 'Saved'}
            </Button>
          </div>
        </form>
      </Panel>
      <JobsiteCheckPanel client={client} companyId={companyId} notify={notify} />
      <PayrollFileSettingsPanel
        client={client}
        companyId={companyId}
        notify={notify}
        stored={loaded.payroll}
        run={run}
        busy={busy}
        setError={setError}
        reload={reload}
      />
      <Panel title="Employee IDs">
        <p>The payroll ID printed in the export. Optional.</p>
        <Table label="Employee IDs">
          <thead>
            <tr>
              <th scope="col">Person</th>
              <th scope="col">Employee ID</th>
              <th scope="col">
                <span class="gx-visually-hidden">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {loaded.people.map((person) => {
              const text = typed[person.memberId] ?? person.code;
              return (
                <tr key={person.memberId}>
                  <td>
                    <strong>{person.name}</strong>
                    {payrollRules && person.code && !payrollRules.isNumber(person.code) && (
                      <span class="hrs-sub">
                        ⚠ Not {payrollRules.aNumber} ({payrollRules.numberForm})
                      </span>
                    )}
                  </td>
                  <td>
                    <TextInput
                      label={`${person.name} employee ID`}
                      hideLabel
                      maxLength={30}
                      placeholder={payrollRules ? '100101' : 'EMP-001'}
                      value={text}
                      onInput={(event) => {
                        const value = event.currentTarget.value;
                        setTyped((all) => ({ ...all, [person.memberId]: value }));
                      }}
                    />
                  </td>
                  <td>
                    {text.trim() !== person.code && (
                      <Button size="small" disabled={busy} onClick={() => saveCode(person)}>
                        Save
                      </Button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </Table>
      </Panel>
    </section>
  );
}

export default HoursSettingsPage;
