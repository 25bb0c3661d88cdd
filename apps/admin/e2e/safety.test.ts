import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  backendUrl,
  close,
  launch,
  openPage,
  passwordSession,
  productionPageUrl,
  publishableKey,
  seedPassword,
  shotPath,
  testPageUrl,
} from './browser';

// Forms sent the way a crew's phone sends them (tools/gx/field.sh), seen by
// the office on the field pages of the built app, against the seeded backend.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const WES_MEMBER = 'a2000000-0000-4000-8000-000000000004';
const WES_PROJECTS = [
  'a3000000-0000-4000-8000-000000000001',
  'a3000000-0000-4000-8000-000000000002',
];
const FORM_ID = /Sent form ([0-9a-f-]{36})/;

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

/** Runs the field command against the test backend and answers what it printed. */
async function sendForm(task: string): Promise<{ output: string; formId: string }> {
  const script = join(process.cwd(), '..', '..', 'tools', 'gx', 'field.sh');
  const { stdout } = await promisify(execFile)('bash', [script, '--late', '1', '--task', task], {
    env: {
      ...process.env,
      GX_BACKEND_URL: backendUrl(),
      GX_PUBLISHABLE_KEY: publishableKey(),
      GX_SEED_PASSWORD: seedPassword(),
    },
    timeout: 60_000,
  });
  const formId = FORM_ID.exec(stdout)?.[1];
  if (!formId) throw new Error(`the field command sent no form:\n${stdout}`);
  return { output: stdout, formId };
}

/** A database function called as a seeded person, outside the page. */
async function rpc(email: string, name: string, body: object): Promise<void> {
  const { access_token } = await passwordSession(email);
  const response = await fetch(`${backendUrl()}/rest/v1/rpc/${name}`, {
    method: 'POST',
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${name} failed: ${response.status} ${await response.text()}`);
}

const TEAM_TEXT = 'For the phone tests (S5';

/** Whether any script the built page can load, at once or lazily, holds the text. */
async function bundleHas(base: string, text: string): Promise<boolean> {
  const index = await (await fetch(base)).text();
  const waiting = [...index.matchAll(/src="\.?\/?(assets\/[^"]+\.js)"/g)].map((m) => m[1]!);
  const seen = new Set<string>();
  let found = false;
  for (let next = waiting.pop(); next !== undefined; next = waiting.pop()) {
    if (seen.has(next)) continue;
    seen.add(next);
    const code = await (await fetch(new URL(next, base))).text();
    if (code.includes(text)) found = true;
    for (const match of code.matchAll(/[\w.-]+-[\w-]{8}\.js/g)) waiting.push(`assets/${match[0]}`);
  }
  if (seen.size < 2) throw new Error(`found only ${seen.size} script(s) under ${base}`);
  return found;
}

async function openAsOffice(hash: string): Promise<{ page: Page; errors: string[] }> {
  const { page, errors } = await openPage(browser);
  await page.goto(`${testPageUrl()}#/${hash}`);
  await page.getByLabel('Email').fill('office@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('navigation', { name: 'Main menu' }).waitFor();
  return { page, errors };
}

describe('field safety against the backend', () => {
  it('shows a form sent from the phone within one refresh', async () => {
    const { page, errors } = await openAsOffice('forms');
    await page.getByRole('heading', { level: 1, name: 'Forms received' }).waitFor();
    await page.getByText(/^Updated \d/).waitFor();

    const { output, formId } = await sendForm('Sheathing the roof (browser test)');
    expect(output).toContain('Uploaded the late photo');
    // No button pressed: the 10-second refresh brings it in.
    const row = page.getByRole('row').filter({ hasText: formId });
    await row.waitFor({ timeout: 12_000 });
    const text = await row.textContent();
    expect(text).toContain('Sheathing the roof (browser test)');
    expect(text).toContain('Wes Worker');
    expect(text).toMatch(/\d of 3 checked/);
    await page.screenshot({ path: shotPath('safety-forms-received') });
    expect(errors).toEqual([]);
  });

  it('holds a form from someone whose access ended, and the office accepts it once', async () => {
    await rpc('owner@example.test', 'admin_set_membership', {
      p_tenant_id: COMPANY_A,
      p_member_id: WES_MEMBER,
      p_role: null,
      p_status: 'removed',
    });
    let held: { output: string; formId: string };
    try {
      held = await sendForm('Stripping forms (held)');
    } finally {
      await rpc('owner@example.test', 'admin_set_membership', {
        p_tenant_id: COMPANY_A,
        p_member_id: WES_MEMBER,
        p_role: null,
        p_status: 'active',
      });
      for (const project of WES_PROJECTS) {
        await rpc('owner@example.test', 'admin_assign', {
          p_tenant_id: COMPANY_A,
          p_member_id: WES_MEMBER,
          p_project_id: project,
          p_assigned: true,
        });
      }
    }
    expect(held.output).toContain('held for the office');

    const { page, errors } = await openAsOffice('review');
    await page.getByRole('heading', { level: 1, name: 'Office review (quarantine)' }).waitFor();
    const card = page.getByRole('article').filter({ hasText: held.formId });
    await card.waitFor();
    expect(await card.textContent()).toContain('(access given back)');
    expect(await card.textContent()).toContain(
      "The author's access to the company had ended when the form arrived.",
    );
    await card.getByPlaceholder('Note (optional, fake text only)').fill('  Checked with Wes.  ');
    await card.getByRole('button', { name: 'Accept as evidence' }).click();
    // A decision is final, so the page asks first.
    const question = page.getByRole('dialog', { name: 'Accept this form as evidence?' });
    await question.getByRole('button', { name: 'Accept as evidence' }).click();
    await page.getByText(`✓ Form ${held.formId.slice(0, 8)}… accepted`).waitFor();
    await card.getByText(/^Oscar Office, /).waitFor();
    expect(await card.getByRole('button').count()).toBe(0);
    await page.screenshot({ path: shotPath('safety-review-accepted') });

    // The accepted form is now a record the office sees with the others.
    await page.goto(`${testPageUrl()}#/forms`);
    await page.getByRole('row').filter({ hasText: held.formId }).waitFor();
    expect(errors).toEqual([]);
  });

  it('leaves the team helper out of a production build', async () => {
    expect(await bundleHas(testPageUrl(), TEAM_TEXT)).toBe(true);
    expect(await bundleHas(productionPageUrl(), TEAM_TEXT)).toBe(false);
  });
});
