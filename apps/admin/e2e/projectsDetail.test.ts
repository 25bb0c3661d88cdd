import { execFileSync } from 'node:child_process';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readSummary, summaryCards } from '../src/projects/projectSummary';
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

// The project page of a demo project in the built app, as the owner, against
// the seeded backend: its figures, its crew, its milestones and its report.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const HARBOURVIEW = 'a3000000-0000-4000-8000-000000000001';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function call(email: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const { access_token } = await passwordSession(email);
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    method,
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return text ? (JSON.parse(text) as unknown) : null;
}

const crewOnProject = async () =>
  (
    (await call(
      'owner@example.test',
      'GET',
      `project_assignments?select=member_id&project_id=eq.${HARBOURVIEW}`,
    )) as unknown[]
  ).length;

const toast = (page: Page) => page.locator('.shell-toast');

async function openProject(): Promise<{ page: Page; errors: string[]; done: () => Promise<void> }> {
  const { page, context, errors } = await openPage(browser);
  await page.goto(`${testPageUrl()}#/projects/${HARBOURVIEW}`);
  await page.getByLabel('Email').fill('owner@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: 'Harbourview Duplex' }).waitFor();
  return { page, errors, done: () => context.close() };
}

describe('the project page against the backend', () => {
  it('shows the summary the backend computes in its cards', async () => {
    const answer = await call('owner@example.test', 'POST', 'rpc/project_summary', {
      p_tenant_id: COMPANY_A,
      p_project_id: HARBOURVIEW,
    });
    const expected = summaryCards(readSummary(answer, ''));
    expect(expected.map((card) => card.key)).toEqual([
      'hours',
      'labour',
      'expenses',
      'contract',
      'revenue',
      'profit',
    ]);

    const { page, errors, done } = await openProject();
    const cards = page.locator('.pj-detail > .pj-kpis .pj-kpi');
    await cards.first().waitFor();
    const shown = await cards.evaluateAll((nodes) =>
      nodes.map((node) => [
        node.querySelector('.pj-kpi-label')?.textContent,
        node.querySelector('.pj-kpi-value')?.textContent,
        node.querySelector('.pj-kpi-note')?.textContent,
        node.className,
      ]),
    );
    expect(shown).toEqual(
      expected.map((card) => [card.label, card.value, card.note, `pj-kpi pj-kpi-${card.tone}`]),
    );
    await expect(
      page.getByRole('tablist', { name: 'Project sections' }).getByRole('tab').allTextContents(),
    ).resolves.toEqual(expect.arrayContaining(['Hours', 'Milestones', 'Invoices']));
    await page.screenshot({ path: shotPath('project-page') });
    expect(errors).toEqual([]);
    await done();
  });

  it('puts a person on and takes one off, each with Undo', async () => {
    const before = await crewOnProject();
    const { page, done } = await openProject();
    await page.getByRole('tab', { name: `Crew (${before})` }).click();

    await page
      .getByLabel('Person to put on this project')
      .selectOption({ label: 'Kate Morrison (foreman)' });
    await page.getByRole('button', { name: 'Put on project' }).click();
    await toast(page).getByText('Kate Morrison put on Harbourview Duplex.').waitFor();
    await page.getByRole('tab', { name: `Crew (${before + 1})` }).waitFor();
    expect(await crewOnProject()).toBe(before + 1);
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await page.getByRole('tab', { name: `Crew (${before})` }).waitFor();
    expect(await crewOnProject()).toBe(before);

    const liam = page.getByRole('row').filter({ hasText: 'Liam Nguyen' });
    await liam.getByRole('button', { name: 'Take off project' }).click();
    await toast(page)
      .getByText(
        'Liam Nguyen taken off Harbourview Duplex. Their phone drops this project at its next sync.',
      )
      .waitFor();
    await page.getByRole('tab', { name: `Crew (${before - 1})` }).waitFor();
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await page.getByRole('tab', { name: `Crew (${before})` }).waitFor();
    await liam.waitFor();
    expect(await crewOnProject()).toBe(before);
    await done();
  });

  it('adds milestones and moves one up', async () => {
    const { page, done } = await openProject();
    await page.getByRole('tab', { name: 'Milestones' }).click();
    for (const name of ['Punch list', 'Handover']) {
      await page.getByRole('button', { name: 'Add milestone' }).click();
      await page.getByLabel('Name', { exact: true }).fill(`  ${name} `);
      await page.getByRole('button', { name: 'Save milestone' }).click();
      await toast(page).getByText(`Milestone "${name}" added.`).waitFor();
      await page.getByRole('button', { name: `Move ${name} up` }).waitFor();
    }
    await page.getByRole('button', { name: 'Add milestone' }).click();
    await page.getByLabel('Name', { exact: true }).fill('punch  LIST');
    await page.getByRole('button', { name: 'Save milestone' }).click();
    await page.getByText('This project already has "punch LIST".').waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();

    await page.getByRole('button', { name: 'Move Handover up' }).click();
    const stored = async () =>
      (
        (await call(
          'owner@example.test',
          'GET',
          `project_milestones?select=name&project_id=eq.${HARBOURVIEW}&order=sort.asc`,
        )) as Array<{ name: string }>
      )
        .map((m) => m.name)
        .slice(-2);
    await expect.poll(stored).toEqual(['Handover', 'Punch list']);
    const rows = page.getByRole('table', { name: 'Milestones' }).locator('tbody tr td:first-child');
    await expect
      .poll(async () => (await rows.allTextContents()).filter((t) => /Handover|Punch list/.test(t)))
      .toEqual([expect.stringContaining('Handover'), expect.stringContaining('Punch list')]);
    await done();
  });

  it('prints the report, with cost and profit hidden on request', async () => {
    const { page, errors, done } = await openProject();
    await page.getByRole('button', { name: 'Report (PDF)' }).click();
    const report = page.getByRole('article', { name: 'Project report document' });
    await expect.poll(() => report.getAttribute('data-print-ready')).toBe('true');
    await report.getByText('Labour cost').first().waitFor();

    await page.getByLabel('Hide cost and profit (for the customer or GC)').check();
    await expect.poll(() => report.getByText('Profit so far').count()).toBe(0);
    await report.getByText('Revenue (paid, before tax)').first().waitFor();

    // The browser's print dialog would stop the test: count the presses instead.
    await page.evaluate(() => {
      (window as unknown as { printed: number }).printed = 0;
      window.print = () => {
        (window as unknown as { printed: number }).printed += 1;
      };
    });
    await page.getByRole('button', { name: 'Print / Save as PDF' }).click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { printed: number }).printed))
      .toBe(1);

    const path = shotPath('project-report').replace(/\.png$/, '.pdf');
    await page.emulateMedia({ media: 'print' });
    await page.pdf({ path, preferCSSPageSize: true, printBackground: true });
    const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' })
      .replace(/\s+/g, ' ')
      .toLowerCase();
    expect(text).toContain('harbourview duplex');
    expect(text).toContain('hours by worker');
    expect(text).toContain('revenue (paid, before tax)');
    expect(text).not.toContain('profit so far');
    // The bar with the buttons never prints.
    expect(text).not.toContain('close report');
    expect(errors).toEqual([]);
    await done();
  });
});
