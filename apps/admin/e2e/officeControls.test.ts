import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, shotPath, testPageUrl } from './browser';

// The pages built from the office controls, in every style and mode: their text meets the
// contrast rule and none of their controls is drawn the browser's way.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

const pairs = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

/** Every style and mode in turn, as the account menu sets them, with what each shows wrong. */
async function eachLook(page: Page, root: string, name: string) {
  const found: Record<string, string[]> = {};
  for (const [style, mode] of pairs) {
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

describe('pages built from the office controls', () => {
  it('the sign-in screen reads well in every style and mode', async () => {
    const { page, context } = await openPage(browser);
    try {
      await page.goto(testPageUrl());
      await page.getByRole('button', { name: 'Sign in' }).waitFor();
      await page
        .getByRole('checkbox')
        .first()
        .check()
        .catch(() => undefined);
      expect(await eachLook(page, '.auth-page', 'controls-sign-in')).toEqual({});
    } finally {
      await context.close();
    }
  }, 120_000);

  it('the projects page reads well in every style and mode', async () => {
    const { page, context } = await openPage(browser);
    try {
      await page.goto(`${testPageUrl()}#/projects`);
      await page.getByLabel('Email').fill('owner@example.test');
      await page.getByLabel('Password').fill(seedPassword());
      await page.getByRole('button', { name: 'Sign in' }).click();
      await page.getByRole('table', { name: 'Projects' }).waitFor();
      await page.getByRole('tab', { name: 'All' }).click();
      await page.getByRole('row').nth(1).waitFor();
      expect(await eachLook(page, '.pj-page', 'controls-projects')).toEqual({});
    } finally {
      await context.close();
    }
  }, 120_000);
});
