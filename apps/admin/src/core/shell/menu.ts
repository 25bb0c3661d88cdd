// What the side menu offers, for one role and one state of the modules.
import type { Role } from '../companies';
import type { BuildMode } from '../settings';
import type { Modules } from './modules';
import { isOff } from './modules';
import type { ListPage } from './routes';

export type IconKey =
  | 'home'
  | 'operations'
  | 'hours'
  | 'billing'
  | 'leads'
  | 'safety'
  | 'company'
  | 'search'
  | 'sign-out'
  | 'chevron';

export type CategoryId = 'operations' | 'hours' | 'billing' | 'leads' | 'safety' | 'company';

export const CATEGORY_IDS: readonly CategoryId[] = [
  'operations',
  'hours',
  'billing',
  'leads',
  'safety',
  'company',
];

export interface MenuEntry {
  page: ListPage;
  text: string;
  icon?: IconKey;
  off: boolean;
}

export interface MenuCategory {
  id: CategoryId;
  label: string;
  icon: IconKey;
  off: boolean;
  entries: MenuEntry[];
}

export interface MenuModel {
  top: MenuEntry[];
  categories: MenuCategory[];
}

function entry(page: ListPage, text: string, off: boolean, icon?: IconKey): MenuEntry {
  return icon ? { page, text, icon, off } : { page, text, off };
}

export function menuModel(role: Role, modules: Modules, mode: BuildMode): MenuModel {
  const hoursOff = isOff(modules, 'time_hours');
  const billingOff = isOff(modules, 'billing');
  const leadsOff = isOff(modules, 'crm');
  const safetyOff = isOff(modules, 'field_safety');

  if (role === 'foreman') {
    return { top: [entry('hours', 'Weekly hours', hoursOff, 'hours')], categories: [] };
  }

  const companyEntries = [
    entry('people', 'People & invites', false),
    entry('company', 'Company & logo', false),
  ];
  if (mode === 'test') companyEntries.push(entry('team', 'Team (test helper)', false));

  return {
    top: [entry('home', 'Dashboard', false, 'home')],
    categories: [
      {
        id: 'operations',
        label: 'Operations',
        icon: 'operations',
        off: false,
        entries: [
          entry('projects', 'Projects', false),
          entry('crew', 'Crew', false),
          entry('onboarding', 'Onboarding', safetyOff),
        ],
      },
      {
        id: 'hours',
        label: 'Hours',
        icon: 'hours',
        off: hoursOff,
        entries: [
          entry('hours', 'Weekly hours', hoursOff),
          entry('pay-periods', 'Pay periods', hoursOff),
          entry('hours-settings', 'Hours settings', hoursOff),
        ],
      },
      {
        id: 'billing',
        label: 'Billing',
        icon: 'billing',
        off: billingOff,
        entries: [
          entry('estimates', 'Estimates', billingOff),
          entry('invoices', 'Invoices', billingOff),
          entry('customers', 'Customers', billingOff && leadsOff),
          entry('billing-settings', 'Billing settings', billingOff),
        ],
      },
      {
        id: 'leads',
        label: 'Leads',
        icon: 'leads',
        off: leadsOff,
        entries: [
          entry('lead-inbox', 'Lead inbox', leadsOff),
          entry('leads', 'Leads', leadsOff),
          entry('pipeline', 'Pipeline', leadsOff),
          entry('builders', 'Builders', leadsOff),
          entry('lead-reports', 'Lead reports', leadsOff),
          entry('lead-settings', 'Lead engine settings', leadsOff),
        ],
      },
      {
        id: 'safety',
        label: 'Safety',
        icon: 'safety',
        off: safetyOff,
        entries: [
          entry('records', 'Safety records', safetyOff),
          entry('forms', 'Forms received', safetyOff),
          entry('notices', 'Site notices', safetyOff),
          entry('library', 'Library', safetyOff),
          entry('photos', 'Missing or failed photos', safetyOff),
          entry('review', 'Office review (quarantine)', safetyOff),
        ],
      },
      { id: 'company', label: 'Company', icon: 'company', off: false, entries: companyEntries },
    ],
  };
}

export function isCategoryId(value: unknown): value is CategoryId {
  return typeof value === 'string' && (CATEGORY_IDS as readonly string[]).includes(value);
}

/** The category whose entries include the list page, if any. */
export function categoryOf(model: MenuModel, listPage: ListPage): CategoryId | null {
  const found = model.categories.find((category) =>
    category.entries.some((item) => item.page === listPage),
  );
  return found ? found.id : null;
}

/** The open category when the menu first shows. */
export function initialOpenCategory(
  model: MenuModel,
  listPage: ListPage,
  stored: string | null,
): CategoryId | null {
  return categoryOf(model, listPage) ?? (isCategoryId(stored) ? stored : null);
}

/** After the route or the menu changes: the current page's category opens, else nothing moves. */
export function openCategoryAfterChange(
  model: MenuModel,
  listPage: ListPage,
  open: CategoryId | null,
): CategoryId | null {
  return categoryOf(model, listPage) ?? open;
}

/** Pressing a category's header: an open one closes, a closed one opens alone. */
export function toggleCategory(open: CategoryId | null, pressed: CategoryId): CategoryId | null {
  return open === pressed ? null : pressed;
}

/** "Account" initials from an e-mail: "jane.doe@…" → "JD", "sam@…" → "SA". */
export function initials(email: string): string {
  const local = email.split('@')[0] ?? '';
  const pieces = local.split(/[._\-+\s]+/).filter((piece) => piece !== '');
  const letters =
    pieces.length >= 2
      ? Array.from(pieces[0]!)[0]! + Array.from(pieces[1]!)[0]!
      : Array.from(local).slice(0, 2).join('');
  return letters === '' ? '?' : letters.toUpperCase();
}
