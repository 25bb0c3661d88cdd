import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, setting, shotPath, testPageUrl } from './browser';
import { SmtpRelay } from './smtpRelay';

// A company's own office backend, new and empty, with a production build of
// the page: the first start makes the company and its owner, the owner signs
// in with a code that came through the company's SMTP relay, invites a
// person through it, and that person joins by code. Then, on the demo's
// test build, an invited address without a password sets one and joins.

let browser: Browser;
let relay: SmtpRelay;

beforeAll(async () => {
  relay = new SmtpRelay(setting('GX_E2E_OFFICE_SMTP_USER'), setting('GX_E2E_OFFICE_SMTP_PASSWORD'));
  await relay.listen(Number(setting('GX_E2E_OFFICE_SMTP_PORT')));
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
  await relay?.close();
});

const officePage = () => setting('GX_E2E_OFFICE_PAGE');

/** Asks for a code on the sign-in screen and types the one the relay received. */
async function signInByRelayedCode(page: Page, email: string): Promise<string> {
  const before = relay.messages.length;
  await page.getByRole('button', { name: 'Email me a code' }).click();
  await page.getByText(`We emailed a 6-digit code to ${email}.`, { exact: false }).waitFor();
  const message = await relay.next(email, before);
  const code = /code is (\d{6})\b/.exec(message.text)?.[1];
  expect(code).toBeDefined();
  await page.getByLabel('Code from the email').fill(code!);
  await page.getByRole('button', { name: 'Sign in' }).click();
  return message.text;
}

