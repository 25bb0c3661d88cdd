import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { resultSentence, saveImportCsv } from '../core/bridge';
import type { Notify } from '../core/shell/useToast';
import { loadPayrollSettings } from './hoursReads';
import type { PayPeriod } from './payPeriod';
import type { PayrollFile, PayrollRow } from './payrollCsv';
import {
  codesOf,
  payrollProblems,
  peopleOfFacts,
  peopleOfRows,
  readPayrollPeople,
  type PayrollPersonFacts,
} from './payroll/payrollCheck';
import { PAYROLL_FORMAT_RULES, payrollServiceFile } from './payroll/payrollFormats';
import { NO_PAYROLL_SETTINGS, type PayrollSettings } from './payroll/payrollSettings';
import {
  payrollDownloadLabel,
  payrollExportedMessage,
  payrollHeldMessage,
} from './payroll/payrollTexts';

export interface StoredPayrollExport extends PayrollFile {
  id: string;
  rows: PayrollRow[];
}

export interface PayrollRefusal {
  title: string;
  problems: string[];
}

interface Options {
  client: BackendClient;
  companyId: string;
  period: PayPeriod | null;
  /** Changes whenever the page loads its period again. */
  reloads: number;
  /** Changes whenever the page loads its settings again. */
  settingsReloads: number;
  dayLabel: (isoDate: string) => string;
  now: () => Date;
  notify: Notify;
  run: (action: () => Promise<unknown>) => Promise<boolean>;
  reload: () => void;
}

async function readPeople(
  client: BackendClient,
  companyId: string,
  periodStart: string,
  exportId: string | null,
): Promise<PayrollPersonFacts[]> {
  const answer = await client.rpc('hours_payroll_people', {
    p_tenant_id: companyId,
    p_period_start: periodStart,
    p_export_id: exportId,
  });
  return readPayrollPeople(answer);
}

/**
 * The payroll file of the company's service on Pay periods: its settings, the
 * check of the shown period, and making the file from a new or stored export.
 */
export function usePayrollFile(options: Options) {
  const { client, companyId, period, reloads, settingsReloads, dayLabel } = options;
  const [settings, setSettings] = useState<PayrollSettings>(NO_PAYROLL_SETTINGS);
  const [checked, setChecked] = useState<{ start: string; people: PayrollPersonFacts[] } | null>(
    null,
  );
  const [checkFailed, setCheckFailed] = useState(false);
  const [refusal, setRefusal] = useState<PayrollRefusal | null>(null);
  const latest = useRef(0);
  const format = settings.format;
  const rules = format ? PAYROLL_FORMAT_RULES[format] : null;

  useEffect(() => {
    let current = true;
    // Without its settings the page still exports the app's CSV.
    loadPayrollSettings(client, companyId).then(
      (loaded) => current && setSettings(loaded),
      () => current && setSettings(NO_PAYROLL_SETTINGS),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, settingsReloads]);

  useEffect(() => {
    if (!period || !format) return;
    const ticket = ++latest.current;
    setCheckFailed(false);
    readPeople(client, companyId, period.start, null).then(
      (people) => ticket === latest.current && setChecked({ start: period.start, people }),
      () => ticket === latest.current && setCheckFailed(true),
    );
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, period, format, reloads]);

  const people = checked && period && checked.start === period.start ? checked.people : null;
  const problems =
    rules && people ? payrollProblems(rules, settings, peopleOfFacts(people), dayLabel) : null;

  /** Exports the shown period and saves its file, after checking it again. */
  function exportPeriod(onExported: () => void): void {
    if (!period || !format || !rules) return;
    const { service } = rules;
    void options.run(async () => {
      const fresh = await readPeople(client, companyId, period.start, null);
      setChecked({ start: period.start, people: fresh });
      if (payrollProblems(rules, settings, peopleOfFacts(fresh), dayLabel).length > 0) {
        throw new Error(`The ${service} file was not made: fix the problems listed first.`);
      }
      const answer = await client.rpc<{
        rows: PayrollRow[];
        entry_count: number;
        created_at?: string;
        replaces_created_at?: string | null;
      }>('hours_export', { p_tenant_id: companyId, p_period_start: period.start });
      onExported();
      options.reload();
      // What was exported is checked too: a line approved in between names
      // someone the first check did not see.
      const held = payrollProblems(rules, settings, peopleOfRows(answer.rows, fresh), dayLabel);
      if (held.length > 0) {
        setRefusal({ title: `The ${service} file was not made`, problems: held });
        options.notify(payrollHeldMessage(answer.entry_count, service));
        return;
      }
      const file = payrollServiceFile(
        format,
        settings,
        {
          period_start: period.start,
          period_end: period.end,
          created_at: options.now().toISOString(),
          replaces_created_at: answer.replaces_created_at ?? null,
        },
        answer.rows,
        codesOf(fresh),
      );
      const saved = await saveImportCsv(file.name, file.text);
      options.notify(
        payrollExportedMessage(
          answer.entry_count,
          service,
          saved.how === 'cancelled' ? null : resultSentence(saved, `The ${service} file`),
        ),
      );
    });
  }

  /** Saves the file of a stored export, or says what stops it. */
  function download(stored: StoredPayrollExport): void {
    if (!format || !rules) return;
    const { service } = rules;
    void options.run(async () => {
      const facts = await readPeople(client, companyId, stored.period_start, stored.id);
      const found = payrollProblems(rules, settings, peopleOfRows(stored.rows, facts), dayLabel);
      if (found.length > 0) {
        setRefusal({ title: `The ${service} file can’t be made yet`, problems: found });
        return;
      }
      const file = payrollServiceFile(format, settings, stored, stored.rows, codesOf(facts));
      const saved = await saveImportCsv(file.name, file.text);
      options.notify(resultSentence(saved, `The ${service} file`));
    });
  }

  return {
    settings,
    rules,
    problems,
    checkFailed,
    refusal,
    closeRefusal: () => setRefusal(null),
    exportPeriod,
    download,
    downloadLabel: rules ? payrollDownloadLabel(rules.service) : '',
  };
}
