import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  backendUrl,
  close,
  launch,
  openPage,
  passwordSession,
  publishableKey,
  seedPassword,
  shotPath,
  testPageUrl,
} from './browser';

// The projects page in the built app, signed in as a seeded person, against
// the seeded backend.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const HARBOURVIEW = 'a3000000-0000-4000-8000-000000000001';
const MAPLE_LANE = 'a3000000-0000-4000-8000-000000000002';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function openAs(
  email: string,
): Promise<{ page: Page; context: BrowserContext; errors: string[] }> {
  const opened = await openPage(browser);
  const { page } = opened;
  await page.goto(`${testPageUrl()}#/projects`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('navigation', { name: 'Main menu' }).waitFor();
  await page.getByRole('heading', { level: 1, name: 'Projects' }).waitFor();
  return opened;
}

/** A REST call as a seeded person, outside the page. */
async function rest(email: string, method: string, path: string, body?: unknown) {
  const { access_token } = await passwordSession(email);
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    method,
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
      Prefer: 'return=representation',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? (JSON.parse(text) as unknown) : null };
}

const toast = (page: Page) => page.locator('.shell-toast');
const rowOf = (page: Page, name: string) =>
  page.getByRole('row').filter({ has: page.getByRole('button', { name, exact: true }) });

describe('the projects page against the backend', () => {
  it('creates a project with its site and opens its page', async () => {
    const { page, context, errors } = await openAs('office@example.test');
    await page.getByRole('button', { name: 'Create project' }).click();
    await expect(page.getByRole('alert').textContent()).resolves.toBe('Type a project name.');

    await page.getByLabel('New project name').fill('  Willow Court Fourplex  ');
    await page.getByRole('button', { name: 'Create project' }).click();
    await page.getByRole('heading', { level: 1, name: 'Willow Court Fourplex' }).waitFor();
    await expect(toast(page).textContent()).resolves.toContain(
      'Project “Willow Court Fourplex” created. Add the site address and put crew on it.',
    );
    const id = new URL(page.url()).hash.replace('#/projects/', '');
    const sites = await rest(
      'owner@example.test',
      'GET',
      `project_sites?select=name,known_hazards&project_id=eq.${id}`,
    );
    expect(sites.body).toEqual([{ name: 'Willow Court Fourplex', known_hazards: [] }]);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('searches, and pages past 50 projects', async () => {
    const rows = Array.from({ length: 55 }, (_, n) => ({
      tenant_id: COMPANY_A,
      name: `Paging lot ${String(n + 1).padStart(2, '0')}`,
    }));
    expect((await rest('owner@example.test', 'POST', 'projects', rows)).status).toBe(201);

    const { page, context } = await openAs('owner@example.test');
    await page.getByRole('searchbox', { name: 'Search projects' }).fill('harbour');
    await page.getByText('1–1 of 1').waitFor();
    await expect(page.getByRole('button', { name: 'Harbourview Duplex' }).count()).resolves.toBe(1);

    await page.getByRole('searchbox', { name: 'Search projects' }).fill('Paging lot');
    await page.getByText('1–50 of 50+').waitFor();
    await expect(page.locator('tbody tr').count()).resolves.toBe(50);
    await page.getByRole('button', { name: 'Next 50 →' }).click();
    await page.getByText('51–55 of 55').waitFor();
    await expect(page.locator('tbody tr').first().textContent()).resolves.toContain(
      'Paging lot 51',
    );
    await page.screenshot({ path: shotPath('projects-page-2') });

    await page.getByRole('searchbox', { name: 'Search projects' }).fill('no such project here');
    await page.getByText('No project matches that search.').waitFor();
    await context.close();
  });

  it('closes and reopens a project, each with Undo', async () => {
    const { page, context } = await openAs('owner@example.test');
    await rowOf(page, 'Harbourview Duplex').getByRole('button', { name: 'Close' }).click();
    await toast(page)
      .getByText(
        '“Harbourview Duplex” closed. Crews keep their forms; nobody new can be put on it.',
      )
      .waitFor();
    await rowOf(page, 'Harbourview Duplex').waitFor({ state: 'detached' });
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await toast(page).getByText('Undone.').waitFor();
    await rowOf(page, 'Harbourview Duplex').waitFor();

    await page.getByRole('tab', { name: 'Closed' }).click();
    const garage = rowOf(page, 'Cedar Street Garage');
    await expect(garage.getAttribute('class')).resolves.toBe('inactive');
    await expect(garage.getByRole('cell').nth(1).textContent()).resolves.toBe('—');
    await garage.getByRole('button', { name: 'Open again' }).click();
    await toast(page).getByText('“Cedar Street Garage” is open again.').waitFor();
    await garage.waitFor({ state: 'detached' });
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await rowOf(page, 'Cedar Street Garage').waitFor();
    const stored = await rest(
      'owner@example.test',
      'GET',
      'projects?select=status&name=eq.Cedar%20Street%20Garage',
    );
    expect(stored.body).toEqual([{ status: 'closed' }]);
    await context.close();
  });

  it('renames in the list, and Escape leaves the name alone', async () => {
    const { page, context } = await openAs('owner@example.test');
    await page.getByRole('button', { name: 'Maple Lane Renovation' }).click();
    await page.getByRole('textbox', { name: 'Project name', exact: true }).fill('Something else');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Maple Lane Renovation' }).click();
    await page.getByRole('textbox', { name: 'Project name', exact: true }).fill('Maple Lane Reno ');
    await page.keyboard.press('Enter');
    await toast(page).getByText('Renamed to “Maple Lane Reno”.').waitFor();
    await page.getByRole('button', { name: 'Maple Lane Reno', exact: true }).waitFor();
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await page.getByRole('button', { name: 'Maple Lane Renovation' }).waitFor();
    await context.close();
  });

  it('keeps a site written with an address and a contact, and lists its address', async () => {
    // What the edit dialog writes for a structured address and a separate contact.
    const site = {
      address_parts: {
        line1: '300 Placeholder Lane',
        line2: '',
        city: 'Langley',
        province: 'BC',
        postal_code: 'V2Y 1A1',
      },
      site_address: '300 Placeholder Lane\nLangley BC V2Y 1A1',
      contact_name: 'Dana Sample',
      contact_phone: '+16045550199',
      known_hazards: ['Ladder', 'Trench'],
    };
    const written = await rest(
      'office@example.test',
      'PATCH',
      `project_sites?project_id=eq.${MAPLE_LANE}&tenant_id=eq.${COMPANY_A}`,
      site,
    );
    expect(written.status).toBe(200);
    expect(written.body).toEqual([expect.objectContaining(site)]);
    const stored = await rest(
      'owner@example.test',
      'GET',
      `project_sites?select=site_contact&project_id=eq.${MAPLE_LANE}`,
    );
    expect(stored.body).toEqual([{ site_contact: 'Site office, ask for Dana' }]);

    const { page, context, errors } = await openAs('office@example.test');
    const maple = rowOf(page, 'Maple Lane Renovation');
    await expect
      .poll(() => maple.locator('.pj-address').textContent())
      .toBe('300 Placeholder Lane\nLangley BC V2Y 1A1');
    await maple.getByRole('button', { name: 'Open' }).click();
    await page.getByRole('heading', { level: 1, name: 'Maple Lane Renovation' }).waitFor();
    await page.getByText('Site: 300 Placeholder Lane').waitFor();
    expect(new URL(page.url()).hash).toBe(`#/projects/${MAPLE_LANE}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('who can change a project through the REST interface', () => {
  it.each([
    ['a foreman on the project', 'foreman@example.test'],
    ["another company's owner", 'owner.b@example.test'],
  ])('%s changes nothing', async (_, email) => {
    const changed = await rest(email, 'PATCH', `projects?id=eq.${HARBOURVIEW}`, {
      name: 'Taken over',
      status: 'closed',
    });
    expect(changed.body).toEqual([]);
    const site = await rest(email, 'PATCH', `project_sites?project_id=eq.${HARBOURVIEW}`, {
      name: 'Taken over',
    });
    expect(site.body).toEqual([]);
    const added = await rest(email, 'POST', 'projects', {
      tenant_id: COMPANY_A,
      name: 'Slipped in',
    });
    expect(added.status).toBe(403);
    const stored = await rest(
      'owner@example.test',
      'GET',
      `projects?select=name,status&id=eq.${HARBOURVIEW}`,
    );
    expect(stored.body).toEqual([{ name: 'Harbourview Duplex', status: 'active' }]);
  });

  it("keeps another company's owner from reading the project", async () => {
    const read = await rest(
      'owner.b@example.test',
      'GET',
      `projects?select=id&id=eq.${HARBOURVIEW}`,
    );
    expect(read.body).toEqual([]);
  });
});
