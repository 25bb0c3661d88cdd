import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, shotPath, testPageUrl } from './browser';

// The dashboard on the demo company: every figure checked against the page
// it opens, the charts read as tables, and the page in every style and mode.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function openDashboard(viewport?: { width: number; height: number }) {
  const opened = await openPage(browser);
  const { page } = opened;
  if (viewport) await page.setViewportSize(viewport);
  await page.goto(`${testPageUrl()}#/home`);
  await page.getByLabel('Email').fill('owner@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByText(/^Updated \d/).waitFor();
  return opened;
}

/** Every panel has its numbers: no placeholder or load is left on the page. */
async function allDrawn(page: Page) {
  await page.waitForFunction(() => {
    const root = document.querySelector('.dash-page');
    return (
      root !== null &&
      !root.querySelector('.gx-skeleton, .gx-skeleton-line, [aria-busy="true"]') &&
      root.querySelectorAll('.dash-plot').length === 2
    );
  });
}

/** The fade-ins have ended; one cut short by a redraw is waited for again. */
async function stillAndSettled(page: Page) {
  for (let attempt = 0; ; attempt++) {
    try {
      await settled(page);
      return;
    } catch (error) {
      if (attempt >= 5 || !String(error).includes('AbortError')) throw error;
    }
  }
}

/** An area's card on the dashboard, and its number. */
function card(page: Page, label: string): Locator {
  return page.locator('.dash-card').filter({ has: page.getByText(label, { exact: true }) });
}

async function cardValue(page: Page, label: string): Promise<number> {
  return Number(await card(page, label).locator('.dash-card-value').textContent());
}

async function backHome(page: Page) {
  await page.evaluate(() => {
    location.hash = '#/home';
  });
  await page.getByText(/^Updated \d/).waitFor();
}

/** Counts matching rows of a paged list, page after page. */
async function countOverPages(page: Page, table: string, row: RegExp): Promise<number> {
  let total = 0;
  for (;;) {
    const list = page.getByRole('table', { name: table });
    await list.locator('tbody tr').first().waitFor();
    await page.waitForFunction(
      (name) =>
        document.querySelector(`table[aria-label="${name}"]`)?.getAttribute('aria-busy') !== 'true',
      table,
    );
    total += await list.locator('tbody tr').filter({ hasText: row }).count();
    const next = page.getByRole('button', { name: 'Next 50 →' });
    if ((await next.count()) === 0 || (await next.isDisabled())) return total;
    const first = await list.locator('tbody tr').first().textContent();
    await next.click();
    await page.waitForFunction(
      ([name, before]) =>
        document.querySelector(`table[aria-label="${name}"] tbody tr`)?.textContent !== before,
      [table, first] as const,
    );
  }
}

/** The waiting lines of the shown pay period, from its "Approve all" button. */
async function waitingLines(page: Page): Promise<number> {
  await page.getByRole('table', { name: 'Hours per person' }).locator('tbody tr').first().waitFor();
  await page.getByRole('button', { name: 'Export CSV' }).waitFor();
  await page.waitForFunction(
    () => !document.querySelector('table[aria-label="Hours per person"] .gx-table-loading'),
  );
  const button = page.getByRole('button', { name: /^Approve all \(\d+\)$/ });
  if ((await button.count()) === 0) return 0;
  return Number(/\((\d+)\)/.exec((await button.textContent()) ?? '')?.[1]);
}

