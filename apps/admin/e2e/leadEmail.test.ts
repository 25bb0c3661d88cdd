import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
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
  setting,
  shotPath,
  testPageUrl,
} from './browser';

// E-mailing a lead on the demo company: the consent first, then an e-mail
// from a template that the server's sender writes to the mailbox (no relay
// here), then its unsubscribe link opened twice without signing in.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function rest(path: string, init: RequestInit = {}): Promise<Record<string, unknown>[]> {
  const { access_token } = await passwordSession('office@example.test');
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    ...init,
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${access_token}`,
      'Content-Type': 'application/json',
      Prefer: 'return=representation',
    },
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as Record<string, unknown>[];
}

const looks = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

/** What reads badly inside `selector` in any style and mode; empty when nothing does. */
async function lookProblems(page: Page, selector: string): Promise<Record<string, string[]>> {
  const found: Record<string, string[]> = {};
  await page.mouse.move(0, 0);
  for (const [style, mode] of looks) {
    await page.evaluate(
      ([chosenStyle, chosenMode]) => {
        document.documentElement.setAttribute('data-style', chosenStyle as string);
        document.documentElement.setAttribute('data-theme', chosenMode as string);
      },
      [style, mode],
    );
    await settled(page);
    const problems = [
      ...(await lowContrast(page, selector)),
      ...(await browserLooking(page, selector)),
    ];
    if (problems.length > 0) found[`${style} ${mode}`] = problems;
  }
  return found;
}

const toast = (page: Page) => page.locator('.shell-toast');

describe('e-mailing a lead under the anti-spam rules', () => {
  const leadId = randomUUID();
  const address = `dana.${leadId.slice(0, 8)}@example.test`;
  let mailFile = '';

  it('records a consent, queues an e-mail from a template and lists its status', async () => {
    await rest('leads', {
      method: 'POST',
      body: JSON.stringify({
        id: leadId,
        tenant_id: COMPANY_A,
        name: 'Laneway house at 4417 Fraser Street',
        status: 'new',
        contact_name: 'Dana Whitford',
        contact_email: address,
      }),
    });
    const { page, context, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/leads/${leadId}`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();

    const panel = page.getByRole('region', { name: 'Contact' });
    await panel
      .getByText(
        `Before emailing ${address}, record how you may email it (Canada’s anti-spam law).`,
      )
      .waitFor();
    expect(await panel.getByRole('button', { name: 'Email', exact: true }).isDisabled()).toBe(true);

    await panel.getByRole('button', { name: 'Record how you may email' }).click();
    const consent = panel.getByRole('form', { name: 'Record how you may email' });
    await consent.getByLabel('They said yes').check();
    await consent.getByRole('button', { name: 'Record' }).click();
    await toast(page).getByText('Recorded how you may email this address.').waitFor();
    await panel.getByText(`You may email ${address} (They said yes).`).waitFor();

    await panel.getByRole('button', { name: 'Email', exact: true }).click();
    const form = panel.getByRole('form', { name: 'Email' });
    await form.getByLabel('Template').selectOption({ label: 'Introduction to a builder' });
    expect(await form.getByLabel('Subject').inputValue()).toBe('Framing crew for {address}');
    await form.getByRole('button', { name: 'Send email' }).click();
    await toast(page)
      .getByText('Email queued. It leaves within a minute; the timeline shows it.')
      .waitFor();

    const list = panel.getByRole('list', { name: 'Emails to this lead' });
    const row = list.getByRole('listitem').first();
    await row.getByText('Framing crew for').waitFor();
    expect(await row.innerText()).toMatch(/^(Sending…|Test mode — not emailed)/);

    // The sender takes it within its pause; without a relay it is kept in the mailbox.
    await expect
      .poll(
        async () =>
          (await rest(`lead_emails?select=provider_id&lead_id=eq.${leadId}`))[0]?.provider_id,
        { timeout: 20_000 },
      )
      .toMatch(/^dry-run:/);
    mailFile = (
      (await rest(`lead_emails?select=provider_id&lead_id=eq.${leadId}`))[0]!.provider_id as string
    ).slice('dry-run:'.length);
    // Away to the list and back: the panel reads the e-mails afresh.
    await page.evaluate(() => (location.hash = '#/leads'));
    await page.getByRole('heading', { level: 1, name: 'Leads' }).waitFor();
    await page.evaluate((id) => (location.hash = `#/leads/${id}`), leadId);
    await row.getByText('Test mode — not emailed').waitFor();
    expect(await lookProblems(page, '.crm-lead-page')).toEqual({});
    await page.screenshot({ path: shotPath('lead-email-sent'), fullPage: true });
    expect(errors).toEqual([]);
    await context.close();
  });

  it('unsubscribes from the link without signing in, and says done the second time', async () => {
    expect(mailFile).not.toBe('');
    const mail = readFileSync(join(setting('GX_TEST_SERVER_DIR'), 'mailbox', mailFile), 'utf8');
    const token = /^List-Unsubscribe: <[^>]*\?t=([^>]+)>\r$/m.exec(mail)?.[1];
    expect(token).toBeTruthy();

    const first = await openPage(browser);
    await first.page.goto(`${testPageUrl()}#unsubscribe=${token}`);
    await first.page
      .getByText(`Stop all emails from Alder Ridge Builders to ${address}?`)
      .waitFor();
    expect(await lookProblems(first.page, '.auth-page')).toEqual({});
    await first.page.getByRole('button', { name: 'Unsubscribe' }).click();
    await first.page
      .getByText(`Done. Alder Ridge Builders will not email ${address} again.`)
      .waitFor();
    expect(first.errors).toEqual([]);
    await first.context.close();

    const again = await openPage(browser);
    await again.page.goto(`${testPageUrl()}#unsubscribe=${token}`);
    await again.page
      .getByText(`Done. Alder Ridge Builders will not email ${address} again.`)
      .waitFor();
    expect(await again.page.getByRole('button', { name: 'Unsubscribe' }).count()).toBe(0);
    await again.page.screenshot({ path: shotPath('lead-email-unsubscribed') });
    expect(again.errors).toEqual([]);
    await again.context.close();

    const suppressed = await rest(
      `contact_suppressions?select=reason&tenant_id=eq.${COMPANY_A}&value_normalized=eq.${encodeURIComponent(address)}`,
    );
    expect(suppressed).toEqual([{ reason: 'unsubscribed' }]);
  });
});
