import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  INVITE_TOKEN,
  close,
  launch,
  mailedCode,
  openPage,
  passwordSession,
  productionPageUrl,
  seedPassword,
  shotPath,
  signOutEverywhere,
  testPageUrl,
} from './browser';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function signIn(page: Page, email: string, options: { stay?: boolean } = {}) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  if (options.stay) await page.getByLabel(/Stay signed in on this PC for 30 days/).check();
  await page.getByRole('button', { name: 'Sign in' }).click();
}

const companyName = (page: Page) => page.locator('.shell-company');

describe('signing in with a password (test build)', () => {
  it('opens the company of an owner, with the policy allowing every request', async () => {
    const { page, errors, context } = await openPage(browser);
    await page.goto(testPageUrl());
    await expect(page.title()).resolves.toBe('Gantrex · Admin');
    await page.getByText('GANTREX · ADMIN · TEST · FAKE DATA ONLY').waitFor();
    expect(await page.getByLabel(/Stay signed in/).count()).toBe(0);
    await page.screenshot({ path: shotPath('sign-in-test-build') });

    await signIn(page, ' Owner@Example.test ');
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows the backend refusal of a wrong password', async () => {
    const { page, context } = await openPage(browser);
    await page.goto(testPageUrl());
    await page.getByLabel('Email').fill('owner@example.test');
    await page.getByLabel('Password').fill('not-the-password');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.getByRole('alert').textContent()).resolves.toMatch(/\S/);
    expect(await page.getByLabel('Password').count()).toBe(1);
    await context.close();
  });

  it('shows a worker the no-access screen', async () => {
    const { page, context } = await openPage(browser);
    await page.goto(testPageUrl());
    await signIn(page, 'worker@example.test');
    await page
      .getByText(
        'worker@example.test is not an active owner, office or foreman member of any company.',
        { exact: false },
      )
      .waitFor();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByLabel('Password').waitFor();
    await context.close();
  });

  it('lands a member of two companies in the one whose name sorts first, and switches', async () => {
    const { page, context } = await openPage(browser);
    await page.goto(testPageUrl());
    await signIn(page, 'multi@example.test');
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');
    await page.getByLabel('Company').selectOption({ label: 'Birchwood Contracting' });
    await expect(companyName(page).textContent()).resolves.toBe('Birchwood Contracting');
    await page.getByRole('button', { name: /^Account:/ }).click();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByLabel('Password').waitFor();
    await context.close();
  });
});

describe('invite links', () => {
  it('joins company A from the seeded invite link', async () => {
    const { page, context } = await openPage(browser);
    await page.goto(`${testPageUrl()}#invite=${INVITE_TOKEN}`);
    await page.getByText('You opened an invite link.', { exact: false }).waitFor();
    await signIn(page, 'invitee@example.test');
    await page.getByRole('heading', { name: 'Join a company' }).waitFor();
    await page.getByRole('button', { name: 'Join' }).click();
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');
    expect(new URL(page.url()).hash).toBe('');
    await context.close();
  });
});

describe('the session', () => {
  it('shows the expired sentence on the next call after a refused renewal', async () => {
    const { page, context } = await openPage(browser);
    await page.clock.install();
    await page.goto(`${testPageUrl()}#invite=${'ab'.repeat(16)}`);
    await signIn(page, 'owner.b@example.test');
    await page.getByRole('heading', { name: 'Join a company' }).waitFor();

    // The same person signs out everywhere from another device; an hour later
    // the page's renewal is refused.
    await signOutEverywhere((await passwordSession('owner.b@example.test')).access_token);
    await page.clock.fastForward('01:00:00');
    const renewal = page.waitForResponse((answer) =>
      answer.url().includes('/auth/v1/token?grant_type=refresh_token'),
    );
    await page.getByRole('button', { name: 'Join' }).click();
    expect((await renewal).status()).toBe(400);
    await expect(page.getByRole('alert').textContent()).resolves.toBe(
      'Your sign-in expired. Sign in again.',
    );
    expect(await page.getByRole('heading', { name: 'Join a company' }).count()).toBe(1);
    await context.close();
  });

  it('keeps a sign-in through the desktop program and resumes it after a reload', async () => {
    const { page, context } = await openPage(browser, { desktop: true });
    await page.goto(testPageUrl());
    await signIn(page, 'office@example.test', { stay: true });
    await page.getByText('This PC stays signed in for 30 days. Sign out to forget it.').waitFor();
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');

    await page.reload();
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');
    const calls = (await page.evaluate(
      () => (window as unknown as { e2eCalls: unknown[] }).e2eCalls,
    )) as [string, Record<string, unknown>][];
    expect(calls.map(([name]) => name)).toEqual(['trusted_session_load', 'trusted_session_save']);
    expect(calls[1]![1]).toMatchObject({ email: 'office@example.test', fresh: false });

    await page.getByRole('button', { name: /^Account:/ }).click();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.reload();
    await page.getByLabel('Password').waitFor();
    await context.close();
  });
});

describe('signing in with an e-mail code (production build)', () => {
  it('signs in with the code from the local mailbox', async () => {
    const { page, errors, context } = await openPage(browser);
    await page.goto(productionPageUrl());
    await page.getByText('GANTREX · ADMIN', { exact: true }).waitFor();
    await page.screenshot({ path: shotPath('sign-in-production-build') });
    const asked = Date.now();
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByRole('button', { name: 'Email me a code' }).click();
    await page
      .getByText('We emailed a 6-digit code to office@example.test.', { exact: false })
      .waitFor();
    const code = await mailedCode('office@example.test', asked);
    await page.getByLabel('Code from the email').fill(` ${code.slice(0, 3)} ${code.slice(3)} `);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');
    expect(errors).toEqual([]);
    await context.close();
  });
});