describe('the dashboard on the demo company', () => {
  it('counts what the pages its figures open list', async () => {
    const { page, context, errors } = await openDashboard({ width: 1500, height: 950 });
    try {
      // The demo's day: crews on site and the areas that need the office.
      await allDrawn(page);
      const onSite = Number(await page.locator('.dash-figure-value').first().textContent());
      expect(onSite).toBeGreaterThan(0);
      await page.getByText(`${onSite} on site`).waitFor();
      await page.screenshot({ path: shotPath('dashboard-demo'), fullPage: true });

      const overdue = await cardValue(page, 'Overdue invoices');
      await card(page, 'Overdue invoices').click();
      await page.getByRole('heading', { level: 1, name: 'Invoices' }).waitFor();
      // The billing files may have settled the demo's overdue invoices already.
      expect(await countOverPages(page, 'Invoices', /Overdue/)).toBe(overdue);

      await backHome(page);
      const waiting = await cardValue(page, 'Hours waiting for approval');
      await card(page, 'Hours waiting for approval').click();
      await page.getByRole('heading', { level: 1, name: 'Pay periods' }).waitFor();
      // The page opens on the last finished period; the running one is next.
      const finished = await waitingLines(page);
      const shown = await page.getByRole('group', { name: 'Pay period' }).textContent();
      await page.getByRole('button', { name: 'Next pay period' }).click();
      await page.waitForFunction(
        (before) => document.querySelector('[aria-label="Pay period"]')?.textContent !== before,
        shown,
      );
      expect(finished + (await waitingLines(page))).toBe(waiting);
      expect(waiting).toBeGreaterThan(0);

      await backHome(page);
      const reviews = await cardValue(page, 'Forms waiting for office review');
      await card(page, 'Forms waiting for office review').click();
      await page.getByRole('heading', { level: 1, name: 'Office review (quarantine)' }).waitFor();
      await page.locator('.sfy-cards, .sfy-empty').first().waitFor();
      expect(await page.getByRole('button', { name: 'Accept as evidence' }).count()).toBe(reviews);

      await backHome(page);
      // Earlier files may have put the demo's new crew member on a project.
      const unassigned = await cardValue(page, 'Crew on no project');
      await card(page, 'Crew on no project').click();
      await page.getByRole('heading', { level: 1, name: 'Crew' }).waitFor();
      expect(await countOverPages(page, 'Crew', /On no project: sees nothing on the phone\./)).toBe(
        unassigned,
      );

      expect(errors.filter((error) => !error.startsWith('Failed to load resource'))).toEqual([]);
    } finally {
      await context.close();
    }
  }, 120_000);

  it('draws the trend charts and reads them as tables', async () => {
    const { page, context } = await openDashboard({ width: 1500, height: 950 });
    try {
      const revenue = page.getByRole('region', { name: 'Revenue' });
      await revenue.getByRole('img').waitFor();
      expect(await revenue.getByRole('img').getAttribute('aria-label')).toMatch(
        /^Revenue; .+; .+: \$/,
      );
      await revenue.getByRole('img').focus();
      await page.keyboard.press('ArrowLeft');
      await page.getByRole('tooltip').waitFor();
      await revenue.getByRole('button', { name: 'View as table' }).click();
      const table = page.getByRole('dialog', { name: 'Revenue' });
      expect(await table.locator('tbody tr').count()).toBeGreaterThan(1);
      await table.getByRole('button', { name: 'Close' }).click();

      await page.getByRole('button', { name: 'Month', exact: true }).click();
      const crew = page.getByRole('region', { name: 'Crew hours' });
      await crew.getByText(/ h · .+ · avg \d+/).waitFor();
      await crew.getByRole('button', { name: 'View as table' }).click();
      const weeks = page.getByRole('dialog', { name: 'Crew hours per week' });
      expect(await weeks.locator('tbody tr').count()).toBeGreaterThanOrEqual(8);
      await weeks.getByRole('button', { name: 'Close' }).click();
      await crew.getByRole('img').focus();
      await page.keyboard.press('ArrowLeft');
      expect(await page.getByRole('tooltip').textContent()).toMatch(/^Week of \w+ \d+: [\d,.]+ h$/);

      const goal = page.getByRole('region', { name: 'Monthly goal' });
      expect(await goal.getByRole('img').getAttribute('aria-label')).toMatch(
        /^\w+: \$[\d,.]+ invoiced of \$[\d,.]+ goal$/,
      );
    } finally {
      await context.close();
    }
  }, 90_000);

  it('reads well in every style and mode', async () => {
    const { page, context } = await openDashboard({ width: 1500, height: 950 });
    try {
      await allDrawn(page);
      const found: Record<string, string[]> = {};
      for (const style of ['terracotta', 'editorial', 'concrete']) {
        for (const mode of ['light', 'dark']) {
          await page.evaluate(
            ([s, m]) => {
              document.documentElement.setAttribute('data-style', s as string);
              document.documentElement.setAttribute('data-theme', m as string);
            },
            [style, mode],
          );
          await stillAndSettled(page);
          const problems = [
            ...(await lowContrast(page, '.dash-page')),
            ...(await browserLooking(page, '.dash-page')),
          ];
          if (problems.length > 0) found[`${style} ${mode}`] = problems;
          await page.screenshot({ path: shotPath(`dashboard-${style}-${mode}`) });
        }
      }
      expect(found).toEqual({});
    } finally {
      await context.close();
    }
  }, 120_000);
});
