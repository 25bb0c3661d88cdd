// A company's module switches and what they hide.
import type { ShellPage } from './routes';

export type ModuleKey = 'time_hours' | 'crm' | 'billing' | 'field_safety';

/** Which modules are on; `null` while the first answer has not arrived. */
export type Modules = Readonly<Record<ModuleKey, boolean>> | null;

const MODULE_KEYS: readonly ModuleKey[] = ['time_hours', 'crm', 'billing', 'field_safety'];

/** The switches from `tenant_modules` rows; a module without a row is off. */
export function modulesFrom(rows: unknown): Record<ModuleKey, boolean> {
  const modules: Record<ModuleKey, boolean> = {
    time_hours: false,
    crm: false,
    billing: false,
    field_safety: false,
  };
  if (!Array.isArray(rows)) return modules;
  for (const row of rows) {
    if (typeof row !== 'object' || row === null) continue;
    const { module, enabled } = row as { module?: unknown; enabled?: unknown };
    if (typeof module === 'string' && (MODULE_KEYS as readonly string[]).includes(module)) {
      modules[module as ModuleKey] = enabled === true;
    }
  }
  return modules;
}

/** True only when the modules are known and this one is on. */
export function isOn(modules: Modules, key: ModuleKey): boolean {
  return modules !== null && modules[key];
}

/** True only when the modules are known and this one is off. */
export function isOff(modules: Modules, key: ModuleKey): boolean {
  return modules !== null && !modules[key];
}

export type ModuleNotice = 'hours' | 'crm' | 'billing' | 'safety';

const NEEDS: Partial<Record<ShellPage, ModuleKey>> = {
  hours: 'time_hours',
  'pay-periods': 'time_hours',
  'hours-settings': 'time_hours',
  leads: 'crm',
  lead: 'crm',
  'lead-inbox': 'crm',
  pipeline: 'crm',
  builders: 'crm',
  'lead-reports': 'crm',
  'lead-settings': 'crm',
  estimates: 'billing',
  estimate: 'billing',
  invoices: 'billing',
  invoice: 'billing',
  'billing-settings': 'billing',
  records: 'field_safety',
  record: 'field_safety',
  onboarding: 'field_safety',
  library: 'field_safety',
  notices: 'field_safety',
};

const NOTICE_OF: Record<ModuleKey, ModuleNotice> = {
  time_hours: 'hours',
  crm: 'crm',
  billing: 'billing',
  field_safety: 'safety',
};

/**
 * Whether a page may show: `waiting` while the modules are unknown and the
 * page needs one, the notice to show instead when its module is off, or `show`.
 */
export function pageAccess(
  page: ShellPage,
  modules: Modules,
): 'show' | 'waiting' | { notice: ModuleNotice } {
  if (page === 'customers' || page === 'customer') {
    if (modules === null) return 'waiting';
    return modules.crm || modules.billing ? 'show' : { notice: 'crm' };
  }
  const needed = NEEDS[page];
  if (!needed) return 'show';
  if (modules === null) return 'waiting';
  return modules[needed] ? 'show' : { notice: NOTICE_OF[needed] };
}
