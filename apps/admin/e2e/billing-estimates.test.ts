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

// An estimate from the first line to the project's contract, and a change
// order that adds to it, in the built app against the seeded backend.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const COASTLINE = 'a5000000-0000-4000-8000-000000000003';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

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

async function openAs(email: string, hash: string) {
  const opened = await openPage(browser);
  const { page } = opened;
  // Printing is the browser's own dialog; count the presses instead.
  await opened.context.addInitScript(() => {
    (window as unknown as { printed: number }).printed = 0;
    window.print = () => {
      (window as unknown as { printed: number }).printed += 1;
    };
  });
  await page.goto(`${testPageUrl()}${hash}`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('navigation', { name: 'Main menu' }).waitFor();
  return opened;
}

/** Waits until a toast says `text`. */
const seeToast = (page: Page, text: string) =>
  page.locator('.shell-toast', { hasText: text }).first().waitFor();
/** Waits until the region named `name` holds `text`. */
const seeIn = (page: Page, name: string, text: string) =>
  page.getByRole('region', { name }).filter({ hasText: text }).first().waitFor();

async function typeLine(
  page: Page,
  n: number,
  description: string,
  quantity: string,
  price: string,
  tax?: string,
) {
  await page.getByLabel(`Line ${n} description and details`).fill(description);
  await page.getByLabel(`Line ${n} quantity`).fill(quantity);
  await page.getByLabel(`Line ${n} unit price`).fill(price);
  if (tax) await page.getByLabel(`Line ${n} tax`).selectOption(tax);
}

describe('estimates against the backend', () => {
  it('writes an estimate, sends, prints and accepts it, then a change order adds to the contract', async () => {
    const projectId = crypto.randomUUID();
    const made = await rest('office@example.test', 'POST', 'projects', {
      id: projectId,
      tenant_id: COMPANY_A,
      name: 'Estimate test duplex',
      customer_id: COASTLINE,
    });
    expect(made.status).toBe(201);

    const { page, errors } = await openAs('office@example.test', '#/estimates');
    await page.getByRole('heading', { level: 1, name: 'Estimates' }).waitFor();
    await page.getByRole('button', { name: 'New estimate' }).first().click();
    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByRole('alert').filter({ hasText: 'Choose the project.' }).waitFor();
    await page.getByLabel('Project').selectOption(projectId);
    await page.getByLabel('Customer').selectOption(COASTLINE);
    await page.getByLabel('Title').fill('Duplex framing');
    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByRole('heading', { level: 1, name: 'Duplex framing' }).waitFor();
    await seeToast(page, 'Estimate “Duplex framing” started. Add the lines.');

    // Two lines: 2.5 h at $10.01 is $25.03; windows carry PST too.
    await typeLine(page, 1, 'Framing labour', '2.5', '10.01');
    await page.getByRole('button', { name: 'Add line' }).click();
    await typeLine(page, 2, 'Windows\nSupply only', '1', '10,000.00', 'gst_pst');
    await expect(page.getByRole('button', { name: 'Send' }).isDisabled()).resolves.toBe(true);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await seeToast(page, 'Estimate saved.');
    await page.getByRole('button', { name: 'Saved' }).waitFor();

    // The draft's own wording: the preview shows it as typed, and it holds
    // back sending until it is saved.
    const preview = page.getByRole('complementary', { name: 'Document preview' });
    await page
      .getByLabel('Included work (one item per line)')
      .fill('Wall framing per plans\nEngineered floor joists');
    await preview.filter({ hasText: 'Engineered floor joists' }).waitFor();
    await expect(page.getByRole('button', { name: 'Send' }).isDisabled()).resolves.toBe(true);
    await page.getByRole('button', { name: 'Save wording' }).click();
    await seeToast(page, 'Document wording saved.');
    await expect.poll(() => page.getByRole('button', { name: 'Send' }).isDisabled()).toBe(false);

    await page.getByRole('button', { name: 'Send' }).click();
    await seeToast(page, 'Estimate sent. Print it or save it as PDF to email.');
    await page.getByText('Waiting for answer').first().waitFor();

    const [stored] = (
      await rest(
        'office@example.test',
        'GET',
        `estimates?select=number_text,subtotal_cents,gst_cents,pst_cents,total_cents&project_id=eq.${projectId}`,
      )
    ).body as Array<{
      number_text: string;
      subtotal_cents: number;
      gst_cents: number;
      pst_cents: number;
      total_cents: number;
    }>;
    // 2503 + 1 000 000; GST 5 % of both, PST 7 % of the windows.
    expect(stored).toMatchObject({
      subtotal_cents: 1002503,
      gst_cents: 50125,
      pst_cents: 70000,
      total_cents: 1122628,
    });
    expect(stored!.number_text).toMatch(/^EST-\d+$/);

    // The printed estimate carries the number and the stored total to the cent.
    const printed = page.locator('.print-doc').first();
    await printed
      .filter({ hasText: stored!.number_text })
      .filter({ hasText: '$11,226.28' })
      .filter({ hasText: 'Engineered floor joists' })
      .waitFor();
    await page.getByRole('button', { name: 'Print / Save as PDF' }).click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { printed: number }).printed))
      .toBe(1);

    await page.getByRole('button', { name: 'Accept' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.filter({ hasText: 'Total $11,226.28 (before tax $10,025.03).' }).waitFor();
    await dialog.getByRole('button', { name: 'Accept' }).click();
    await seeToast(page, 'Estimate accepted: it is now the project’s contract.');
    await seeIn(page, 'Contract', '$10,025.03 before tax · $0.00 billed · $10,025.03 left to bill');
    const estimateUrl = page.url();
    await page.screenshot({ path: shotPath('billing-estimate-accepted') });

    // A change order for the extra work, accepted, is on the contract.
    await page.getByRole('button', { name: 'New change order' }).click();
    await page.getByRole('heading', { level: 1, name: 'Change order' }).waitFor();
    await typeLine(page, 1, 'Added beam at the stair opening', '1', '3200');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: 'Saved' }).waitFor();
    await page.getByRole('button', { name: 'Send' }).click();
    await page.getByText('Waiting for answer').first().waitFor();
    await page.getByRole('button', { name: 'Accept' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Accept' }).click();
    await seeToast(page, 'Change order accepted: its lines were added to the contract.');

    await page.goto(estimateUrl);
    await seeIn(page, 'Contract', '$13,225.03 before tax · $0.00 billed · $13,225.03 left to bill');
    await seeIn(page, 'Contract', 'Added beam at the stair opening');
    expect(errors).toEqual([]);
  });
});
