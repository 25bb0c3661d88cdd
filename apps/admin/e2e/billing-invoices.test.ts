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

// A contract billed in two progress invoices to 100 %, sent, printed to PDF
// and paid by two cheques, in the built app against the seeded backend; a
// colleague's save just before a send, and a void with its reason.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const PATEL = 'a5000000-0000-4000-8000-000000000004';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function request(method: string, path: string, body?: unknown) {
  const { access_token } = await passwordSession('office@example.test');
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
  expect(response.status, text).toBeLessThan(300);
  return text ? (JSON.parse(text) as unknown) : null;
}

const call = (path: string, body: unknown) => request('POST', path, body);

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
  const saved = (await call('rpc/billing_save_estimate', {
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
  })) as { updated_at: string };
  // Each action on the version the one before it answered, as the page does.
  let version = saved.updated_at;
  for (const action of ['send', 'accept']) {
    const answer = (await call('rpc/billing_estimate_action', {
      p_tenant_id: COMPANY_A,
      p_estimate_id: estimateId,
      p_action: action,
      p_expected_updated_at: version,
    })) as { updated_at: string };
    version = answer.updated_at;
  }
  return projectId;
}

const seeToast = (page: Page, text: string) =>
  page.locator('.shell-toast', { hasText: text }).first().waitFor();
const alertWith = (page: Page, text: string) =>
  page.getByRole('alert').filter({ hasText: text }).first().waitFor();

/** The project page's revenue card: its figure and the note under it. */
async function revenueCard(page: Page, projectId: string, value: string) {
  await page.goto(`${testPageUrl()}#/projects/${projectId}`);
  const card = page.locator('[data-kpi="revenue"]');
  await expect.poll(() => card.locator('.pj-kpi-value').textContent()).toBe(value);
  return card.locator('.pj-kpi-note').textContent();
}

async function startInvoice(page: Page, projectId: string) {
  await page.goto(`${testPageUrl()}#/invoices/project/${projectId}/new`);
  // The start form opens with the project chosen and its customer looked up.
  await expect
    .poll(() => page.getByLabel('Customer (bill to)').inputValue(), { timeout: 15_000 })
    .toBe(PATEL);
  await page.getByRole('button', { name: 'Start' }).click();
  await seeToast(page, 'Invoice started. Fill in the % complete or add lines.');
  await page.getByRole('heading', { level: 1, name: 'Draft invoice' }).waitFor();
}

async function billPercent(page: Page, percent: string) {
  for (const line of [1, 2]) {
    await page.getByLabel(`Contract line ${line} percent complete to date`).fill(percent);
  }
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await seeToast(page, 'Invoice saved.');
  await page.getByRole('button', { name: 'Saved' }).waitFor();
}

async function sendInvoice(page: Page) {
  await page.getByRole('button', { name: 'Send invoice' }).click();
  const dialog = page.getByRole('dialog', { name: 'Send this invoice?' });
  await dialog.filter({ hasText: 'Anita and Raj Patel' }).waitFor();
  await dialog.getByRole('button', { name: /^Send as INV-\d+$/ }).click();
  await seeToast(page, 'Print it or save it as PDF to email.');
  await page.getByText(/^Sent .* balance owing/).waitFor();
}