describe('a new office backend', () => {
  it(
    'makes its company and owner once, signs in by relayed code and invites a person who joins',
    {
      timeout: 120_000,
    },
    async () => {
      const owner = await openPage(browser);
      await owner.page.goto(officePage());
      await owner.page.getByRole('heading', { name: 'Set up your company' }).waitFor();
      // The first-run screen meets the contrast rule in every style and mode.
      const problems: string[] = [];
      for (const style of ['terracotta', 'editorial', 'concrete']) {
        for (const mode of ['light', 'dark']) {
          await owner.page.evaluate(
            ([s, m]) => {
              document.documentElement.setAttribute('data-style', s!);
              document.documentElement.setAttribute('data-theme', m!);
            },
            [style, mode],
          );
          await settled(owner.page);
          for (const problem of [
            ...(await lowContrast(owner.page, '.auth-page')),
            ...(await browserLooking(owner.page, '.auth-page')),
          ])
            problems.push(`${style} ${mode}: ${problem}`);
        }
      }
      expect(problems).toEqual([]);
      await owner.page.screenshot({ path: shotPath('office-first-start') });
      await owner.page.getByLabel('Company name').fill('Kettle Point Renovations');
      await owner.page.getByLabel('Your name').fill('Maya Okafor');
      await owner.page.getByLabel('Your email').fill(' Maya@KettlePoint.test ');
      await owner.page.getByRole('button', { name: 'Create the company' }).click();

      // The sign-in follows with the owner's address in place (the first-start
      // form's "Your email" stays on screen until the company is made).
      await expect
        .poll(() => owner.page.getByLabel('Email', { exact: true }).inputValue())
        .toBe('maya@kettlepoint.test');
      const codeMail = await signInByRelayedCode(owner.page, 'maya@kettlepoint.test');
      await expect(owner.page.locator('.shell-company').textContent()).resolves.toBe(
        'Kettle Point Renovations',
      );
      // The code e-mail holds the code and its purpose, no link and nothing else.
      const codeBody = codeMail.slice(codeMail.indexOf('\r\n\r\n') + 4);
      expect(codeBody).not.toMatch(/https?:|www\./i);
      expect(codeBody.trim().split(/\r\n/).filter(Boolean)).toHaveLength(2);
      expect(relay.messages.at(-1)!.user).toBe(setting('GX_E2E_OFFICE_SMTP_USER'));

      // The first start was once: a second window finds the sign-in.
      const again = await openPage(browser);
      await again.page.goto(officePage());
      await again.page.getByRole('button', { name: 'Email me a code' }).waitFor();
      await expect(
        again.page.getByRole('heading', { name: 'Set up your company' }).count(),
      ).resolves.toBe(0);
      await again.context.close();

      await owner.page.evaluate(() => {
        window.location.hash = '#/people';
      });
      await owner.page.getByRole('heading', { level: 1, name: 'People & invites' }).waitFor();
      const form = owner.page.locator('.ppl-invite');
      await form.getByLabel('Name').fill('Theo Brandt');
      await form.getByLabel('Email').fill('theo@kettlepoint.test');
      await form.getByLabel('Role').selectOption({ label: 'Office' });
      const before = relay.messages.length;
      await form.getByRole('button', { name: 'Send invite' }).click();
      await owner.page
        .getByText('Invite for Theo Brandt (theo@kettlepoint.test) is ready. Email sent.')
        .waitFor();
      const invite = await relay.next('theo@kettlepoint.test', before);
      const link = /(\S+\/#invite=[0-9a-f]{32})\b/.exec(invite.text)?.[1];
      expect(link?.startsWith(officePage())).toBe(true);
      expect(owner.errors).toEqual([]);
      await owner.context.close();

      const theo = await openPage(browser);
      await theo.page.goto(link!);
      await theo.page.getByText('You opened an invite link.', { exact: false }).waitFor();
      await theo.page.getByLabel('Email').fill('theo@kettlepoint.test');
      await signInByRelayedCode(theo.page, 'theo@kettlepoint.test');
      await theo.page.getByRole('heading', { name: 'Join a company' }).waitFor();
      await theo.page.getByRole('button', { name: 'Join' }).click();
      await expect(theo.page.locator('.shell-company').textContent()).resolves.toBe(
        'Kettle Point Renovations',
      );
      await theo.page.screenshot({ path: shotPath('office-invitee-joined') });
      expect(theo.errors).toEqual([]);
      await theo.context.close();

      // With a relay set, nothing stays behind in the local mailbox.
      const mailbox = join(setting('GX_E2E_OFFICE_SERVER_DIR'), 'mailbox');
      expect(readdirSync(mailbox)).toEqual([]);
    },
  );
});

/** The invite token of the newest invitation the demo backend put in its mailbox for `email`. */
async function mailboxInvite(email: string, after: number): Promise<string> {
  const mailbox = join(setting('GX_TEST_SERVER_DIR'), 'mailbox');
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    for (const name of readdirSync(mailbox)) {
      const path = join(mailbox, name);
      if (statSync(path).mtimeMs < after - 1000) continue;
      const text = readFileSync(path, 'utf8');
      const token = /#invite=([0-9a-f]{32})\b/.exec(text)?.[1];
      if (token && text.toLowerCase().includes(email)) return token;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`No invitation for ${email} in ${mailbox}`);
}

describe('an invitation on the test build', () => {
  it('lets the invited address set its first password and join', async () => {
    const email = `ravi.${Date.now()}@example.test`;
    const owner = await openPage(browser);
    await owner.page.goto(`${testPageUrl()}#/people`);
    await owner.page.getByLabel('Email').fill('owner@example.test');
    await owner.page.getByLabel('Password').fill(seedPassword());
    await owner.page.getByRole('button', { name: 'Sign in' }).click();
    await owner.page.getByRole('heading', { level: 1, name: 'People & invites' }).waitFor();
    const form = owner.page.locator('.ppl-invite');
    await form.getByLabel('Name').fill('Ravi Sandhu');
    await form.getByLabel('Email').fill(email);
    await form.getByLabel('Role').selectOption({ label: 'Office' });
    const sentAt = Date.now();
    await form.getByRole('button', { name: 'Send invite' }).click();
    await owner.page
      .getByText(`Invite for Ravi Sandhu (${email}) is ready.`, { exact: false })
      .waitFor();
    await owner.context.close();
    const token = await mailboxInvite(email, sentAt);

    const ravi = await openPage(browser);
    await ravi.page.goto(`${testPageUrl()}#invite=${token}`);
    // Without a password the invitee is refused, as before...
    await ravi.page.getByLabel('Email').fill(email);
    await ravi.page.getByLabel('Password').fill('first-password-1');
    await ravi.page.getByRole('button', { name: 'Sign in' }).click();
    await ravi.page.getByText('Invalid login credentials', { exact: false }).waitFor();
    // ...until the invite link sets the first one.
    await ravi.page
      .getByRole('button', { name: 'No password yet? Set one for this invite' })
      .click();
    await ravi.page.getByLabel('Email').fill(email);
    await ravi.page.getByLabel('New password').fill('first-password-1');
    await ravi.page.getByRole('button', { name: 'Set password and sign in' }).click();
    await ravi.page.getByRole('heading', { name: 'Join a company' }).waitFor();
    await ravi.page.getByRole('button', { name: 'Join' }).click();
    await expect(ravi.page.locator('.shell-company').textContent()).resolves.toBe(
      'Alder Ridge Builders',
    );
    expect(ravi.errors.filter((e) => !e.includes('400'))).toEqual([]);
    await ravi.context.close();
  });
});
