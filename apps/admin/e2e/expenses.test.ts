import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, testPageUrl } from './browser';

// The project page's Expenses tab in the built app, as the seeded office
// person, against the seeded backend: an expense with a PDF receipt, the
// receipt opened through its short-lived link, and the expense voided.

const HARBOURVIEW = 'a3000000-0000-4000-8000-000000000001';
const VENDOR = 'Browser Test Lumber';
const MAPLE_LANE = 'a3000000-0000-4000-8000-000000000002';
const PST_VENDOR = 'Browser Test Hardware';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

const toast = (page: Page) => page.locator('.shell-toast');

/** The project summary's expense figure, in dollars. */
async function summaryExpenses(page: Page): Promise<number> {
  const text = await page.locator('[data-kpi="expenses"] .pj-kpi-value').textContent();
  return Number((text ?? '').replace(/[$,]/g, ''));
}

describe('expenses', () => {
  it('adds an expense with a PDF receipt, opens the receipt and voids the expense', async () => {
    const { context, page, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/projects/${HARBOURVIEW}`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page
      .getByRole('tablist', { name: 'Project sections' })
      .getByRole('tab', { name: 'Expenses' })
      .click();
    const table = page.getByRole('table', { name: 'Expenses' });
    await table.getByText('Total (not void)').waitFor();
    const before = await summaryExpenses(page);
    expect(before).toBeGreaterThan(0);

    await page.getByRole('button', { name: 'Add expense' }).first().click();
    await page.getByRole('heading', { name: 'New expense' }).waitFor();
    await page.getByLabel('Vendor').fill(VENDOR);
    await page.getByLabel('Amount before tax ($)').fill('1,250');
    await page.getByLabel('GST paid ($)').fill('62.50');
    await page.getByLabel('Receipt (JPG, PNG or PDF, up to 10 MB)').setInputFiles({
      name: 'Lumber bill (3).pdf',
      mimeType: 'application/pdf',
      buffer: Buffer.from('%PDF-1.4\n% a receipt\n%%EOF\n'),
    });
    await page.getByRole('button', { name: 'Save expense' }).click();
    await toast(page).getByText('Expense saved.').waitFor();
    const row = table.locator('tr', { hasText: VENDOR });
    await expect(row.locator('td').nth(3).textContent()).resolves.toBe('$1,250.00');
    await expect.poll(() => summaryExpenses(page)).toBe(before + 1250);

    const [popup] = await Promise.all([
      context.waitForEvent('page'),
      row.getByRole('button', { name: 'Receipt' }).click(),
    ]);
    await popup.waitForLoadState();
    expect(popup.url()).toMatch(
      /\/storage\/v1\/object\/sign\/expense-receipts\/a1000000-[^/]+\/[^/]+\/Lumber-bill-3--[0-9a-z]+\.pdf\?token=/,
    );
    expect(await popup.evaluate(() => window.opener)).toBeNull();
    const served = await context.request.get(popup.url());
    expect(served.headers()['content-type']).toBe('application/pdf');
    expect(await served.text()).toContain('a receipt');
    await popup.close();

    await row.getByRole('button', { name: 'Void' }).click();
    const dialog = page.getByRole('dialog', { name: 'Void this expense?' });
    await dialog.getByLabel('Reason').fill('Entered on the wrong project');
    await dialog.getByRole('button', { name: 'Void expense' }).click();
    await toast(page)
      .getByText('Expense voided. It is kept with its reason, but no longer counts.')
      .waitFor();
    await row.waitFor({ state: 'detached' });
    await expect.poll(() => summaryExpenses(page)).toBe(before);

    await page.getByLabel(/Show \d+ voided expenses?/).check();
    await table
      .locator('tr.pj-void', { hasText: VENDOR })
      .getByText('Void: Entered on the wrong project')
      .waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('counts the PST paid in the job cost, and not the GST', async () => {
    const { context, page, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/projects/${MAPLE_LANE}`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator('[data-kpi="expenses"]').waitFor();
    const before = await summaryExpenses(page);

    // The page's own button opens the tab with its form.
    await page.getByRole('button', { name: 'Add expense' }).first().click();
    await page.getByRole('heading', { name: 'New expense' }).waitFor();
    await page.getByLabel('Vendor').fill(PST_VENDOR);
    await page.getByLabel('Amount before tax ($)').fill('100');
    await page.getByLabel('PST paid ($)').fill('7');
    await page.getByLabel('GST paid ($)').fill('5');
    await page.getByRole('button', { name: 'Save expense' }).click();
    await toast(page).getByText('Expense saved.').waitFor();
    const row = page
      .getByRole('table', { name: 'Expenses' })
      .locator('tr', { hasText: PST_VENDOR });
    await expect(row.locator('td').nth(4).textContent()).resolves.toBe('$7.00');
    await expect.poll(() => summaryExpenses(page)).toBe(before + 107);
    expect(errors).toEqual([]);
    await context.close();
  });
});
