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
import { printedText } from './documentsPdf';

// An estimate from the first line to the project's contract, and a change
// order that adds to it, as an office works them through a week: in the
// built app against the seeded backend, printed to PDF and read back.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const COASTLINE = 'a5000000-0000-4000-8000-000000000003';
const PATEL = 'a5000000-0000-4000-8000-000000000004';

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
  await page.setViewportSize({ width: 1366, height: 768 });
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
const alertWith = (page: Page, text: string) =>
  page.getByRole('alert').filter({ hasText: text }).first().waitFor();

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

async function send(page: Page, kind: string, customer: string) {
  await page.getByRole('button', { name: 'Send', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: new RegExp(`^Send ${kind} EST-\\d+\\?$`) });
  await dialog.filter({ hasText: customer }).waitFor();
  const title = (await dialog.getByRole('heading').textContent()) ?? '';
  await dialog.getByRole('button', { name: 'Send', exact: true }).click();
  await page.getByText('Waiting for answer').first().waitFor();
  return /EST-\d+/.exec(title)![0];
}

describe('estimates against the backend', () => {
  it('writes an estimate, confirms and sends it, prints it, corrects it and wins the job', async () => {
    const projectId = crypto.randomUUID();
    const made = await rest('office@example.test', 'POST', 'projects', {
      id: projectId,
      tenant_id: COMPANY_A,
      name: 'Estimate test duplex',
      customer_id: COASTLINE,
    });
    expect(made.status).toBe(201);

    const { page, errors } = await openAs('office@example.test', '#/estimates');
    const dialogs: string[] = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    await page.getByRole('heading', { level: 1, name: 'Estimates' }).waitFor();
    await page.getByRole('button', { name: 'New estimate' }).first().click();
    await page.getByRole('button', { name: 'Start' }).click();
    await alertWith(page, 'Choose the project.');
    // The project's customer is the one the estimate starts with.
    await page.getByLabel('Project').selectOption(projectId);
    await expect.poll(() => page.getByLabel('Customer').inputValue()).toBe(COASTLINE);
    await page.getByLabel('Title').fill('Duplex framing');
    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByRole('heading', { level: 1, name: 'Duplex framing' }).waitFor();
    await seeToast(page, 'Estimate “Duplex framing” started. Add the lines.');

    // Nothing to send yet.
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await alertWith(page, 'Add at least one line before sending.');

    // Two lines: 2.5 h at $10.01 is $25.03; windows carry PST too, and their
    // price typed with a decimal comma is refused, not read as a million.
    await typeLine(page, 1, 'Framing labour', '2.5', '10.01');
    await page.getByRole('button', { name: 'Add line' }).click();
    await typeLine(page, 2, 'Windows\nSupply only', '1', '10 000,00', 'gst_pst');
    await page.getByText('Use a point for cents, e.g. 1850.00.').first().waitFor();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await alertWith(page, 'Line 2: unit price — Use a point for cents, e.g. 1850.00.');
    await page.getByLabel('Line 2 unit price').fill('10,000.00');

    // February 30th is no day: saving stops instead of dropping the date.
    // Typed as an office types it: month, day, year.
    await page.getByLabel('Valid until').focus();
    await page.keyboard.type('02302026');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await alertWith(page, 'Valid until: choose a real date.');
    await page.getByLabel('Valid until').fill('');

    // The line editor is whole beside the preview at 1366 px.
    await page
      .locator('.bill-line-editor')
      .screenshot({ path: shotPath('billing-estimate-editor-1366') });
    const editor = await page.locator('.bill-line-editor').evaluate((box) => {
      const remove = box
        .querySelector('button[aria-label="Remove line 2"]')!
        .getBoundingClientRect();
      const frame = box.getBoundingClientRect();
      return {
        overflow: box.scrollWidth - box.clientWidth,
        removeInside: remove.right <= frame.right && remove.right <= window.innerWidth,
      };
    });
    expect(editor).toEqual({ overflow: 0, removeInside: true });

    await expect(
      page.getByRole('button', { name: 'Send', exact: true }).isDisabled(),
    ).resolves.toBe(true);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await seeToast(page, 'Estimate saved.');
    await page.getByRole('button', { name: 'Saved' }).waitFor();

    // The draft's own wording: the preview shows it as typed, it holds back
    // sending until it is saved, and saving it keeps a quantity typed meanwhile.
    const preview = page.getByRole('complementary', { name: 'Document preview' });
    await page.getByLabel('Line 1 quantity').fill('3');
    await page
      .getByLabel('Included work (one item per line)')
      .fill('Wall framing per plans\nEngineered floor joists');
    await preview.filter({ hasText: 'Engineered floor joists' }).waitFor();
    await page.getByRole('button', { name: 'Save wording' }).click();
    await seeToast(page, 'Document wording saved.');
    await expect.poll(() => page.getByLabel('Line 1 quantity').inputValue()).toBe('3');

    // Back in the browser with the quantity unsaved asks first; staying keeps page and address.
    const address = page.url();
    await page.evaluate(() => history.back());
    await expect.poll(() => dialogs).toContain('Leave without saving your changes?');
    // Declining puts the address back after the question, not before it shows.
    await expect.poll(() => page.url()).toBe(address);
    await expect.poll(() => page.getByLabel('Line 1 quantity').inputValue()).toBe('3');
    await page.getByLabel('Line 1 quantity').fill('2.5');
    await page.getByRole('button', { name: 'Saved' }).waitFor();
    await expect
      .poll(() => page.getByRole('button', { name: 'Send', exact: true }).isDisabled())
      .toBe(false);

    // Send asks with the number, the customer and the total.
    await page.getByRole('button', { name: 'Send', exact: true }).click();
    await page
      .getByRole('dialog')
      .filter({ hasText: 'Coastline Homes Ltd' })
      .filter({ hasText: 'Total $11,226.28 (before tax $10,025.03).' })
      .waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Cancel' }).click();
    const number = await send(page, 'estimate', 'Coastline Homes Ltd');
    await seeToast(page, 'Estimate sent. Print it or save it as PDF to email.');

    const [stored] = (
      await rest(
        'office@example.test',
        'GET',
        `estimates?select=number_text,subtotal_cents,gst_cents,pst_cents,total_cents&project_id=eq.${projectId}`,
      )
    ).body as Array<Record<string, unknown>>;
    // 2503 + 1 000 000; GST 5 % of both, PST 7 % of the windows.
    expect(stored).toEqual({
      number_text: number,
      subtotal_cents: 1002503,
      gst_cents: 50125,
      pst_cents: 70000,
      total_cents: 1122628,
    });

    // On paper: the number, the stored total, the wording and the customer's
    // 30 days in place of the template's [days]; each line's tax, as they mix.
    let text = await printedText(page, 'billing-estimate-sent');
    for (const must of [
      number.toLowerCase(),
      '$11,226.28',
      'engineered floor joists',
      'payment due within 30 days of invoice date.',
      'coastline homes ltd',
      'gst + pst',
    ]) {
      expect(text, must).toContain(must);
    }
    expect(text).not.toContain('[days]');

    // A correction: back to draft, another customer, and the preview and
    // paper follow the draft at once, not the copy sent before.
    await page.getByRole('button', { name: 'Back to draft' }).click();
    await seeToast(page, 'Back to draft. It keeps its number.');
    await page.getByLabel('Customer').selectOption(PATEL);
    await preview.filter({ hasText: 'Anita and Raj Patel' }).waitFor();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: 'Saved' }).waitFor();
    text = await printedText(page, 'billing-estimate-corrected');
    expect(text).toContain('anita and raj patel');
    expect(text).not.toContain('coastline homes');
    // The Patels pay in 14 days.
    expect(text).toContain('payment due within 14 days of invoice date.');
    expect(await send(page, 'estimate', 'Anita and Raj Patel')).toBe(number);

    await page.getByRole('button', { name: 'Accept' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.filter({ hasText: 'Total $11,226.28 (before tax $10,025.03).' }).waitFor();
    await dialog.getByRole('button', { name: 'Accept' }).click();
    await seeToast(page, 'Estimate accepted: it is now the project’s contract.');
    await seeIn(page, 'Contract', '$10,025.03 before tax · $0.00 billed · $10,025.03 left to bill');
    const estimateUrl = page.url();
    await page.screenshot({ path: shotPath('billing-estimate-accepted') });

    // A change order for the extra work prints as a change order: what it
    // changes, and the contract before and after.
    await page.getByRole('button', { name: 'New change order' }).click();
    await page.getByRole('heading', { level: 1, name: 'Change order' }).waitFor();
    await typeLine(page, 1, 'Added beam at the stair opening', '1', '3200');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('button', { name: 'Saved' }).waitFor();
    const change = await send(page, 'change order', 'Anita and Raj Patel');
    text = await printedText(page, 'billing-change-order');
    for (const must of [
      'change order',
      change.toLowerCase(),
      'changes to the contract',
      `original contract (${number.toLowerCase()} · duplex framing) $10,025.03`,
      'contract before this change order $10,025.03',
      'this change order $3,200.00',
      'new contract total $13,225.03',
      'contract amounts are before tax.',
    ]) {
      expect(text, must).toContain(must);
    }
    for (const never of ['itemized pricing', 'payment schedule', 'thank you for the opportunity']) {
      expect(text, never).not.toContain(never);
    }
    await page.getByRole('button', { name: 'Accept' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Accept' }).click();
    await seeToast(page, 'Change order accepted: its lines were added to the contract.');

    await page.goto(estimateUrl);
    await seeIn(page, 'Contract', '$13,225.03 before tax · $0.00 billed · $13,225.03 left to bill');
    await seeIn(page, 'Contract', 'Added beam at the stair opening');
    expect(errors).toEqual([]);
  });

  it('scrolls the line editor inside itself in a narrow window, never the page', async () => {
    const { page } = await openAs('office@example.test', '#/estimates');
    await page.getByRole('link', { name: 'Kitchen pantry wall and built-ins' }).click();
    await page.getByLabel('Line 1 unit price').waitFor();
    await page.setViewportSize({ width: 780, height: 700 });
    const sizes = await page.evaluate(() => {
      const box = document.querySelector('.bill-line-editor')!;
      return {
        editorScrolls: box.scrollWidth > box.clientWidth,
        page: document.documentElement.scrollWidth - window.innerWidth,
      };
    });
    expect(sizes).toEqual({ editorScrolls: true, page: 0 });
    await page.context().close();
  });

  it('reads well in every style and mode, a problem under a price included', async () => {
    const { page, context } = await openAs('office@example.test', '#/estimates');
    await page.getByRole('link', { name: 'Kitchen pantry wall and built-ins' }).click();
    await page.getByLabel('Line 1 unit price').fill('1 850,00');
    await page.getByText('Use a point for cents, e.g. 1850.00.').first().waitFor();
    const found: Record<string, string[]> = {};
    for (const style of ['terracotta', 'editorial', 'concrete']) {
      for (const mode of ['light', 'dark']) {
        await page.evaluate(
          ([chosenStyle, chosenMode]) => {
            document.documentElement.setAttribute('data-style', chosenStyle!);
            document.documentElement.setAttribute('data-theme', chosenMode!);
          },
          [style, mode],
        );
        await settled(page);
        const problems = [
          ...(await lowContrast(page, '.bill-page')),
          ...(await browserLooking(page, '.bill-page')),
        ];
        if (problems.length > 0) found[`${style} ${mode}`] = problems;
      }
    }
    expect(found).toEqual({});
    await context.close();
  }, 120_000);
});
