import AxeBuilder from '@axe-core/playwright';
import { browserLooking, faintDisabled, settled } from '@gantrex/theme/page-checks';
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

// Every page of the app on the demo company, in each office style and both
// modes: the accessibility rules (contrast, names, labels, landmarks), no
// control drawn the browser's way, disabled buttons still readable, and list
// rows at the density's height (one window at the standard density, the
// others compact). A screenshot of each page, style and mode is kept beside
// the other browser tests' pictures.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

const LOOKS = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';

/** One demo row's id from a company table, read as the owner. */
async function firstId(table: string, filter = ''): Promise<string> {
  const { access_token } = await passwordSession('owner@example.test');
  const response = await fetch(
    `${backendUrl()}/rest/v1/${table}?select=id&tenant_id=eq.${COMPANY}${filter}&order=id&limit=1`,
    { headers: { apikey: publishableKey(), Authorization: `Bearer ${access_token}` } },
  );
  const rows = (await response.json()) as { id: string }[];
  if (!rows[0]) throw new Error(`no demo row in ${table}`);
  return rows[0].id;
}

/** Waits until no request of the page has been open for a moment: the page has its content. */
async function quiet(page: Page, open: Set<unknown>) {
  let calmSince = Date.now();
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    if (open.size > 0) calmSince = Date.now();
    else if (Date.now() - calmSince > 400) break;
    await page.waitForTimeout(50);
  }
  await settled(page);
}

interface Stop {
  name: string;
  hash: string;
  /** Clicks each tab of the page in turn and checks it too. */
  tabs?: boolean;
}

/** Table rows of the page lower than the density's row height. */
function shortRows(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const rowHeight = Number.parseFloat(
      getComputedStyle(document.documentElement).getPropertyValue('--gx-row-h'),
    );
    const found: string[] = [];
    for (const row of document.querySelectorAll('main table.gx-table > tbody > tr')) {
      const height = Math.round(row.getBoundingClientRect().height);
      if (height > 0 && height < rowHeight)
        found.push(`row “${row.textContent?.trim().slice(0, 30)}” ${height} px, not ${rowHeight}`);
    }
    return found;
  });
}

/** Everything axe and the control check find on the page as it stands, by look. */
async function eachLook(page: Page, name: string): Promise<string[]> {
  const found: string[] = [];
  for (const [style, mode] of LOOKS) {
    await page.evaluate(
      ([chosenStyle, chosenMode]) => {
        document.documentElement.setAttribute('data-style', chosenStyle as string);
        document.documentElement.setAttribute('data-theme', chosenMode as string);
      },
      [style, mode],
    );
    await settled(page);
    const result = await new AxeBuilder({ page })
      .withTags(['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'])
      .analyze();
    for (const violation of result.violations) {
      for (const node of violation.nodes.slice(0, 4)) {
        found.push(
          `${name} · ${style} ${mode} · ${violation.id}: ${node.target.join(' ')} · ${node.failureSummary?.split('\n')[1]?.trim() ?? ''}`,
        );
      }
    }
    const problems = [
      ...(await browserLooking(page, 'body')),
      ...(await faintDisabled(page, 'body')),
      ...(await shortRows(page)),
    ];
    for (const problem of problems) found.push(`${name} · ${style} ${mode} · ${problem}`);
    await page.screenshot({ path: shotPath(`look-${name}-${style}-${mode}`), fullPage: true });
  }
  return found;
}

async function tour(stops: Stop[], viewport = { width: 1100, height: 760 }): Promise<string[]> {
  const { page, context, errors } = await openPage(browser);
  await page.setViewportSize(viewport);
  const open = new Set<unknown>();
  page.on('request', (request) => open.add(request));
  page.on('requestfinished', (request) => open.delete(request));
  page.on('requestfailed', (request) => open.delete(request));
  const found: string[] = [];
  page.on('response', (response) => {
    if (response.status() >= 400) found.push(`${response.status()} from ${response.url()}`);
  });
  try {
    await page.goto(`${testPageUrl()}#/home`);
    await page.getByLabel('Email').fill('owner@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator('.shell-company').waitFor();
    for (const stop of stops) {
      await page.evaluate((hash) => {
        location.hash = hash;
      }, stop.hash);
      await page.locator('main h1').first().waitFor();
      await quiet(page, open);
      found.push(...(await eachLook(page, stop.name)));
      if (!stop.tabs) continue;
      const tabs = page.locator('main [role=tablist]').first().getByRole('tab');
      const names = await tabs.allInnerTexts();
      for (const [at, label] of names.entries()) {
        if (at === 0) continue;
        await tabs.nth(at).click();
        await quiet(page, open);
        found.push(...(await eachLook(page, `${stop.name}-${label.trim().toLowerCase()}`)));
      }
    }
    found.push(
      ...errors
        .filter((error) => !error.startsWith('Failed to load resource'))
        .map((error) => `page error: ${error}`),
    );
  } finally {
    await context.close();
  }
  return found;
}

const LISTS = [
  'home',
  'projects',
  'crew',
  'people',
  'company',
  'hours',
  'pay-periods',
  'hours-settings',
  'estimates',
  'invoices',
  'customers',
  'billing-settings',
  'leads',
  'lead-inbox',
  'pipeline',
  'builders',
  'lead-reports',
  'lead-settings',
  'review',
  'forms',
  'photos',
  'team',
  'records',
  'onboarding',
  'library',
  'notices',
];

describe.concurrent('every page in every style and mode', () => {
  // Three windows at once, each on a third of the pages; the second at the
  // standard density (rows of 44 px), the others compact (38 px).
  const thirds = [0, 1, 2].map((part) => LISTS.filter((_, at) => at % 3 === part));
  for (const [part, pages] of thirds.entries()) {
    it(`list pages, part ${part + 1}`, async () => {
      const found = await tour(
        pages.map((name) => ({ name, hash: `#/${name}` })),
        part === 1 ? { width: 1600, height: 900 } : undefined,
      );
      expect(found).toEqual([]);
    }, 600_000);
  }

  it('the pages of one project, estimate, invoice, customer, lead and record', async () => {
    const [project, estimate, invoice, customer, lead, record] = await Promise.all([
      firstId('projects', '&status=eq.active'),
      firstId('estimates'),
      firstId('invoices'),
      firstId('customers'),
      firstId('leads'),
      firstId('field_records', '&record_type=eq.flha'),
    ]);
    const found = await tour([
      { name: 'project', hash: `#/projects/${project}`, tabs: true },
      { name: 'estimate', hash: `#/estimates/${estimate}` },
      { name: 'invoice', hash: `#/invoices/${invoice}` },
      { name: 'customer', hash: `#/customers/${customer}` },
      { name: 'lead', hash: `#/leads/${lead}` },
      { name: 'record', hash: `#/records/${record}` },
    ]);
    expect(found).toEqual([]);
  }, 600_000);
});
