// The page table: which view each page key shows, loaded on first use so the
// first screen stays small. Each feature folder lists its own pages in a
// `pages.ts` beside its views, for example in `projects/pages.ts`:
//   export const pages: PageLoaders = { projects: () => import('./ProjectsPage') };
// and the table below gathers every folder's list.
import type { ComponentType } from 'preact';
import type { BackendClient } from '../api';
import type { Role } from '../companies';
import type { SharedRead } from './companyReads';
import type { Route, ShellPage } from './routes';
import type { Notify } from './useToast';

/** An active project, as the People page offers them. */
export interface ActiveProject {
  id: string;
  tenant_id: string;
  name: string;
}

/**
 * What the shell hands to a page. Each page takes the fields it needs; the
 * shell always fills all of them for the current company and route.
 */
export interface PageProps {
  client: BackendClient;
  /** The company's id (also as `company`, the name the forms pages use). */
  companyId: string;
  company: string;
  tenantName: string;
  go: (route: Route) => void;
  notify: Notify;
  myRole: Role;
  /** The session's user id, or empty. */
  myUserId: string;
  isOwner: boolean;
  hoursOn: boolean;
  crmOn: boolean;
  billingOn: boolean;
  fieldOn: boolean;
  /** The route that opened the page. */
  route: Route;
  id: string;
  /** Weekly hours: the route when its page is `hours`. */
  start: Route;
  source: string;
  view: string;
  projectId: string;
  startNew: boolean;
  /** The page key for the forms, review and photos tabs. */
  tab: ShellPage;
  projects: ActiveProject[];
  /**
   * The shell reads the modules and active projects once per company; a page
   * that changes them (a project created, renamed, closed or opened again, a
   * module switched) says so here, and the shell reads them again.
   */
  refreshShared: (what: SharedRead) => void;
  /** The company logo as a data URL, or null. */
  logo: string | null;
  /** The Company page reports a new (base64 PNG text) or removed (null) logo. */
  onLogo: (png: string | null) => void;
}

export type PageModule = { default: ComponentType<PageProps> };
export type PageLoader = () => Promise<PageModule>;

export type PageLoaders = Partial<Record<ShellPage, PageLoader>>;

const featureLists = import.meta.glob<{ pages: PageLoaders }>('../../*/pages.ts', { eager: true });

export const pageLoaders: PageLoaders = Object.assign(
  {},
  ...Object.values(featureLists).map((m) => m.pages),
);

/** Headings of pages whose view has not been written yet. */
export const PAGE_TITLES: Record<ShellPage, string> = {
  home: 'Dashboard',
  projects: 'Projects',
  project: 'Project',
  crew: 'Crew',
  people: 'People & invites',
  leads: 'Leads',
  lead: 'Lead',
  customers: 'Customers',
  customer: 'Customer',
  estimates: 'Estimates',
  estimate: 'Estimate',
  invoices: 'Invoices',
  invoice: 'Invoice',
  'billing-settings': 'Billing settings',
  company: 'Company & logo',
  hours: 'Weekly hours',
  'pay-periods': 'Pay periods',
  'hours-settings': 'Hours settings',
  review: 'Office review (quarantine)',
  forms: 'Forms received',
  photos: 'Missing or failed photos',
  team: 'Team (test helper)',
  records: 'Safety records',
  record: 'Safety record',
  onboarding: 'Onboarding',
  library: 'Library',
  notices: 'Site notices',
  'lead-inbox': 'Lead inbox',
  pipeline: 'Pipeline',
  builders: 'Builders',
  'lead-reports': 'Lead reports',
  'lead-settings': 'Lead engine settings',
};

/** Where weekly hours opens: the route when it is an hours route, else plain hours. */
export function hoursStart(route: Route): Route {
  return route.page === 'hours' ? route : { page: 'hours' };
}

/**
 * A key that changes exactly when the page must start afresh: a new page,
 * or a new id, hours route, source, view, or invoices project.
 */
export function pageInstanceKey(page: ShellPage, route: Route): string {
  switch (page) {
    case 'project':
    case 'lead':
    case 'customer':
    case 'estimate':
    case 'invoice':
    case 'record':
      return `${page}:${route.id ?? ''}`;
    case 'hours': {
      const start = hoursStart(route);
      return `hours:${start.problems ? 'p' : ''}${start.siteOnly ? 's' : ''}:${start.projectId ?? ''}:${start.weekStart ?? ''}`;
    }
    case 'leads':
      return `leads:${route.source ?? ''}`;
    case 'invoices':
      return `invoices:${route.project ?? ''}:${route.create ? 'new' : ''}`;
    case 'records':
      return `records:${route.view ?? ''}`;
    default:
      return page;
  }
}
