import { describe, expect, it } from 'vitest';
import { logoDataUrl } from './logo';
import type { CategoryId, MenuModel } from './menu';
import {
  categoryOf,
  initialOpenCategory,
  initials,
  menuModel,
  openCategoryAfterChange,
  toggleCategory,
} from './menu';
import type { ModuleKey, Modules } from './modules';
import { modulesFrom, pageAccess } from './modules';

function modules(...on: ModuleKey[]): Modules {
  return {
    time_hours: on.includes('time_hours'),
    crm: on.includes('crm'),
    billing: on.includes('billing'),
    field_safety: on.includes('field_safety'),
  };
}

const ALL_ON = modules('time_hours', 'crm', 'billing', 'field_safety');

/** "Label: Entry, Entry*" with * for entries marked off; "(off)" after an off category. */
function outline(model: MenuModel): string[] {
  return [
    ...model.top.map((item) => `top ${item.text} ${item.page} ${item.icon}${item.off ? '*' : ''}`),
    ...model.categories.map(
      (category) =>
        `${category.label}${category.off ? ' (off)' : ''}: ${category.entries
          .map((item) => `${item.text}${item.off ? '*' : ''}`)
          .join(', ')}`,
    ),
  ];
}

describe('the menu model', () => {
  it('gives an owner every category with nothing off when all modules are on', () => {
    expect(outline(menuModel('owner', ALL_ON, 'production'))).toEqual([
      'top Dashboard home home',
      'Operations: Projects, Crew, Onboarding',
      'Hours: Weekly hours, Pay periods, Hours settings',
      'Billing: Estimates, Invoices, Customers, Billing settings',
      'Leads: Lead inbox, Leads, Pipeline, Builders, Lead reports, Lead engine settings',
      'Safety: Safety records, Forms received, Site notices, Library, Missing or failed photos, Office review (quarantine)',
      'Company: People & invites, Company & logo',
    ]);
  });

  it('marks nothing off while the modules are not known', () => {
    for (const role of ['owner', 'office', 'foreman'] as const) {
      expect(outline(menuModel(role, null, 'test')).join('\n')).not.toMatch(/\*|\(off\)/);
    }
  });

  it('marks what each module hides when all are off', () => {
    expect(outline(menuModel('office', modules(), 'test'))).toEqual([
      'top Dashboard home home',
      'Operations: Projects, Crew, Onboarding*',
      'Hours (off): Weekly hours*, Pay periods*, Hours settings*',
      'Billing (off): Estimates*, Invoices*, Customers*, Billing settings*',
      'Leads (off): Lead inbox*, Leads*, Pipeline*, Builders*, Lead reports*, Lead engine settings*',
      'Safety (off): Safety records*, Forms received*, Site notices*, Library*, Missing or failed photos*, Office review (quarantine)*',
      'Company: People & invites, Company & logo, Team (test helper)',
    ]);
  });

  it.each<[string, Modules, string]>([
    [
      'Billing off, Leads on',
      modules('crm'),
      'Billing (off): Estimates*, Invoices*, Customers, Billing settings*',
    ],
    [
      'Leads off, Billing on',
      modules('billing'),
      'Billing: Estimates, Invoices, Customers, Billing settings',
    ],
    [
      'both off',
      modules('time_hours'),
      'Billing (off): Estimates*, Invoices*, Customers*, Billing settings*',
    ],
  ])('keeps Customers on while Leads or Billing is on (%s)', (_, state, billingLine) => {
    expect(outline(menuModel('owner', state, 'production'))[3]).toBe(billingLine);
  });

  it('gives a foreman only the weekly hours, off with Hours', () => {
    expect(outline(menuModel('foreman', ALL_ON, 'test'))).toEqual(['top Weekly hours hours hours']);
    expect(outline(menuModel('foreman', modules('crm'), 'test'))).toEqual([
      'top Weekly hours hours hours*',
    ]);
  });

  it('names each category icon after the category', () => {
    for (const category of menuModel('owner', null, 'test').categories) {
      expect(category.icon).toBe(category.id);
    }
  });
});

