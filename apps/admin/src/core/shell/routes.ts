// The shell's routes and their address fragments. Menu links are plain links
// to built fragments, so reading and building must agree exactly.

/** The list pages, in menu-independent order. */
export const PAGE_KEYS = [
  'home',
  'projects',
  'crew',
  'people',
  'leads',
  'customers',
  'estimates',
  'invoices',
  'billing-settings',
  'company',
  'hours',
  'pay-periods',
  'hours-settings',
  'review',
  'forms',
  'photos',
  'team',
  'records',
  'onboarding',
  'library',
  'notices',
  'lead-inbox',
  'pipeline',
  'builders',
  'lead-reports',
  'lead-settings',
] as const;

export type ListPage = (typeof PAGE_KEYS)[number];
export type DetailPage = 'project' | 'lead' | 'customer' | 'estimate' | 'invoice' | 'record';
export type ShellPage = ListPage | DetailPage;

export const LEAD_SOURCES = [
  'permit',
  'referral',
  'repeat_gc',
  'website',
  'other',
  'none',
] as const;
export type LeadSource = (typeof LEAD_SOURCES)[number];

export interface Route {
  page: ShellPage;
  id?: string;
  project?: string;
  create?: boolean;
  source?: LeadSource;
  view?: 'incidents';
  problems?: boolean;
  siteOnly?: boolean;
  projectId?: string;
  weekStart?: string;
}

/** Detail page → the list it belongs to, and the fragment word they share. */
const DETAIL_LISTS: Record<DetailPage, ListPage> = {
  project: 'projects',
  lead: 'leads',
  customer: 'customers',
  estimate: 'estimates',
  invoice: 'invoices',
  record: 'records',
};

const DETAIL_BY_LIST = new Map<string, DetailPage>(
  Object.entries(DETAIL_LISTS).map(([detail, list]) => [list, detail as DetailPage]),
);

const PAGE_KEY_SET: ReadonlySet<string> = new Set(PAGE_KEYS);
const SOURCE_SET: ReadonlySet<string> = new Set(LEAD_SOURCES);

// Lower-case only: an address with upper-case hex is not a record address.
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
// The shape of a date only; whether the day exists is the hours page's concern.
const DATE_SHAPE = /^\d{4}-\d{2}-\d{2}$/;

export function isUuid(text: string): boolean {
  return UUID.test(text);
}

export function isPageKey(text: string): text is ListPage {
  return PAGE_KEY_SET.has(text);
}

/** The list page the menu marks for a page. */
export function listPageOf(page: ShellPage): ListPage {
  return (DETAIL_LISTS as Record<string, ListPage>)[page] ?? (page as ListPage);
}

/** Reads a route from an address fragment; anything it does not know is the home page. */
export function parseRoute(fragment: string): Route {
  let rest = fragment.startsWith('#') ? fragment.slice(1) : fragment;
  if (rest.startsWith('/')) rest = rest.slice(1);
  const pieces = rest.split('/').filter((piece) => piece !== '');
  const [first = '', second = '', third = '', fourth = ''] = pieces;
  const count = pieces.length;

  const detail = DETAIL_BY_LIST.get(first);
  if (count === 2 && detail && isUuid(second)) return { page: detail, id: second };

  if (first === 'invoices' && second === 'project' && isUuid(third)) {
    if (count === 3) return { page: 'invoices', project: third };
    if (count === 4 && fourth === 'new') return { page: 'invoices', project: third, create: true };
  }

  if (count === 3 && first === 'leads' && second === 'source' && SOURCE_SET.has(third)) {
    return { page: 'leads', source: third as LeadSource };
  }

  if (count === 2 && first === 'records' && second === 'incidents') {
    return { page: 'records', view: 'incidents' };
  }

  if (first === 'hours' && second === 'problems') {
    if (count === 2) return { page: 'hours', problems: true };
    if (count === 3 && third === 'site') return { page: 'hours', problems: true, siteOnly: true };
  }

  if (count === 3 && first === 'hours' && isUuid(second) && DATE_SHAPE.test(third)) {
    return { page: 'hours', projectId: second, weekStart: third };
  }

  if (count === 1 && isPageKey(first)) return { page: first };

  return { page: 'home' };
}

/** The address fragment of a route, "#/…". */
export function routeHash(route: Route): string {
  const { page } = route;
  if (page in DETAIL_LISTS) {
    return `#/${DETAIL_LISTS[page as DetailPage]}/${route.id ?? ''}`;
  }
  if (page === 'invoices' && route.project) {
    return `#/invoices/project/${route.project}${route.create ? '/new' : ''}`;
  }
  if (page === 'leads' && route.source) return `#/leads/source/${route.source}`;
  if (page === 'records' && route.view === 'incidents') return '#/records/incidents';
  if (page === 'hours' && route.problems) {
    return route.siteOnly ? '#/hours/problems/site' : '#/hours/problems';
  }
  if (page === 'hours' && route.projectId && route.weekStart) {
    return `#/hours/${route.projectId}/${route.weekStart}`;
  }
  return `#/${page}`;
}
