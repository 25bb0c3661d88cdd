import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { chromium } from 'playwright-core';

// Everything the browser tests need from tools/gx/suites/50-browser.sh.
export function setting(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests with ./gx test browser`);
  return value;
}

export const testPageUrl = () => setting('GX_E2E_TEST_PAGE');
export const productionPageUrl = () => setting('GX_E2E_PRODUCTION_PAGE');
export const backendUrl = () => setting('GX_TEST_BACKEND_URL');
export const publishableKey = () => setting('GX_TEST_PUBLISHABLE_KEY');
export const seedPassword = () => process.env.GX_SEED_PASSWORD || 'gantrex-dev';
export const INVITE_TOKEN = '5eed00000000000000000000000000a1';

/** The production build's backend name, resolved by the browser to the local server. */
export const PRODUCTION_BACKEND_HOST = 'gx-backend.test';

let profile = '';

export async function launch(): Promise<Browser> {
  profile = mkdtempSync(join(tmpdir(), 'gx-chromium-'));
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--host-resolver-rules=MAP ${PRODUCTION_BACKEND_HOST} 127.0.0.1`,
    ],
  });
}

export async function close(browser: Browser | undefined): Promise<void> {
  await browser?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
}

/** A fresh browser window; with `desktop`, a stand-in for the desktop program's commands. */
export async function openPage(
  browser: Browser,
  options: { desktop?: boolean } = {},
): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  if (options.desktop) {
    // Keeps the "kept sign-in" in local storage of the test origin, so a
    // reload finds it as the desktop program would.
    await context.addInitScript(() => {
      const key = 'e2e.kept';
      const calls: unknown[] = [];
      (window as unknown as { e2eCalls: unknown[] }).e2eCalls = calls;
      (window as unknown as { gxDesktop: unknown }).gxDesktop = {
        invoke: async (name: string, args: Record<string, unknown>) => {
          calls.push([name, args]);
          if (name === 'trusted_session_load')
            return JSON.parse(localStorage.getItem(key) ?? 'null');
          if (name === 'trusted_session_save') {
            localStorage.setItem(
              key,
              JSON.stringify({ email: args.email, refreshToken: args.refreshToken }),
            );
            return null;
          }
          if (name === 'trusted_session_clear') {
            localStorage.removeItem(key);
            return null;
          }
          throw 'Unknown command.';
        },
      };
    });
  }
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  return { context, page, errors };
}

export function shotPath(name: string): string {
  const dir = process.env.GX_E2E_SHOTS || join(process.cwd(), 'test-results');
  mkdirSync(dir, { recursive: true });
  return join(dir, `${name}.png`);
}

/** The newest sign-in code the local backend mailed to `email`. */
export async function mailedCode(email: string, after: number): Promise<string> {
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
      const code = /code is (\d{6,10})\b/.exec(text)?.[1];
      if (code) return code;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`No sign-in code for ${email} in ${mailbox}`);
}

/** Signs in outside the page, as a second device of the same person would. */
export async function passwordSession(email: string): Promise<{ access_token: string }> {
  const response = await fetch(`${backendUrl()}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: publishableKey(), 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: seedPassword() }),
  });
  if (!response.ok) throw new Error(`sign-in for ${email} failed: ${response.status}`);
  return (await response.json()) as { access_token: string };
}

/** Ends every session of the person, so that no refresh token of theirs works any more. */
export async function signOutEverywhere(accessToken: string): Promise<void> {
  const response = await fetch(`${backendUrl()}/auth/v1/logout?scope=global`, {
    method: 'POST',
    headers: { apikey: publishableKey(), Authorization: `Bearer ${accessToken}` },
  });
  if (!response.ok) throw new Error(`global sign-out failed: ${response.status}`);
}
