import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, shotPath, testPageUrl } from './browser';

const HARBOURVIEW = 'a3000000-0000-4000-8000-000000000001';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function signIn(page: Page, email: string, fragment = '') {
  await page.goto(`${testPageUrl()}${fragment}`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('navigation', { name: 'Main menu' }).waitFor();
}

const heading = (page: Page) => page.getByRole('heading', { level: 1 });
const companyName = (page: Page) => page.locator('.shell-company');

describe('the app shell in the browser', () => {
  it('gives a foreman only the weekly hours, without search', async () => {
    const { page, errors, context } = await openPage(browser);
    await signIn(page, 'foreman@example.test', '#/estimates');
    await expect(heading(page).textContent()).resolves.toBe('Weekly hours');
    const menu = page.getByRole('navigation', { name: 'Main menu' });
    await expect(menu.getByRole('link').allTextContents()).resolves.toEqual(['Weekly hours']);
    expect(await menu.getByRole('button').count()).toBe(0);
    expect(await page.getByRole('button', { name: /^Search/ }).count()).toBe(0);
    await page.keyboard.press('Control+K');
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('opens quick search with Ctrl+K and finds a seeded project', async () => {
    const { page, errors, context } = await openPage(browser);
    const missing: string[] = [];
    page.on('response', (response) => {
      // The tables quick search reads; the dashboard behind it also calls functions.
      const path = new URL(response.url()).pathname;
      if (response.status() === 404 && !path.startsWith('/rest/v1/rpc/')) missing.push(path);
    });
    await signIn(page, 'owner@example.test');
    await expect(heading(page).textContent()).resolves.toBe('Dashboard');
    await page.keyboard.press('Control+K');
    const search = page.getByRole('dialog', { name: 'Search' });
    await search.waitFor();
    // The box takes the focus just after the dialog opens; typing sooner goes elsewhere.
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.classList.contains('qs-input')))
      .toBe(true);
    await page.keyboard.type('harbour');
    const result = search.getByRole('button', { name: /Harbourview Duplex/ });
    await result.waitFor();
    await expect(result.textContent()).resolves.toBe('Harbourview DuplexProject');
    await page.screenshot({ path: shotPath('shell-quick-search') });
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { level: 1, name: 'Harbourview Duplex' }).waitFor();
    expect(new URL(page.url()).hash).toBe(`#/projects/${HARBOURVIEW}`);
    expect(await search.count()).toBe(0);
    const projects = page.getByRole('link', { name: 'Projects', exact: true });
    await expect(projects.getAttribute('aria-current')).resolves.toBe('page');
    // Every table quick search reads exists now, leads and invoices too.
    expect(errors.filter((error) => !error.startsWith('Failed to load resource'))).toEqual([]);
    expect([...new Set(missing)].sort()).toEqual([]);
    await context.close();
  });

  it('asks before switching company with unsaved changes', async () => {
    const { page, context } = await openPage(browser);
    await signIn(page, 'multi@example.test');
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');
    // What a form holding the unsaved-changes guard puts on the document.
    await page.evaluate(() => {
      document.documentElement.dataset.unsaved = 'true';
    });
    const questions: string[] = [];
    let accept = false;
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      void (accept ? dialog.accept() : dialog.dismiss());
    });

    const switcher = page.getByRole('combobox', { name: 'Switch company' });
    await switcher.selectOption({ label: 'Birchwood Contracting' });
    await expect.poll(() => questions).toEqual(['Switch company without saving your changes?']);
    await expect(switcher.inputValue()).resolves.toBe('a1000000-0000-4000-8000-000000000000');
    await expect(companyName(page).textContent()).resolves.toBe('Alder Ridge Builders');

    accept = true;
    await switcher.selectOption({ label: 'Birchwood Contracting' });
    await expect.poll(() => companyName(page).textContent()).toBe('Birchwood Contracting');
    await page.evaluate(() => {
      delete document.documentElement.dataset.unsaved;
    });

    // Birchwood has Leads off: the menu marks it and its pages give way to the notice.
    await page
      .getByRole('navigation', { name: 'Main menu' })
      .getByRole('button', { name: /^Leads/ })
      .click();
    await page.getByRole('link', { name: 'Pipeline' }).click();
    await page.getByText('CRM is off for this company.').waitFor();
    await expect(page.getByRole('button', { name: /^Leads/ }).textContent()).resolves.toBe(
      'LeadsOff',
    );
    await context.close();
  });

  it('shows the shell in every style and mode, kept across a reload', async () => {
    const { page, errors, context } = await openPage(browser);
    await page.setViewportSize({ width: 1280, height: 800 });
    await signIn(page, 'office@example.test', '#/projects');
    await page.getByRole('heading', { name: 'Projects' }).waitFor();

    // The background of each style in each mode, as the style defines it.
    const backgrounds: Record<string, Record<string, string>> = {
      Terracotta: { Light: 'rgb(246, 243, 239)', Dark: 'rgb(14, 15, 17)' },
      'Warm editorial': { Light: 'rgb(245, 241, 233)', Dark: 'rgb(8, 10, 8)' },
      Concrete: { Light: 'rgb(239, 238, 236)', Dark: 'rgb(22, 22, 21)' },
    };
    const account = page.getByRole('button', { name: /^Account: office@example\.test/ });
    for (const [style, modes] of Object.entries(backgrounds)) {
      for (const [mode, background] of Object.entries(modes)) {
        const name = `shell-${style.split(' ').pop()!.toLowerCase()}-${mode.toLowerCase()}`;
        await account.click();
        const menu = page.getByRole('group', { name: 'Account' });
        await menu.getByRole('button', { name: style }).click();
        await menu.getByRole('button', { name: mode }).click();
        await expect(
          menu.getByRole('button', { name: style }).getAttribute('aria-pressed'),
        ).resolves.toBe('true');
        await page.screenshot({ path: shotPath(`${name}-menu`) });
        await page.keyboard.press('Escape');
        await expect
          .poll(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor))
          .toBe(background);
        await page.screenshot({ path: shotPath(name) });
      }
    }

    // A browser keeps no sign-in, so the sign-in screen shows the kept choice.
    await page.reload();
    await page.getByLabel('Email').waitFor();
    await expect(
      page.evaluate(() => [
        document.documentElement.dataset.style,
        document.documentElement.dataset.theme,
        getComputedStyle(document.body).backgroundColor,
      ]),
    ).resolves.toEqual(['concrete', 'dark', 'rgb(22, 22, 21)']);
    expect(errors).toEqual([]);
    await context.close();
  });
});