describe('which category is open', () => {
  const model = menuModel('owner', ALL_ON, 'test');

  it.each<[string, Parameters<typeof initialOpenCategory>[1], string | null, CategoryId | null]>([
    ['the dashboard opens the stored category', 'home', 'safety', 'safety'],
    ['a stored id that is no category is ignored', 'home', 'reports', null],
    ['nothing stored, nothing open', 'home', null, null],
    ['the current page wins over the stored id', 'projects', 'safety', 'operations'],
    ['customers belong to billing', 'customers', null, 'billing'],
    ['the test helper page sits under company', 'team', 'hours', 'company'],
  ])('at start: %s', (_, page, stored, open) => {
    expect(initialOpenCategory(model, page, stored)).toBe(open);
  });

  it('opens the current page’s category on a change, else leaves it as it is', () => {
    expect(openCategoryAfterChange(model, 'pipeline', 'operations')).toBe('leads');
    expect(openCategoryAfterChange(model, 'home', 'leads')).toBe('leads');
    expect(openCategoryAfterChange(model, 'home', null)).toBe(null);
  });

  it('closes an open header and opens a closed one alone', () => {
    expect(toggleCategory('hours', 'hours')).toBe(null);
    expect(toggleCategory('hours', 'billing')).toBe('billing');
    expect(toggleCategory(null, 'billing')).toBe('billing');
  });

  it('finds no category for a page only a test build lists, in production', () => {
    expect(categoryOf(menuModel('owner', ALL_ON, 'production'), 'team')).toBe(null);
  });
});

describe('the module a page needs', () => {
  it.each<[Parameters<typeof pageAccess>[0], Modules, ReturnType<typeof pageAccess>]>([
    ['home', null, 'show'],
    ['projects', modules(), 'show'],
    ['forms', modules(), 'show'],
    ['hours', null, 'waiting'],
    ['hours', modules('crm'), { notice: 'hours' }],
    ['pay-periods', ALL_ON, 'show'],
    ['lead', modules('billing'), { notice: 'crm' }],
    ['customers', modules('crm'), 'show'],
    ['customer', modules('billing'), 'show'],
    ['customers', modules('time_hours'), { notice: 'crm' }],
    ['customers', null, 'waiting'],
    ['invoice', modules('crm'), { notice: 'billing' }],
    ['billing-settings', modules('crm'), { notice: 'billing' }],
    ['record', modules(), { notice: 'safety' }],
    ['onboarding', modules('time_hours'), { notice: 'safety' }],
  ])('%s with %o → %o', (page, state, access) => {
    expect(pageAccess(page, state)).toEqual(access);
  });

  it('reads module rows, treating a missing or odd row as off', () => {
    expect(
      modulesFrom([
        { module: 'crm', enabled: true },
        { module: 'billing', enabled: 'yes' },
        { module: 'payroll', enabled: true },
        null,
      ]),
    ).toEqual({ time_hours: false, crm: true, billing: false, field_safety: false });
    expect(modulesFrom({ error: 'x' })).toEqual(modules());
  });
});

describe('account initials', () => {
  it.each([
    ['jane.doe@example.test', 'JD'],
    ['jane_doe-smith@example.test', 'JD'],
    ['anne+office@example.test', 'AO'],
    ['a..b@example.test', 'AB'],
    ['owner@example.test', 'OW'],
    ['x@example.test', 'X'],
    ['élise.roy@example.test', 'ÉR'],
    ['@example.test', '?'],
    ['', '?'],
    ['no-at-sign', 'NA'],
  ])('%s → %s', (email, expected) => {
    expect(initials(email)).toBe(expected);
  });
});

describe('the stored logo', () => {
  const PNG =
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

  it.each([
    [PNG, `data:image/png;base64,${PNG}`],
    ['/9j/4AAQSkZJRgABAQ==', null],
    [`${PNG}=`, null],
    [`${PNG.slice(0, 40)} ${PNG.slice(40)}`, null],
    [`data:image/png;base64,${PNG}`, null],
    ['', null],
    [null, null],
    [42, null],
  ])('%s', (stored, shown) => {
    expect(logoDataUrl(stored)).toBe(shown);
  });
});
