import { readFileSync } from 'node:fs';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { openPage, seedPassword, testPageUrl } from './browser';

// Signing in a seeded person straight onto an hours page.

export async function openHoursAs(
  browser: Browser,
  email: string,
  fragment: string,
  heading: string,
): Promise<{ page: Page; context: BrowserContext; errors: string[] }> {
  const opened = await openPage(browser);
  const { page } = opened;
  await page.goto(`${testPageUrl()}${fragment}`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
  return opened;
}

/** The file the page downloads when `press` runs: its suggested name and bytes. */
export async function downloadOf(
  page: Page,
  press: () => Promise<void>,
): Promise<{ name: string; bytes: Buffer; text: string }> {
  const [download] = await Promise.all([page.waitForEvent('download'), press()]);
  const bytes = readFileSync((await download.path())!);
  return { name: download.suggestedFilename(), bytes, text: bytes.toString('utf8') };
}
