import { describe, expect, it } from 'vitest';
import type { Route } from './routes';
import { listPageOf, PAGE_KEYS, parseRoute, routeHash } from './routes';

const ID = '3f2a7c1e-0000-4000-8000-00000000000a';

describe('reading a route from the address fragment', () => {
  it.each<[string, Route]>([
    ['', { page: 'home' }],
    ['#', { page: 'home' }],
    ['#/', { page: 'home' }],
    ['#projects', { page: 'projects' }],
    ['#/projects/', { page: 'projects' }],
    ['#//projects//', { page: 'projects' }],
    ['#/nowhere', { page: 'home' }],
    ['#/Projects', { page: 'home' }],
    ['#/home/extra', { page: 'home' }],
    // detail pages
    [`#/projects/${ID}`, { page: 'project', id: ID }],
    [`#/leads/${ID}`, { page: 'lead', id: ID }],
    [`#/customers/${ID}`, { page: 'customer', id: ID }],
    [`#/estimates/${ID}`, { page: 'estimate', id: ID }],
    [`#/invoices/${ID}`, { page: 'invoice', id: ID }],
    [`#/records/${ID}`, { page: 'record', id: ID }],
    [`#projects/${ID}`, { page: 'project', id: ID }],
    [`#/projects/${ID.toUpperCase()}`, { page: 'home' }],
    [`#/projects/${ID.slice(0, -1)}`, { page: 'home' }],
    [`#/projects/${ID}/more`, { page: 'home' }],
    [`#/crew/${ID}`, { page: 'home' }],
    // invoices of one project
    [`#/invoices/project/${ID}`, { page: 'invoices', project: ID }],
    [`#/invoices/project/${ID}/new`, { page: 'invoices', project: ID, create: true }],
    [`#/invoices/project/${ID}/old`, { page: 'home' }],
    [`#/invoices/project/${ID}/new/x`, { page: 'home' }],
    ['#/invoices/project', { page: 'home' }],
    // leads by source
    ['#/leads/source/repeat_gc', { page: 'leads', source: 'repeat_gc' }],
    ['#/leads/source/none', { page: 'leads', source: 'none' }],
    ['#/leads/source/flyer', { page: 'home' }],
    ['#/leads/source', { page: 'home' }],
    // safety incidents
    ['#/records/incidents', { page: 'records', view: 'incidents' }],
    ['#/records/incidents/x', { page: 'home' }],
    // weekly hours
    ['#/hours/problems', { page: 'hours', problems: true }],
    ['#/hours/problems/site', { page: 'hours', problems: true, siteOnly: true }],
    ['#/hours/problems/crew', { page: 'home' }],
    [`#/hours/${ID}/2026-12-14`, { page: 'hours', projectId: ID, weekStart: '2026-12-14' }],
    // the shape of a date is enough here; the hours page checks the day
    [`#/hours/${ID}/2026-13-45`, { page: 'hours', projectId: ID, weekStart: '2026-13-45' }],
    [`#/hours/${ID}/2026-1-4`, { page: 'home' }],
    [`#/hours/${ID}`, { page: 'home' }],
    [`#/hours/${ID}/2026-12-14/x`, { page: 'home' }],
  ])('%s', (fragment, route) => {
    expect(parseRoute(fragment)).toEqual(route);
  });

  it('opens every list page by its key', () => {
    for (const page of PAGE_KEYS) expect(parseRoute(`#/${page}`)).toEqual({ page });
  });
});

describe('building the fragment of a route', () => {
  it.each<[Route, string]>([
    [{ page: 'home' }, '#/home'],
    [{ page: 'pay-periods' }, '#/pay-periods'],
    [{ page: 'project', id: ID }, `#/projects/${ID}`],
    [{ page: 'record', id: ID }, `#/records/${ID}`],
    [{ page: 'invoices', project: ID }, `#/invoices/project/${ID}`],
    [{ page: 'invoices', project: ID, create: true }, `#/invoices/project/${ID}/new`],
    [{ page: 'invoices', create: true }, '#/invoices'],
    [{ page: 'leads', source: 'website' }, '#/leads/source/website'],
    [{ page: 'records', view: 'incidents' }, '#/records/incidents'],
    [{ page: 'hours', problems: true }, '#/hours/problems'],
    [{ page: 'hours', problems: true, siteOnly: true }, '#/hours/problems/site'],
    [{ page: 'hours', projectId: ID, weekStart: '2026-12-14' }, `#/hours/${ID}/2026-12-14`],
    [{ page: 'hours', projectId: ID }, '#/hours'],
  ])('%o → %s', (route, fragment) => {
    expect(routeHash(route)).toBe(fragment);
  });

  it('reads back every route it builds', () => {
    const routes: Route[] = [
      ...PAGE_KEYS.map((page): Route => ({ page })),
      ...(['project', 'lead', 'customer', 'estimate', 'invoice', 'record'] as const).map(
        (page): Route => ({ page, id: ID }),
      ),
      { page: 'invoices', project: ID },
      { page: 'invoices', project: ID, create: true },
      ...(['permit', 'referral', 'repeat_gc', 'website', 'other', 'none'] as const).map(
        (source): Route => ({ page: 'leads', source }),
      ),
      { page: 'records', view: 'incidents' },
      { page: 'hours', problems: true },
      { page: 'hours', problems: true, siteOnly: true },
      { page: 'hours', projectId: ID, weekStart: '2027-01-04' },
    ];
    for (const route of routes) expect(parseRoute(routeHash(route))).toEqual(route);
  });
});

describe('the list page the menu marks', () => {
  it.each([
    ['project', 'projects'],
    ['lead', 'leads'],
    ['customer', 'customers'],
    ['estimate', 'estimates'],
    ['invoice', 'invoices'],
    ['record', 'records'],
    ['pay-periods', 'pay-periods'],
  ] as const)('%s → %s', (page, list) => {
    expect(listPageOf(page)).toBe(list);
  });
});
