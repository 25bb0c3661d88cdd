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

// A contract billed in two progress invoices to 100 %, sent, printed and paid
// by cheque, in the built app against the seeded backend.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const PATEL = 'a5000000-0000-4000-8000-000000000004';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function call(path: string, body: unknown) {
  const { access_token } = await passwordSession('office@example.test');
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    method: 'POST',
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
      Prefer: 'return=representation',
    },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  expect(response.status, text).toBeLessThan(300);
  return text ? (JSON.parse(text) as unknown) : null;
}

/** A project whose accepted estimate is $20,000.00 (GST) and $5,000.00 (GST + PST). */
async function projectWithContract(): Promise<string> {
  const projectId = crypto.randomUUID();
  const estimateId = crypto.randomUUID();
  await call('projects', {
    id: projectId,
    tenant_id: COMPANY_A,
    name: 'Invoice test cabin',
    customer_id: PATEL,
  });
  await call('rpc/billing_save_estimate', {
    p_tenant_id: COMPANY_A,
    p_estimate: {
      id: estimateId,
      kind: 'estimate',
      project_id: projectId,
      customer_id: PATEL,
      title: 'Cabin contract',
      lines: [
        {
          description: 'Framing',
          quantity: 1,
          unit: null,
          unit_price_cents: 2000000,
          tax_code: 'gst',
        },
        {
          description: 'Windows supply',
          quantity: 1,
          unit: null,
          unit_price_cents: 500000,
          tax_code: 'gst_pst',
        },
      ],
    },
  });
  for (const action of ['send', 'accept']) {
    await call('rpc/billing_estimate_action', {
      p_tenant_id: COMPANY_A,
      p_estimate_id: estimateId,
      p_action: action,
    });
  }
  return projectId;
}

const seeToast = (page: Page, text: string) =>
  page.locator('.shell-toast', { hasText: text }).first().waitFor();

/** The project page's revenue card: its figure and the note under it. */
async function revenueCard(page: Page, projectId: string, value: string) {
  await page.goto(`${testPageUrl()}#/projects/${projectId}`);
  const card = page.locator('[data-kpi="revenue"]');
  await expect.poll(() => card.locator('.pj-kpi-value').textContent()).toBe(value);
  return card.locator('.pj-kpi-note').textContent();
}

async function billPercent(page: Page, percent: string) {
  for (const line of [1, 2]) {
    await page.getByLabel(`Contract line ${line} percent complete to date`).fill(percent);
  }
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await seeToast(page, 'Invoice saved.');
  await page.getByRole('button', { name: 'Saved' }).waitFor();
  await page.getByRole('button', { name: 'Send invoice' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('button', { name: /^Send as / }).click();
  await seeToast(page, 'Print it or save it as PDF to email.');
  await page.getByText(/^Sent .* balance owing/).waitFor();
}

describe('invoices against the backend', () => {
  it('bills 30 % then 100 % of a contract, sends, prints and records a cheque', async () => {
    const projectId = await projectWithContract();
    const { page, context, errors } = await openPage(browser);
    await context.addInitScript(() => {
      (window as unknown as { printed: number }).printed = 0;
      window.print = () => {
        (window as unknown as { printed: number }).printed += 1;
      };
    });
    await page.goto(`${testPageUrl()}#/invoices/project/${projectId}/new`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();

    // The start form opens with the project chosen and its customer looked up.
    await expect
      .poll(() => page.getByLabel('Customer (bill to)').inputValue(), { timeout: 15_000 })
      .toBe(PATEL);
    await page.getByRole('button', { name: 'Start' }).click();
    await seeToast(page, 'Invoice started. Fill in the % complete or add lines.');
    await page.getByRole('heading', { level: 1, name: 'Draft invoice' }).waitFor();

    // Below what nothing has billed yet is fine; above 100 % is not.
    await page.getByLabel('Contract line 1 percent complete to date').fill('100.5');
    await page.getByText('At most 100 %.').first().waitFor();
    await billPercent(page, '30');
    const first = await page.getByRole('heading', { level: 1 }).textContent();
    // 30 % of $25,000.00 = $7,500.00; GST $375.00; PST 7 % of $1,500.00 = $105.00.
    await page.locator('.print-doc').filter({ hasText: '$7,980.00' }).first().waitFor();
    await page.getByRole('button', { name: 'Print / Save as PDF' }).click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { printed: number }).printed))
      .toBe(1);

    // Nothing is paid yet, so the project has no revenue.
    const invoiceUrl = page.url();
    expect(await revenueCard(page, projectId, '$0.00')).toBe('$0.00 received with tax');
    await page.goto(invoiceUrl);
    await page.getByText(/^Sent .* balance owing/).waitFor();

    // A cheque for part of it, then the balance.
    await page.getByLabel('Cheque number').fill('000451');
    await page.getByLabel('Amount ($)').fill('7,980.01');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'The amount is more than the balance owing ($7,980.00).' })
      .waitFor();
    await page.getByLabel('Amount ($)').fill('7980.00');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await seeToast(page, 'Cheque 000451 recorded.');
    await page
      .getByRole('region', { name: 'Payments' })
      .filter({ hasText: 'Paid $7,980.00 of $7,980.00' })
      .waitFor();
    await expect(page.getByRole('button', { name: 'Record cheque' }).count()).resolves.toBe(0);
    await expect(page.getByRole('button', { name: 'Void invoice' }).count()).resolves.toBe(0);
    await page.getByText('Paid', { exact: true }).first().waitFor();

    // The project's revenue follows the cheque: what it paid before tax
    // ($7,980.00 × $7,500.00 ÷ $7,980.00), with the tax shown beside it.
    expect(await revenueCard(page, projectId, '$7,500.00')).toBe('$7,980.00 received with tax');

    // The second invoice bills the rest: 100 % less the 30 % already billed.
    await page.goto(`${testPageUrl()}#/invoices/project/${projectId}/new`);
    await expect
      .poll(() => page.getByLabel('Customer (bill to)').inputValue(), { timeout: 15_000 })
      .toBe(PATEL);
    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByRole('heading', { level: 1, name: 'Draft invoice' }).waitFor();
    await page.getByLabel('Contract line 1 percent complete to date').fill('20');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page
      .getByRole('alert')
      .filter({ hasText: 'Contract line 1: Lower than what is already billed.' })
      .waitFor();
    await billPercent(page, '100');
    const second = await page.getByRole('heading', { level: 1 }).textContent();
    // 70 % of $25,000.00 = $17,500.00; GST $875.00; PST 7 % of $3,500.00 = $245.00.
    await page.locator('.print-doc').filter({ hasText: '$18,620.00' }).first().waitFor();
    expect(Number(second!.replace(/\D/g, ''))).toBe(Number(first!.replace(/\D/g, '')) + 1);
    await page.screenshot({ path: shotPath('billing-invoice-sent') });

    const contract = (await call('rpc/billing_contract', {
      p_tenant_id: COMPANY_A,
      p_project_id: projectId,
    })) as Array<{
      billed_bp: number;
    }>;
    expect(contract.map((line) => line.billed_bp)).toEqual([10000, 10000]);
    expect(errors).toEqual([]);
  });
});
