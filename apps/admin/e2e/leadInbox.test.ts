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

// The lead inbox and its settings on the demo company, whose inbox the
// backend filled by scanning the sample city feeds and scoring them.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function signIn(page: Page, fragment: string, heading: string): Promise<void> {
  await page.goto(`${testPageUrl()}${fragment}`);
  await page.getByLabel('Email').fill('office@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
}

async function read(path: string): Promise<Record<string, unknown>[]> {
  const { access_token } = await passwordSession('office@example.test');
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    headers: { apikey: publishableKey(), Authorization: `Bearer ${access_token}` },
  });
  expect(response.status).toBe(200);
  return (await response.json()) as Record<string, unknown>[];
}

const toast = (page: Page) => page.locator('.shell-toast');
const count = async (page: Page) =>
  Number((await page.locator('.le-count').innerText()).split(' ')[0]);

describe('the lead inbox on the demo company', () => {
  it('saves a hot permit as a lead with a new customer and opens the lead', async () => {
    const { page, context, errors } = await openPage(browser);
    await signIn(page, '#/lead-inbox', 'Lead inbox');
    const card = page.locator('article.le-card.tier-hot').first();
    await card.waitFor();
    const address = await card.locator('h2').innerText();
    const builder = (await card.locator('.le-builder').innerText()).replace('Builder:', '').trim();
    const before = await count(page);
    await card.getByRole('button', { name: 'Save as lead' }).click();
    await expect.poll(() => toast(page).innerText()).toContain('Saved as a lead for');
    // A builder already among the customers is matched by name whatever its case, and the
    // toast then names the customer as the office wrote it.
    const said = (await toast(page).innerText()).replace(/\s+/g, ' ').toLowerCase();
    expect(said).toContain(builder.replace(/\s+/g, ' ').toLowerCase());
    await expect.poll(() => count(page)).toBe(before - 1);
    await page.screenshot({ path: shotPath('lead-inbox-saved') });

    const [lead] = await read(
      `leads?select=id,name,source,customer_id,permit_snapshot&name=eq.${encodeURIComponent(address)}&source=eq.permit`,
    );
    expect(lead).toBeTruthy();
    expect((lead!.permit_snapshot as Record<string, unknown>).address).toBe(address);
    const [customer] = await read(`customers?select=name&id=eq.${lead!.customer_id as string}`);
    expect((customer!.name as string).toLowerCase()).toBe(
      builder.replace(/\s+/g, ' ').toLowerCase(),
    );

    await toast(page).getByRole('button', { name: 'Open lead' }).click();
    await page.waitForURL(new RegExp(`#/leads/${lead!.id as string}$`));
    expect(errors).toEqual([]);
    await context.close();
  });

  it('dismisses a permit and puts it back with Undo', async () => {
    const { page, context, errors } = await openPage(browser);
    await signIn(page, '#/lead-inbox', 'Lead inbox');
    await page.getByRole('tab', { name: 'Warm' }).click();
    const card = page.locator('article.le-card.tier-warm').first();
    await card.waitFor();
    const id = await card.getAttribute('data-permit');
    await card.getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => toast(page).innerText()).toContain('Dismissed.');
    await expect.poll(() => page.locator(`article[data-permit="${id}"]`).count()).toBe(0);
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => page.locator(`article[data-permit="${id}"]`).count()).toBe(1);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('changes the trade: the preview follows, and the inbox counts change after saving', async () => {
    const { page, context, errors } = await openPage(browser);
    // The contact search usage comes with the contact search; until its
    // function exists the settings page hides that panel, as for a failed read.
    const missing: string[] = [];
    page.on('response', (response) => {
      if (response.status() === 404) missing.push(new URL(response.url()).pathname);
    });
    await signIn(page, '#/lead-inbox', 'Lead inbox');
    await page.locator('article.le-card').first().waitFor();
    const hotBefore = await count(page);

    await page.getByRole('button', { name: 'Lead engine settings' }).click();
    await page.getByRole('heading', { level: 1, name: 'Lead engine settings' }).waitFor();
    const preview = page.locator('.le-preview');
    await expect
      .poll(() => preview.innerText())
      .toMatch(/^With these settings, the last 60 days give/);
    const framing = await preview.innerText();
    await page.getByLabel('Trade (preset)').selectOption('roofing');
    await expect.poll(() => preview.innerText()).not.toBe(framing);
    expect(await preview.innerText()).toMatch(
      /^With these settings, the last 60 days give \d+ hot/,
    );
    await page.getByRole('button', { name: 'Save profile' }).click();
    await expect
      .poll(() => toast(page).innerText())
      .toMatch(/^Lead profile saved\. Inbox now: \d+ hot, \d+ warm, \d+ cold\./);
    await page.screenshot({ path: shotPath('lead-settings-roofing') });

    await page.getByRole('link', { name: 'Lead inbox' }).click();
    await page.getByRole('heading', { level: 1, name: 'Lead inbox' }).waitFor();
    await expect.poll(() => count(page)).not.toBe(hotBefore);
    expect(missing.filter((path) => !path.endsWith('/rpc/crm_enrichment_usage'))).toEqual([]);
    const notFound = errors.filter((e) => e.includes('status of 404'));
    expect(notFound.length).toBeLessThanOrEqual(missing.length);
    expect(errors.filter((e) => !e.includes('status of 404'))).toEqual([]);
    await context.close();
  });

  it('both pages read well in every style and mode', async () => {
    const { page, context } = await openPage(browser);
    await signIn(page, '#/lead-inbox', 'Lead inbox');
    await page.locator('article.le-card').first().waitFor();
    const found: Record<string, string[]> = {};
    const look = async (name: string) => {
      for (const style of ['terracotta', 'editorial', 'concrete'])
        for (const mode of ['light', 'dark']) {
          await page.evaluate(
            ([s, m]) => {
              document.documentElement.setAttribute('data-style', s as string);
              document.documentElement.setAttribute('data-theme', m as string);
            },
            [style, mode],
          );
          await settled(page);
          const problems = [
            ...(await lowContrast(page, '.le-page')),
            ...(await browserLooking(page, '.le-page')),
          ];
          if (problems.length > 0) found[`${name} ${style} ${mode}`] = problems;
        }
    };
    await look('inbox');
    await page.getByRole('button', { name: 'Lead engine settings' }).click();
    await page.locator('.le-preview').filter({ hasText: 'With these settings' }).waitFor();
    await look('settings');
    expect(found).toEqual({});
    await context.close();
  }, 120_000);
});