describe('invoices against the backend', () => {
  it('bills 30 % then 100 % of a contract, sends, prints and takes two cheques', async () => {
    const projectId = await projectWithContract();
    const { page, errors } = await openPage(browser);
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.goto(`${testPageUrl()}#/invoices`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('heading', { level: 1, name: 'Invoices' }).waitFor();
    await startInvoice(page, projectId);

    // Below what nothing has billed yet is fine; above 100 % is not.
    await page.getByLabel('Contract line 1 percent complete to date').fill('100.5');
    await page.getByText('At most 100 %.').first().waitFor();
    await billPercent(page, '30');
    await sendInvoice(page);
    const first = await page.getByRole('heading', { level: 1 }).textContent();

    // On paper: 30 % of $25,000.00 = $7,500.00; GST $375.00; PST 7 % of
    // $1,500.00 = $105.00; each line says its tax, as they differ, and the
    // Patels' 14 days fill the terms.
    const text = await printedText(page, 'billing-invoice-mixed-tax');
    for (const must of [
      first!.replace('Invoice ', '').toLowerCase(),
      'anita and raj patel',
      'framing progress 30 % complete to date gst $6,000.00',
      'windows supply progress 30 % complete to date gst + pst $1,500.00',
      'gst (5 %) $375.00',
      'pst (7 %) $105.00',
      'grand total $7,980.00',
      'payment due within 14 days of invoice date.',
    ]) {
      expect(text, must).toContain(must);
    }

    // Nothing is paid yet, so the project has no revenue.
    const invoiceUrl = page.url();
    expect(await revenueCard(page, projectId, '$0.00')).toBe('$0.00 received with tax');
    await page.goto(invoiceUrl);
    await page.getByText(/^Sent .* balance owing/).waitFor();

    // Two cheques: cents after a comma are refused, one cent over the balance too.
    await page.getByLabel('Cheque number').fill('000451');
    await page.getByLabel('Amount ($)').fill('4 000,00');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await alertWith(page, 'Use a point for cents, e.g. 1850.00.');
    await page.getByLabel('Amount ($)').fill('4000.00');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await seeToast(page, 'Cheque 000451 recorded.');
    await expect.poll(() => page.getByLabel('Amount ($)').inputValue()).toBe('3980.00');
    await page.getByLabel('Cheque number').fill('000452');
    await page.getByLabel('Amount ($)').fill('3,980.01');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await alertWith(page, 'The amount is more than the balance owing ($3,980.00).');
    await page.getByLabel('Amount ($)').fill('3980.00');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await seeToast(page, 'Cheque 000452 recorded.');
    await page
      .getByRole('region', { name: 'Payments' })
      .filter({ hasText: 'Paid $7,980.00 of $7,980.00' })
      .waitFor();
    await expect(page.getByRole('button', { name: 'Record cheque' }).count()).resolves.toBe(0);
    await expect(page.getByRole('button', { name: 'Void invoice' }).count()).resolves.toBe(0);
    await page.getByText('Paid', { exact: true }).first().waitFor();

    // The project's revenue follows the cheques: what they paid before tax
    // ($7,980.00 × $7,500.00 ÷ $7,980.00), with the tax shown beside it.
    expect(await revenueCard(page, projectId, '$7,500.00')).toBe('$7,980.00 received with tax');

    // The second invoice bills the rest: 100 % less the 30 % already billed.
    await startInvoice(page, projectId);
    await page.getByLabel('Contract line 1 percent complete to date').fill('20');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await alertWith(page, 'Contract line 1: Lower than what is already billed.');
    await billPercent(page, '100');

    // A colleague saves the draft meanwhile: the send is refused as a
    // conflict, in the dialog, and nothing goes out unseen.
    const draftId = page.url().split('/').pop()!;
    const [stored] = (await request(
      'GET',
      `invoices?select=updated_at,project_id,customer_id&id=eq.${draftId}`,
    )) as Array<{ updated_at: string }>;
    const lines = (await request(
      'GET',
      `invoice_lines?select=contract_line_id,progress_to_date_bp&invoice_id=eq.${draftId}&order=position`,
    )) as unknown[];
    await call('rpc/billing_save_invoice', {
      p_tenant_id: COMPANY_A,
      p_invoice: {
        id: draftId,
        project_id: projectId,
        customer_id: PATEL,
        customer_ref: 'PO 7781',
        terms_days: 14,
        notes: null,
        lines,
        expected_updated_at: stored!.updated_at,
      },
    });
    await page.getByRole('button', { name: 'Send invoice' }).click();
    const dialog = page.getByRole('dialog', { name: 'Send this invoice?' });
    await dialog.getByRole('button', { name: /^Send as / }).click();
    await dialog
      .getByRole('alert')
      .filter({ hasText: 'This record changed since you opened it.' })
      .waitFor();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    // Opened again, the page shows what the colleague saved, and sends it.
    const draftUrl = page.url();
    await page.goto(`${testPageUrl()}#/invoices`);
    await page.goto(draftUrl);
    await expect
      .poll(() => page.getByLabel('Customer PO / reference').inputValue())
      .toBe('PO 7781');
    await sendInvoice(page);
    const second = await page.getByRole('heading', { level: 1 }).textContent();
    // 70 % of $25,000.00 = $17,500.00; GST $875.00; PST 7 % of $3,500.00 = $245.00.
    await page.locator('.print-doc').filter({ hasText: '$18,620.00' }).first().waitFor();
    expect(Number(second!.replace(/\D/g, ''))).toBe(Number(first!.replace(/\D/g, '')) + 1);
    await page.screenshot({ path: shotPath('billing-invoice-sent') });

    const contract = (await call('rpc/billing_contract', {
      p_tenant_id: COMPANY_A,
      p_project_id: projectId,
    })) as Array<{ billed_bp: number }>;
    expect(contract.map((line) => line.billed_bp)).toEqual([10000, 10000]);

    // Voided with a reason long enough, it keeps its number and owes nothing.
    await page.getByRole('button', { name: 'Void invoice' }).click();
    const voiding = page.getByRole('dialog', { name: /^Void invoice INV-\d+\?$/ });
    await voiding.getByText('Say why, in 3 to 500 characters.').waitFor();
    await voiding.getByLabel('Reason').fill('no');
    await expect(voiding.getByRole('button', { name: 'Void invoice' }).isDisabled()).resolves.toBe(
      true,
    );
    await voiding.getByLabel('Reason').fill('Billed before the site inspection');
    await voiding.getByRole('button', { name: 'Void invoice' }).click();
    await seeToast(page, 'voided. It keeps its number');
    await page.getByText(/· nothing owing\.$/).waitFor();
    await expect(page.getByText(/balance owing/).count()).resolves.toBe(0);
    // The one failure the browser logs is the refused send (a conflict is HTTP 500, as hosted).
    expect(errors).toEqual([
      'Failed to load resource: the server responded with a status of 500 (Internal Server Error)',
    ]);
  });
});
