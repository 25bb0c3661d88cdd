import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, shotPath, testPageUrl } from './browser';
import { call, COMPANY_A, companyDaysAgo, projectWithContract } from './billingApi';
import { printedText } from './documentsPdf';

// A BC job that keeps the 10 % holdback: turned on on the project, a 30 %
// invoice typed as one percent for every line, sent and printed as a
// progress billing table read back from the PDF; then, completed 60 days
// ago, its holdback released in one click and paid by cheque.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

const seeToast = (page: Page, text: string) =>
  page.locator('.shell-toast', { hasText: text }).first().waitFor();

async function invoicesTab(page: Page, projectId: string) {
  await page.goto(`${testPageUrl()}#/projects/${projectId}`);
  await page.getByRole('tab', { name: 'Invoices' }).click();
  const panel = page.getByRole('region', { name: 'Holdback' });
  await panel.getByRole('table', { name: 'Holdback ledger' }).waitFor();
  return panel;
}

const contractNote = (page: Page) =>
  page.locator('[data-kpi="contract"] .pj-kpi-note').textContent();

describe('holdback against the backend', () => {
  it('keeps 10 % on a progress invoice, prints it as progress billing and releases it when due', async () => {
    // $20,000.00 of framing (GST) and $5,000.00 of windows (GST + PST).
    const projectId = await projectWithContract('Holdback test cabin', [
      { description: 'Framing', unit_price_cents: 2_000_000, tax_code: 'gst' },
      { description: 'Windows supply', unit_price_cents: 500_000, tax_code: 'gst_pst' },
    ]);
    const { page, errors } = await openPage(browser);
    await page.setViewportSize({ width: 1366, height: 900 });
    await page.goto(`${testPageUrl()}#/projects/${projectId}`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();

    let panel = await invoicesTab(page, projectId);
    await panel.getByText('This project keeps no holdback').waitFor();
    await panel.getByLabel('Keep a holdback on progress invoices (Builders Lien Act)').check();
    await panel.getByRole('button', { name: 'Save holdback' }).click();
    await seeToast(page, 'Holdback saved.');
    await panel.getByText('This project keeps a 10 % holdback on every progress invoice').waitFor();
    await expect.poll(() => contractNote(page)).toContain('10 % holdback on each invoice');

    await page.goto(`${testPageUrl()}#/invoices/project/${projectId}/new`);
    // The demo's Queensborough job finished over 55 days ago: its holdback is due.
    await page
      .getByRole('status')
      .filter({ hasText: 'Holdbacks due for release' })
      .getByRole('link', { name: 'Queensborough Fourplex' })
      .waitFor();
    await page.getByRole('button', { name: 'Start' }).click();
    await seeToast(page, 'Invoice started.');
    await page.getByRole('heading', { level: 1, name: 'Draft invoice' }).waitFor();
    // A 30 % invoice is one entry, each line still its own box.
    await page.getByLabel('Every line, % complete to date').fill('30');
    await page.getByRole('button', { name: 'Bill all lines to 30 %' }).click();
    for (const line of [1, 2]) {
      await expect
        .poll(() => page.getByLabel(`Contract line ${line} percent complete to date`).inputValue())
        .toBe('30');
    }
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await seeToast(page, 'Invoice saved.');
    await page.getByRole('button', { name: 'Saved' }).waitFor();

    // $7,500.00 of work, $750.00 kept; GST on $6,750.00 is $337.50 and PST
    // on the windows' $1,350.00 is $94.50: $7,182.00 due.
    await page.getByRole('button', { name: 'Send invoice' }).click();
    const sending = page.getByRole('dialog', { name: 'Send this invoice?' });
    await sending.getByText('Total about $7,182.00.').waitFor();
    await sending.getByRole('button', { name: /^Send as INV-\d+$/ }).click();
    await seeToast(page, 'Print it or save it as PDF to email.');
    await page.getByText(/^Sent .* balance owing \$7,182\.00\.$/).waitFor();
    const number = (await page.getByRole('heading', { level: 1 }).textContent())!.replace(
      'Invoice ',
      '',
    );

    const text = await printedText(page, 'billing-holdback-progress');
    for (const must of [
      number.toLowerCase(),
      'progress billing',
      // pdftotext reads each row's figures before the note under its description.
      'framing $20,000.00 $0.00 $6,000.00 $6,000.00 $14,000.00 $600.00 30 % complete to date',
      'windows supply $5,000.00 $0.00 $1,500.00 $1,500.00 $3,500.00 $150.00 30 % complete to date',
      'totals $25,000.00 $0.00 $7,500.00 $7,500.00 $17,500.00 $750.00',
      'this invoice $7,500.00',
      'less holdback (10 %) -$750.00',
      'amount before tax $6,750.00',
      'gst (5 %) $337.50',
      'pst (7 %) $94.50',
      'amount due $7,182.00',
      'holdback kept under the builders lien act: $750.00 on this invoice, $750.00 held to date on this contract.',
    ]) {
      expect(text, must).toContain(must);
    }

    // The project's Contract card says what is held and when it is due.
    panel = await invoicesTab(page, projectId);
    await expect
      .poll(() => contractNote(page))
      .toContain(
        '$7,500.00 invoiced · $17,500.00 left to bill · $750.00 holdback held, due 55 days after completion',
      );
    await panel.getByRole('row', { name: new RegExp(`^${number} .* \\$750\\.00 —$`) }).waitFor();

    // Completed 60 days ago: the lien deadline has passed and the release is due.
    await panel.getByLabel('Completion date').fill(companyDaysAgo(60));
    await panel.getByRole('button', { name: 'Save holdback' }).click();
    await seeToast(page, 'Holdback saved.');
    await panel.getByText(/^Lien-filing deadline .* \(45 days after completion\)/).waitFor();
    await panel.getByRole('button', { name: 'Make the holdback release invoice' }).click();
    const releasing = page.getByRole('dialog', { name: 'Release the holdback?' });
    await releasing.getByText('A new invoice bills the $750.00 still held').waitFor();
    await releasing.getByRole('button', { name: /^Send as INV-\d+$/ }).click();
    await seeToast(page, 'Holdback release invoice');
    await expect.poll(() => contractNote(page)).toContain('$750.00 holdback released');
    await page.locator('.shell-toast').getByRole('button', { name: 'Open it' }).click();

    // The held $750.00 with its GST ($37.50) and the windows' PST ($10.50).
    await page
      .getByText('Releases the holdback kept on this project’s progress invoices')
      .waitFor();
    const release = page.getByRole('article', { name: 'Invoice document' });
    await release.filter({ hasText: 'Holdback Released' }).waitFor();
    await release.filter({ hasText: '$798.00' }).waitFor();
    await page.screenshot({ path: shotPath('billing-holdback-release') });

    // A cheque against the release works as against any invoice.
    await expect.poll(() => page.getByLabel('Amount ($)').inputValue()).toBe('798.00');
    await page.getByLabel('Cheque number').fill('000812');
    await page.getByRole('button', { name: 'Record cheque' }).click();
    await seeToast(page, 'Cheque 000812 recorded.');
    await page
      .getByRole('region', { name: 'Payments' })
      .filter({ hasText: 'Paid $798.00 of $798.00' })
      .waitFor();
    expect(errors).toEqual([]);
  });
  it('reads well in every style and mode: the holdback panel, its release and a draft keeping one', async () => {
    const { page, context } = await openPage(browser);
    await page.setViewportSize({ width: 1366, height: 900 });
    // The demo's Queensborough job: completed, its holdback due for release.
    await page.goto(`${testPageUrl()}#/projects/a3000000-0000-4000-8000-000000000008`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('tab', { name: 'Invoices' }).click();
    await page.getByRole('button', { name: 'Make the holdback release invoice' }).waitFor();

    // The dashboard calls for it, and its card leads to the Invoices list's reminder.
    await page.goto(`${testPageUrl()}#/home`);
    const dueCard = page
      .locator('.dash-card')
      .filter({ has: page.getByText('Holdbacks due for release', { exact: true }) });
    await expect
      .poll(async () => Number(await dueCard.locator('.dash-card-value').textContent()))
      .toBeGreaterThanOrEqual(1);
    await dueCard.click();
    await page
      .getByRole('status')
      .filter({ hasText: 'Holdbacks due for release' })
      .getByRole('link', { name: 'Queensborough Fourplex' })
      .click();
    await page.getByRole('tab', { name: 'Invoices' }).click();
    await page.getByRole('button', { name: 'Make the holdback release invoice' }).waitFor();
    const found: Record<string, string[]> = {};
    const everyLook = async (where: string, roots: string[]) => {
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
          const problems: string[] = [];
          for (const root of roots) {
            problems.push(
              ...(await lowContrast(page, root)),
              ...(await browserLooking(page, root)),
            );
          }
          if (problems.length > 0) found[`${where}, ${style} ${mode}`] = problems;
        }
      }
    };
    // The Contract card and the Invoices tab, where the holdback shows.
    await everyLook('holdback panel', ['.pj-kpis', '.pj-tab-body']);
    await page.getByRole('button', { name: 'Make the holdback release invoice' }).click();
    await page.getByRole('dialog', { name: 'Release the holdback?' }).waitFor();
    await everyLook('release dialog', ['.bill-dialog']);
    await page.keyboard.press('Escape');

    // A draft on a job that keeps one: the percent for every line, the
    // holdback column and the sums less the holdback.
    const projectId = await projectWithContract('Holdback colours shed', [
      { description: 'Shed framing', unit_price_cents: 1_200_000, tax_code: 'gst' },
    ]);
    await call('rpc/billing_project_holdback_save', {
      p_tenant_id: COMPANY_A,
      p_project_id: projectId,
      p_holdback: { holdback_on: true },
    });
    await page.goto(`${testPageUrl()}#/invoices/project/${projectId}/new`);
    await page.getByRole('button', { name: 'Start' }).click();
    await page.getByRole('heading', { level: 1, name: 'Draft invoice' }).waitFor();
    await page.getByLabel('Every line, % complete to date').fill('40');
    await page.getByRole('button', { name: 'Bill all lines to 40 %' }).click();
    await page
      .getByText(/^Less holdback/)
      .first()
      .waitFor();
    await everyLook('draft invoice', ['.bill-page']);
    expect(found).toEqual({});
    await context.close();
  }, 120_000);
});
