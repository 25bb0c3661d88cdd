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

// The Documents panel on the company page: the owner restyles the invoice
// template and its wording, the sample follows, and the save is a new version.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function invoiceDefault(): Promise<Record<string, unknown>> {
  const { access_token } = await passwordSession('owner@example.test');
  const headers = { apikey: publishableKey(), Authorization: `Bearer ${access_token}` };
  const defaults = (await (
    await fetch(
      `${backendUrl()}/rest/v1/document_defaults?select=version_id&tenant_id=eq.${COMPANY_A}&family=eq.invoice`,
      { headers },
    )
  ).json()) as { version_id: string }[];
  const versions = (await (
    await fetch(
      `${backendUrl()}/rest/v1/document_template_versions?select=config&id=eq.${defaults[0]!.version_id}`,
      { headers },
    )
  ).json()) as { config: Record<string, unknown> }[];
  return versions[0]!.config;
}

const toast = (page: Page) => page.locator('.shell-toast');

describe('document templates against the backend', () => {
  it('changes the invoice accent and wording with the preview following, and saves a version', async () => {
    const { page, context, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/company`);
    await page.getByLabel('Email').fill('owner@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    const panel = page.getByRole('region', { name: 'Documents' });
    await panel.getByRole('button', { name: 'Invoice', exact: true }).click();
    const preview = panel.getByRole('article', { name: 'Invoice document' });
    await preview.waitFor();
    const before = await invoiceDefault();

    await panel.getByLabel('Document accent').fill('#e0a273');
    await panel
      .getByText(
        'Choose a darker accent so white text is readable. Preview shows the exact colour.',
      )
      .waitFor();
    await expect(panel.getByRole('button', { name: 'Save changes' }).isDisabled()).resolves.toBe(
      true,
    );

    await panel.getByRole('button', { name: 'Ink' }).click();
    await panel
      .getByLabel('Terms (one item per line)')
      .fill('Payment due within [days] days of invoice date.\nFake term for the sample.');
    await panel.getByLabel('Closing (optional)').fill('Thanks from the fake crew.');
    await expect(preview.getAttribute('style')).resolves.toContain('--ref-accent: #241f1a');
    await preview.getByText('Payment due within 30 days of invoice date.').waitFor();
    await preview.getByText('Fake term for the sample.').waitFor();
    await preview.getByText('Thanks from the fake crew.').waitFor();
    await page.screenshot({ path: shotPath('documents-panel') });

    await panel.getByRole('button', { name: 'Save changes' }).click();
    await toast(page)
      .getByText(
        'Document defaults saved. Existing drafts and issued documents keep their appearance.',
      )
      .waitFor();
    await panel.getByRole('button', { name: 'Saved' }).waitFor();
    const saved = await invoiceDefault();
    expect(saved).toMatchObject({
      accent: '#241f1a',
      content: {
        terms: ['Payment due within [days] days of invoice date.', 'Fake term for the sample.'],
        closing: 'Thanks from the fake crew.',
      },
    });

    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await toast(page).getByText('Undone.').waitFor();
    expect(await invoiceDefault()).toMatchObject({
      accent: before.accent,
      content: before.content,
    });
    expect(errors).toEqual([]);
    await context.close();
  });
});
