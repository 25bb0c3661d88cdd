import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  backendUrl,
  close,
  launch,
  mailedCode,
  openPage,
  passwordSession,
  productionPageUrl,
  publishableKey,
  seedPassword,
  setting,
  shotPath,
  testPageUrl,
} from './browser';

// An invitation from the People page to a working member: the owner invites,
// the e-mail's link is opened, the new person signs in with a code, joins,
// and finds themself on the crew page with the invited project.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

/** The invite link and token of the newest invitation mailed to `email`. */
async function mailedInvite(
  email: string,
  after: number,
): Promise<{ link: string; token: string }> {
  const mailbox = join(setting('GX_TEST_SERVER_DIR'), 'mailbox');
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    const letters = readdirSync(mailbox)
      .map((name) => join(mailbox, name))
      .filter((path) => statSync(path).isFile() && statSync(path).mtimeMs >= after - 1000)
      .sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs);
    for (const letter of letters) {
      const text = readFileSync(letter, 'utf8');
      if (!text.toLowerCase().includes(email)) continue;
      const found = /(\S+\/#invite=([0-9a-f]{32}))\b/.exec(text);
      if (found) return { link: found[1]!, token: found[2]! };
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`No invitation for ${email} in ${mailbox}`);
}

describe('inviting a person', () => {
  it('takes an invitee from the People page to the crew page of the company', async () => {
    const email = `nora.${Date.now()}@example.test`;

    // The owner invites Nora as office staff on Harbourview Duplex, from the
    // page as the desktop program holds it: its own address is no link for Nora.
    const owner = await openPage(browser, { desktop: true });
    await owner.page.goto(`${testPageUrl()}#/people`);
    await owner.page.getByLabel('Email').fill('owner@example.test');
    await owner.page.getByLabel('Password').fill(seedPassword());
    await owner.page.getByRole('button', { name: 'Sign in' }).click();
    await owner.page.getByRole('heading', { level: 1, name: 'People & invites' }).waitFor();
    const form = owner.page.locator('.ppl-invite');
    await form.getByLabel('Name').fill('Nora Newhire');
    await form.getByLabel('Email').fill(` ${email.toUpperCase()} `);
    await form.getByLabel('Role').selectOption({ label: 'Office' });
    await form.getByLabel('Harbourview Duplex').check();
    const sentAt = Date.now();
    await form.getByRole('button', { name: 'Send invite' }).click();
    await owner.page
      .getByText(`Invite for Nora Newhire (${email}) is ready. Email sent.`)
      .waitFor();
    const shownLink = await owner.page.locator('.ppl-link').textContent();
    const row = owner.page.getByRole('row').filter({ hasText: email });
    await expect(row.textContent()).resolves.toMatch(
      /Office.*Harbourview Duplex.*open.*expires in 7 days/,
    );
    await owner.page.screenshot({ path: shotPath('people-invite-sent') });
    expect(owner.errors).toEqual([]);
    await owner.context.close();

    // The link in the e-mail is the very one the page showed once, not one
    // made of the page's own address.
    const { link, token } = await mailedInvite(email, sentAt);
    expect(shownLink).toBe(link);
    expect(link.startsWith(new URL(testPageUrl()).origin)).toBe(false);

    // Nora opens it and signs in with a code: her account was made with the invite.
    const nora = await openPage(browser);
    await nora.page.goto(`${productionPageUrl()}#invite=${token}`);
    await nora.page.getByText('You opened an invite link.', { exact: false }).waitFor();
    const asked = Date.now();
    await nora.page.getByLabel('Email').fill(email);
    await nora.page.getByRole('button', { name: 'Email me a code' }).click();
    const code = await mailedCode(email, asked);
    await nora.page.getByLabel('Code from the email').fill(code);
    await nora.page.getByRole('button', { name: 'Sign in' }).click();
    await nora.page.getByRole('heading', { name: 'Join a company' }).waitFor();
    await nora.page.getByRole('button', { name: 'Join' }).click();
    await expect(nora.page.locator('.shell-company').textContent()).resolves.toBe(
      'Alder Ridge Builders',
    );

    await nora.page.evaluate(() => {
      window.location.hash = '#/crew';
    });
    await nora.page.getByRole('heading', { level: 1, name: 'Crew' }).waitFor();
    await nora.page.getByLabel('Search crew').fill('Nora');
    const own = nora.page.getByRole('row').filter({ hasText: 'Nora Newhire (you)' });
    await own.waitFor();
    await expect(own.getByRole('link', { name: 'Harbourview Duplex' }).count()).resolves.toBe(1);
    await expect(own.textContent()).resolves.toContain('Office');
    await nora.page.screenshot({ path: shotPath('people-invitee-on-crew') });
    expect(nora.errors).toEqual([]);
    await nora.context.close();
  });
});

/** Company A's stored logo text, read as its owner. */
async function storedLogo(): Promise<string | null> {
  const { access_token } = await passwordSession('owner@example.test');
  const response = await fetch(
    `${backendUrl()}/rest/v1/tenant_branding?select=logo_png&tenant_id=eq.a1000000-0000-4000-8000-000000000000`,
    { headers: { apikey: publishableKey(), Authorization: `Bearer ${access_token}` } },
  );
  const rows = (await response.json()) as { logo_png: string | null }[];
  return rows[0]?.logo_png ?? null;
}

describe('the company logo', () => {
  it('is cleared of its white, cut to its content, stored, removed and brought back', async () => {
    const { page, context, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/company`);
    await page.getByLabel('Email').fill('owner@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('heading', { level: 1, name: 'Company' }).waitFor();

    // A dark 200 × 100 block on a white 600 × 200 picture, drawn by the browser.
    const png = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 600;
      canvas.height = 200;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, 600, 200);
      context.fillStyle = '#102030';
      context.fillRect(100, 50, 200, 100);
      return canvas.toDataURL('image/png').split(',')[1]!;
    });
    await page.locator('input[type=file]').setInputFiles({
      name: 'logo.png',
      mimeType: 'image/png',
      buffer: Buffer.from(png, 'base64'),
    });
    await page.getByText('Logo saved.').waitFor();
    await expect(page.locator('.topbar-logo').getAttribute('src')).resolves.toMatch(
      /^data:image\/png;base64,iVBORw0KGgo/,
    );

    const stored = Buffer.from((await storedLogo())!, 'base64');
    // The PNG header's width and height: the block and 2 px around it.
    expect([stored.readUInt32BE(16), stored.readUInt32BE(20)]).toEqual([204, 104]);
    await page.screenshot({ path: shotPath('company-logo') });

    await page.getByRole('button', { name: 'Remove logo' }).click();
    await page.getByText('Logo removed.').waitFor();
    expect(await page.locator('.topbar-logo').count()).toBe(0);
    await page.getByRole('button', { name: 'Undo' }).click();
    await page.locator('.topbar-logo').waitFor();
    expect(Buffer.from((await storedLogo())!, 'base64').equals(stored)).toBe(true);

    await page.getByRole('button', { name: 'Remove logo' }).click();
    await page.getByText('Logo removed.').waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});
