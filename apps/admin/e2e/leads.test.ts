import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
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

// The sales side of the demo company in the built app, as the office: a lead
// from the list to its project, moved on the board with Undo, and the lead
// reports counting what the list shows.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function read<Row>(path: string): Promise<Row[]> {
  const { access_token } = await passwordSession('owner@example.test');
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    headers: { apikey: publishableKey(), Authorization: `Bearer ${access_token}` },
  });
  if (!response.ok) throw new Error(`GET ${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as Row[];
}

const toast = (page: Page) => page.locator('.shell-toast');
const toastSays = (page: Page, text: string) =>
  toast(page).getByText(text, { exact: false }).waitFor();

/** The company's date today and n days before (America/Vancouver). */
function companyDay(daysBack = 0): string {
  const today = new Intl.DateTimeFormat('en-CA', {
    timeZone: 'America/Vancouver',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
  }).format(new Date());
  const noon = new Date(`${today}T12:00:00Z`);
  noon.setUTCDate(noon.getUTCDate() - daysBack);
  return noon.toISOString().slice(0, 10);
}

async function signIn(page: Page, hash: string): Promise<void> {
  await page.goto(`${testPageUrl()}${hash}`);
  await page.getByLabel('Email').fill('office@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
}

const looks = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

/** What reads badly on the page in any style and mode; empty when nothing does. */
async function lookProblems(page: Page, name: string): Promise<Record<string, string[]>> {
  const found: Record<string, string[]> = {};
  // A hovered row paints a mixed colour the check cannot read; judge the page at rest.
  await page.mouse.move(0, 0);
  for (const [style, mode] of looks) {
    await page.evaluate(
      ([chosenStyle, chosenMode]) => {
        document.documentElement.setAttribute('data-style', chosenStyle as string);
        document.documentElement.setAttribute('data-theme', chosenMode as string);
      },
      [style, mode],
    );
    await settled(page);
    const problems = [
      ...(await lowContrast(page, '.crm-lead-page')),
      ...(await browserLooking(page, '.crm-lead-page')),
    ];
    if (problems.length > 0) found[`${style} ${mode}`] = problems;
  }
  await page.screenshot({ path: shotPath(`leads-${name}`), fullPage: true });
  return found;
}

/** Runs an action of the Leads list and waits for the rows it loads. */
async function listLoad(page: Page, action: () => Promise<void>): Promise<void> {
  const answer = page.waitForResponse((response) =>
    response.url().includes('/rest/v1/leads?select=id,tenant_id,'),
  );
  await action();
  await answer;
  await page.waitForFunction(() => !document.querySelector('table[aria-busy="true"]'));
}

/** Every lead the list shows on a chip, with its stage as the pill reads, through all its pages. */
async function listed(page: Page, chip: string): Promise<{ id: string; stage: string }[]> {
  const table = page.getByRole('table', { name: 'Leads' });
  await listLoad(page, () =>
    page
      .getByRole('group', { name: 'Stage' })
      .getByRole('button', { name: chip, exact: true })
      .click(),
  );
  const leads: { id: string; stage: string }[] = [];
  for (;;) {
    const rows = await table.locator('tbody tr').evaluateAll((trs) =>
      trs.flatMap((tr) => {
        const link = tr.querySelector('a[href^="#/leads/"]');
        const pill = tr.querySelector('.gx-pill');
        return link && pill
          ? [
              {
                id: link.getAttribute('href')!.split('/')[2]!,
                stage: pill.textContent!.replace('● ', ''),
              },
            ]
          : [];
      }),
    );
    leads.push(...rows);
    const next = page.getByRole('button', { name: 'Next 50 →' });
    if ((await next.count()) === 0 || (await next.isDisabled())) break;
    await listLoad(page, () => next.click());
  }
  return leads;
}

describe('leads against the demo company', () => {
  it('takes a lead from the list over the board to its project', async () => {
    const { page, context, errors } = await openPage(browser);
    try {
      const name = `Laneway house at ${100 + Math.floor(Math.random() * 9000)} Test Street`;
      await signIn(page, '#/leads');
      await page.getByRole('table', { name: 'Leads' }).getByRole('row').nth(1).waitFor();
      expect(await lookProblems(page, 'list')).toEqual({});

      // Added from the list's quick form, then filled in on its page.
      await page.getByRole('button', { name: 'New lead' }).first().click();
      const quick = page.getByRole('form', { name: 'New lead' });
      await quick.getByLabel('Lead name').fill(name);
      await quick.getByLabel('Contact name').fill('Pat Tester');
      await quick.getByLabel('Contact email').fill('pat.tester@EXAMPLE.test');
      await quick.getByRole('button', { name: 'Add lead' }).click();
      await page.getByRole('heading', { name }).waitFor();
      await toastSays(
        page,
        `Lead “${name}” added. Fill in the job details and the next follow-up.`,
      );
      const leadId = page.url().split('/').at(-1)!;

      const form = page.getByRole('form', { name: 'Lead' });
      await form.getByLabel('Street / mailing address').fill('77 Test Street');
      await form.getByLabel('City / municipality').fill('Surrey');
      await form.getByLabel('Province / territory').selectOption('BC');
      await form.getByLabel('Job type').selectOption('single_family');
      await form.getByLabel('Estimated value (CA$)').fill('48,500');
      await form.getByLabel('Next follow-up').fill(companyDay());
      await form.getByRole('button', { name: 'Save lead' }).click();
      await form.getByRole('button', { name: 'Saved' }).waitFor();
      expect(await lookProblems(page, 'lead')).toEqual({});

      // On the board: moved by its menu and undone, dragged, then won.
      await page.goto(`${testPageUrl()}#/pipeline`);
      const inColumn = (stage: string) =>
        page.getByRole('region', { name: new RegExp(`^${stage} \\(`) }).getByRole('link', { name });
      await inColumn('New').waitFor();
      await page.getByLabel(`Move ${name}`).selectOption('contacted');
      await inColumn('Contacted').waitFor();
      await toastSays(page, `“${name}” moved to Contacted.`);
      await toast(page).getByRole('button', { name: 'Undo' }).click();
      await inColumn('New').waitFor();
      // Dropped at the column's head, which is in view: a drop point lower down would
      // scroll the board under the pointer while the card is held.
      await page
        .getByRole('article', { name })
        .locator('p')
        .dragTo(page.getByRole('region', { name: /^Quoted \(/ }), {
          targetPosition: { x: 30, y: 20 },
        });
      await inColumn('Quoted').waitFor();
      await page.getByLabel('Show won and lost').check();
      await page.getByLabel(`Move ${name}`).selectOption('won');
      await inColumn('Won').waitFor();
      expect(await lookProblems(page, 'pipeline')).toEqual({});

      // Every move is on the timeline, whoever made it.
      const moves = await read<{ body: string }>(
        `lead_activities?select=body&lead_id=eq.${leadId}&kind=eq.status_change&order=at.asc`,
      );
      expect(moves.map((move) => move.body)).toEqual([
        'Stage changed from New to Contacted.',
        'Stage changed from Contacted to New.',
        'Stage changed from New to Quoted.',
        'Stage changed from Quoted to Won.',
      ]);

      // Won: its customer made from the contact, then its project.
      await inColumn('Won').click();
      const project = page.getByRole('region', { name: 'Project' });
      await project.getByText('Choose the customer for this lead and save.').waitFor();
      await project
        .getByRole('button', { name: 'Create customer from this lead’s contact' })
        .click();
      await toastSays(
        page,
        'Customer “Pat Tester” created from this lead’s contact and linked. Now you can create the project.',
      );
      await page
        .getByRole('region', { name: 'Timeline' })
        .getByText('Stage · Oscar Office')
        .first()
        .waitFor();
      await project.getByRole('button', { name: 'Create project' }).click();
      await page.waitForURL(/#\/projects\/[0-9a-f-]{36}$/);
      await page.getByRole('heading', { name, level: 1 }).waitFor();
      await toastSays(
        page,
        `Project “${name}” created with its site address. Put crew on it next.`,
      );
      const [made] = await read<{ project_id: string; customer_id: string }>(
        `leads?select=project_id,customer_id&id=eq.${leadId}`,
      );
      const [site] = await read<{ site_address: string }>(
        `project_sites?select=site_address&project_id=eq.${made!.project_id}`,
      );
      expect(site!.site_address).toBe('77 Test Street\nSurrey BC');
      const [customer] = await read<{ name: string; contact_email: string }>(
        `customers?select=name,contact_email&id=eq.${made!.customer_id}`,
      );
      expect(customer).toEqual({ name: 'Pat Tester', contact_email: 'pat.tester@example.test' });
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  }, 180_000);

  it('reports the counts the list shows for the same period', async () => {
    const { page, context, errors } = await openPage(browser);
    try {
      await signIn(page, '#/leads');
      await page.getByRole('table', { name: 'Leads' }).getByRole('row').nth(1).waitFor();
      const all = await listed(page, 'All');
      const created = new Map(
        (
          await read<{ id: string; created_at: string }>(
            `leads?select=id,created_at&tenant_id=eq.${COMPANY_A}&limit=5000`,
          )
        ).map((lead) => [lead.id, lead.created_at]),
      );
      // A lead's day is its creation time in BC time (UTC−7).
      const from = companyDay(89);
      const inPeriod = all.filter((lead) => {
        const day = new Date(Date.parse(created.get(lead.id)!) - 7 * 3_600_000)
          .toISOString()
          .slice(0, 10);
        return day >= from && day <= companyDay();
      });
      const won = inPeriod.filter((lead) => lead.stage === 'Won').length;
      const lost = inPeriod.filter((lead) => lead.stage === 'Lost').length;
      expect(inPeriod.length).toBeGreaterThan(10);
      expect(won).toBeGreaterThan(0);

      await page.goto(`${testPageUrl()}#/lead-reports`);
      await expect(page.getByLabel('Period').inputValue()).resolves.toBe('90d');
      await page
        .getByText(`${inPeriod.length} leads created in this period.`, { exact: false })
        .waitFor();
      await page.getByText(`${won} won, ${lost} lost (open leads not counted)`).waitFor();
      const rate = won + lost === 0 ? '—' : `${Math.round((won / (won + lost)) * 100)}%`;
      await expect(page.locator('.crm-report-tile').first().textContent()).resolves.toContain(rate);
      expect(await lookProblems(page, 'reports')).toEqual({});

      await page.getByLabel('Period').selectOption('30d');
      const recent = inPeriod.filter((lead) => {
        const day = new Date(Date.parse(created.get(lead.id)!) - 7 * 3_600_000)
          .toISOString()
          .slice(0, 10);
        return day >= companyDay(29);
      });
      await page
        .getByText(`${recent.length} leads created in this period.`, { exact: false })
        .waitFor();

      // The list of leads without a source, opened by its address.
      await page.goto(`${testPageUrl()}#/leads/source/none`);
      await page.getByText('Source: No source').waitFor();
      await expect(
        page
          .getByRole('group', { name: 'Stage' })
          .getByRole('button', { name: 'All' })
          .getAttribute('aria-pressed'),
      ).resolves.toBe('true');
      await page.getByRole('button', { name: 'Show leads from every source' }).click();
      await expect(
        page
          .getByRole('group', { name: 'Stage' })
          .getByRole('button', { name: 'Open' })
          .getAttribute('aria-pressed'),
      ).resolves.toBe('true');
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  }, 180_000);
});
