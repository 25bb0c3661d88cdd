import { createHash, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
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

// The safety library and onboarding of the demo company, on the built page
// against the seeded backend: a procedure written and versioned, a new
// orientation that asks its old signers to sign again, and a library carried
// to another company through its file.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const COMPANY_B = 'b1000000-0000-4000-8000-000000000000';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function signIn(page: Page, email: string, fragment: string, heading: string) {
  await page.goto(`${testPageUrl()}${fragment}`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
}

interface Document {
  id: string;
  template_key: string;
  title: string;
  version: number;
  body: unknown;
  is_current: boolean;
}

/** A company's library as a seeded person reads it over REST, by key and version. */
async function library(email: string, company: string): Promise<Document[]> {
  const { access_token } = await passwordSession(email);
  const response = await fetch(
    `${backendUrl()}/rest/v1/library_templates?select=id,template_key,title,version,body,is_current&tenant_id=eq.${company}&order=template_key.asc,version.asc`,
    { headers: { apikey: publishableKey(), Authorization: `Bearer ${access_token}` } },
  );
  if (!response.ok) throw new Error(`library read failed: ${response.status}`);
  return (await response.json()) as Document[];
}

/** Signs a library document as a seeded person's phone does. */
async function signOnPhone(email: string, name: string, templateId: string): Promise<void> {
  const { access_token } = await passwordSession(email);
  const opId = randomUUID();
  const now = new Date().toISOString();
  const response = await fetch(`${backendUrl()}/rest/v1/rpc/field_sign_document`, {
    method: 'POST',
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify({
      p_tenant_id: COMPANY_A,
      p_op_id: opId,
      p_template_id: templateId,
      p_payload: { read_seconds: 310, signature: { name, kind: 'typed' } },
      p_submission_hash: createHash('sha256').update(opId).digest('hex'),
      p_created_at_device: now,
      p_sent_at_device: now,
    }),
  });
  if (!response.ok) throw new Error(`signing failed: ${response.status} ${await response.text()}`);
}

const personRow = (page: Page, name: string) =>
  page.getByRole('table', { name: 'Onboarding' }).getByRole('row').filter({ hasText: name });

/** Opens a page of the signed-in app by its address, as the menu's link would. */
async function goTo(page: Page, fragment: string, heading: string) {
  await page.evaluate((hash) => {
    window.location.hash = hash;
  }, fragment);
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
}

async function openOnboarding(page: Page) {
  await goTo(page, '#/onboarding', 'Onboarding');
  await personRow(page, 'Owen Tremblay').waitFor();
}

describe('the safety library in the browser', () => {
  it('publishes a procedure for framers and edits it into version 2', async () => {
    const { page, context, errors } = await openPage(browser);
    await signIn(page, 'office@example.test', '#/library', 'Library');
    await page.getByRole('tab', { name: 'Safe work procedures (SWP)' }).click();
    await page.getByRole('button', { name: 'New SWP' }).click();
    await page.getByRole('heading', { name: 'New: Safe work procedures (SWP)' }).waitFor();
    await page.getByLabel('Title', { exact: true }).fill('Setting roof trusses');
    await page.getByLabel('Every worker must sign it').uncheck();
    await page.getByLabel('Trades (if not every worker)').fill('Framer');
    const first = page.getByRole('group', { name: 'Section 1' });
    await first.getByLabel('Section 1 title').fill('Before the crane arrives');
    await first.getByLabel('List').fill('Tag lines on every truss\n\nBracing on site and cut');
    await page.getByRole('button', { name: 'Publish new version' }).click();
    await page
      .getByText('Published "Setting roof trusses" version 1. Phones get it at their next sync.')
      .waitFor();

    const swps = page.getByRole('table', { name: 'Safe work procedures (SWP)' });
    const row = swps.getByRole('row').filter({ hasText: 'Setting roof trusses' });
    await expect.poll(() => row.textContent()).toContain('Trades: Framer');
    await expect.poll(() => row.getByRole('cell').nth(1).textContent()).toBe('v1');

    await row.getByRole('button', { name: 'Edit Setting roof trusses' }).click();
    await page.getByRole('heading', { name: 'Edit: Safe work procedures (SWP)' }).waitFor();
    await expect(page.getByLabel('Trades (if not every worker)').inputValue()).resolves.toBe(
      'Framer',
    );
    await page.getByRole('button', { name: '+ Add section' }).click();
    const second = page.getByRole('group', { name: 'Section 2' });
    await second.getByLabel('Section 2 title').fill('Landing trusses');
    await second.getByLabel('Text').fill('Nobody stands under a load.');
    await page.getByRole('button', { name: 'Publish new version' }).click();
    await page
      .getByText('Published "Setting roof trusses" version 2. Phones get it at their next sync.')
      .waitFor();
    // The message comes with the save; the list is read again after it.
    await expect.poll(() => row.getByRole('cell').nth(1).textContent()).toBe('v21 older kept');
    await page.screenshot({ path: shotPath('library-swp'), fullPage: true });

    // Version 1 is kept as it was published; only version 2 is current.
    const versions = (await library('office@example.test', COMPANY_A)).filter(
      (document) => document.template_key === 'swp.setting-roof-trusses',
    );
    expect(
      versions.map(({ version, is_current, body }) => ({ version, is_current, body })),
    ).toEqual([
      {
        version: 1,
        is_current: false,
        body: {
          sections: [
            {
              title: 'Before the crane arrives',
              items: ['Tag lines on every truss', 'Bracing on site and cut'],
            },
          ],
          required: false,
          trades: ['Framer'],
        },
      },
      {
        version: 2,
        is_current: true,
        body: {
          sections: [
            {
              title: 'Before the crane arrives',
              items: ['Tag lines on every truss', 'Bracing on site and cut'],
            },
            { title: 'Landing trusses', text: 'Nobody stands under a load.' },
          ],
          required: false,
          trades: ['Framer'],
        },
      },
    ]);

    // The framers have it to sign; a carpenter does not.
    await openOnboarding(page);
    await expect(personRow(page, 'Raj Sandhu').textContent()).resolves.toContain(
      'To sign Setting roof trusses',
    );
    await expect(personRow(page, 'Ava Thompson').textContent()).resolves.not.toContain(
      'Setting roof trusses',
    );
    expect(errors).toEqual([]);
    await context.close();
  });

  it('asks the signers of the old orientation to sign the new one, without locking their phones', async () => {
    const { page, context, errors } = await openPage(browser);
    await signIn(page, 'office@example.test', '#/onboarding', 'Onboarding');
    await personRow(page, 'Owen Tremblay').waitFor();
    const locked = '1 person has a locked phone until they sign the orientation.';
    await page.getByText(locked).waitFor();
    const rows = page.getByRole('table', { name: 'Onboarding' }).getByRole('row');
    await expect(rows.nth(1).textContent()).resolves.toContain(
      'Owen TremblayCrew (worker) · LabourerTo signNot signed',
    );
    await expect(personRow(page, 'Raj Sandhu').textContent()).resolves.toMatch(
      /SignedSigned v3 on /,
    );
    const current = (await library('office@example.test', COMPANY_A)).filter(
      (document) => document.template_key === 'orientation',
    ).length;

    await goTo(page, '#/library', 'Library');
    await page.getByRole('table', { name: 'Orientation' }).getByRole('row').nth(1).waitFor();
    await expect(page.getByRole('button', { name: 'New orientation' }).count()).resolves.toBe(0);
    await page.getByRole('button', { name: 'Edit Alder Ridge Builders crew orientation' }).click();
    await page.getByRole('heading', { name: 'Edit: Orientation' }).waitFor();
    await page.getByRole('button', { name: '+ Add section' }).click();
    const added = page.getByRole('group', { name: /^Section \d+$/ }).last();
    await added.getByLabel(/^Section \d+ title$/).fill('Hearing protection');
    await added.getByLabel('List').fill('Plugs or muffs near saws and compressors');
    await page.getByRole('button', { name: 'Publish new version' }).click();
    const next = current + 1;
    await page
      .getByText(
        `Published "Alder Ridge Builders crew orientation" version ${next}. Phones get it at their next sync.`,
      )
      .waitFor();

    await openOnboarding(page);
    await expect(personRow(page, 'Raj Sandhu').textContent()).resolves.toMatch(
      new RegExp(
        `New versionSigned v${next - 1} on [A-Z][a-z]{2} \\d{1,2}(, \\d{4})? — v${next} to sign`,
      ),
    );
    await expect(personRow(page, 'Jin Park').textContent()).resolves.toContain(
      `— v${next} to sign`,
    );
    // A newer version locks nobody: still only the worker who never signed.
    await page.getByText(locked).waitFor();
    await page.screenshot({ path: shotPath('library-onboarding'), fullPage: true });

    // The new labourer signs it on his phone, and his phone unlocks.
    const orientation = (await library('office@example.test', COMPANY_A)).find(
      (document) => document.template_key === 'orientation' && document.is_current,
    )!;
    await signOnPhone('owen.tremblay@example.test', 'Owen Tremblay', orientation.id);
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.getByText('✓ Every foreman and worker signed the orientation.').waitFor();
    await expect(personRow(page, 'Owen Tremblay').textContent()).resolves.toContain(
      `SignedSigned v${next} on `,
    );
    expect(errors).toEqual([]);
    await context.close();
  });

  it('exports the library to a file and imports it into Birchwood', async () => {
    const { page, context, errors } = await openPage(browser);
    await signIn(page, 'multi@example.test', '#/library', 'Library');
    await page.getByRole('table', { name: 'Orientation' }).getByRole('row').nth(1).waitFor();
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export to file' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toMatch(
      /^Safety library - Alder Ridge Builders - \d{4}-\d{2}-\d{2}\.json$/,
    );
    const saved = await file.path();
    await page.getByText('The library file is in your Downloads folder.').waitFor();
    const exported = JSON.parse(readFileSync(saved, 'utf8')) as { templates: unknown[] };

    const current = (documents: Document[]) =>
      documents
        .filter((document) => document.is_current)
        .map(({ template_key, title, body }) => ({ template_key, title, body }));
    const fromA = current(await library('multi@example.test', COMPANY_A));
    expect(exported.templates).toHaveLength(fromA.length);

    await page
      .getByRole('combobox', { name: 'Switch company' })
      .selectOption({ label: 'Birchwood Contracting' });
    await expect
      .poll(() => page.locator('.shell-company').textContent())
      .toBe('Birchwood Contracting');
    await goTo(page, '#/library', 'Library');
    await page
      .getByText('No orientation yet. Press New orientation and write your company orientation.')
      .waitFor();
    await page.getByLabel('Library export file').setInputFiles(saved);
    await page.getByRole('heading', { name: 'Import documents' }).waitFor();
    await expect(page.getByText('Not imported:').count()).resolves.toBe(0);
    await page
      .getByLabel('I read every document: no names, phone numbers or addresses of people.')
      .check();
    await page.getByRole('button', { name: `Publish ${fromA.length} documents` }).click();
    await page.getByText(`Published ${fromA.length} documents from the file.`).waitFor();
    await page
      .getByRole('table', { name: 'Orientation' })
      .getByText('Alder Ridge Builders crew orientation')
      .waitFor();

    const byKey = (a: { template_key: string }, b: { template_key: string }) =>
      a.template_key.localeCompare(b.template_key);
    const intoB = current(await library('multi@example.test', COMPANY_B));
    expect(intoB.sort(byKey)).toEqual(fromA.sort(byKey));
    expect(errors).toEqual([]);
    await context.close();
  });

  it('reads well in every style and mode', async () => {
    const { page, context } = await openPage(browser);
    await signIn(page, 'office@example.test', '#/library', 'Library');
    await page.getByRole('tab', { name: 'Safe work procedures (SWP)' }).click();
    await page.getByRole('table').getByRole('row').nth(1).waitFor();
    expect(await eachLook(page, '.lib-page', 'library-list')).toEqual({});
    await openOnboarding(page);
    expect(await eachLook(page, '.lib-page', 'library-onboarding')).toEqual({});
    await context.close();
  }, 120_000);
});

const looks = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

/** What each style and mode shows wrong: low contrast, or a control the browser drew. */
async function eachLook(page: Page, root: string, name: string) {
  const found: Record<string, string[]> = {};
  for (const [style, mode] of looks) {
    await page.evaluate(
      ([chosenStyle, chosenMode]) => {
        document.documentElement.setAttribute('data-style', chosenStyle as string);
        document.documentElement.setAttribute('data-theme', chosenMode as string);
      },
      [style, mode],
    );
    await settled(page);
    const problems = [...(await lowContrast(page, root)), ...(await browserLooking(page, root))];
    if (problems.length > 0) found[`${style} ${mode}`] = problems;
    await page.screenshot({ path: shotPath(`${name}-${style}-${mode}`) });
  }
  return found;
}
