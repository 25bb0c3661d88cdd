import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, shotPath } from './browser';
import { openHoursAs } from './hoursSignIn';

// The weekly grid against the seeded backend: a foreman and the office each
// type a day of last week, save, and read it back after a reload.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

const grid = (page: Page) => page.getByRole('table', { name: 'Hours this week' });

async function lastWeek(page: Page): Promise<void> {
  await grid(page).locator('input.hrs-cell').first().waitFor();
  await page.getByRole('button', { name: 'Previous week' }).click();
  await page.getByRole('button', { name: 'This week' }).waitFor();
  await grid(page).locator('input.hrs-cell').first().waitFor();
}

/** Types hours into the first free Sunday cell of last week and saves. */
async function saveOneCell(page: Page, hours: string): Promise<string> {
  await lastWeek(page);
  const free = grid(page).locator('input.hrs-cell:not([disabled]):not([readonly])').first();
  const id = (await free.getAttribute('id'))!;
  await free.fill(hours);
  const save = page.getByRole('button', { name: 'Save hours' });
  await save.waitFor();
  await expect(
    page.getByText('Not saved yet: save before changing week or project.').count(),
  ).resolves.toBe(1);
  await save.click();
  await page.getByText(/^Hours saved \(\d+ changes?\)\.$/).waitFor();
  await page.getByRole('button', { name: 'Saved' }).waitFor();
  return id;
}

describe('weekly hours in the browser', () => {
  it.each([
    ['foreman@example.test', '7.5', '7.5'],
    ['office@example.test', '6:15', '6.25'],
  ])('%s saves a week and reads it back', async (email, typed, shown) => {
    let { page, context, errors } = await openHoursAs(browser, email, '#/hours', 'Weekly hours');
    const id = await saveOneCell(page, typed);
    await page.screenshot({ path: shotPath(`hours-week-${email.split('@')[0]}`), fullPage: true });

    // A new sign-in reads the week from the backend again.
    await context.close();
    ({ page, context, errors } = await openHoursAs(browser, email, '#/hours', 'Weekly hours'));
    await lastWeek(page);
    const cell = page.locator(`[id="${id}"]`);
    await expect(cell.inputValue()).resolves.toBe(shown);

    // Emptying it again removes the line.
    await cell.fill('');
    await page.getByRole('button', { name: 'Save hours' }).click();
    await page.getByText('Hours saved (1 change).').waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('opens a clock-in problem of the pay period on its cell', async () => {
    const { page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/hours/problems',
      'Weekly hours',
    );
    const panel = page.getByRole('region', { name: 'Clock-in problems this pay period' });
    await panel
      .getByRole('heading', { name: /^Clock-in problems this pay period \(.+\)/ })
      .waitFor();
    await panel.locator('li, p:has-text("All fixed.")').first().waitFor();
    const open = panel.getByRole('button', { name: 'Open' });
    if ((await open.count()) > 0) {
      await open.first().click();
      await page.waitForFunction(() => document.activeElement?.classList.contains('focus'));
      await page.screenshot({ path: shotPath('hours-week-problems'), fullPage: true });
    } else {
      await panel
        .getByText('All fixed. No clock-in problem is waiting in this pay period.')
        .waitFor();
    }
    await panel.getByRole('button', { name: 'Not verified on site' }).click();
    await panel
      .getByRole('heading', { name: /^Clock-ins not verified on site this pay period/ })
      .waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});
