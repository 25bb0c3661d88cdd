import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, shotPath } from './browser';
import { openHoursAs } from './hoursSignIn';

// The hours settings page against the seeded backend.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

describe('hours settings in the browser', () => {
  it('changes the period type, keeps it for the next sign-in, and changes it back', async () => {
    let { page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/hours-settings',
      'Hours settings',
    );
    const type = page.getByRole('combobox', { name: 'Pay period' });
    const before = await type.inputValue();
    await type.selectOption('monthly');
    await expect(page.getByLabel('First day of a pay period').count()).resolves.toBe(0);
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('Hours settings saved.').waitFor();
    await page.screenshot({ path: shotPath('hours-settings'), fullPage: true });

    // A new sign-in reads the settings from the backend again.
    await context.close();
    ({ page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/hours-settings',
      'Hours settings',
    ));
    await page.getByRole('button', { name: 'Saved' }).first().waitFor();
    await expect(page.getByRole('combobox', { name: 'Pay period' }).inputValue()).resolves.toBe(
      'monthly',
    );

    // The employee ID of the first person, saved and cleared again.
    const id = page.getByRole('table', { name: 'Employee IDs' }).getByRole('textbox').first();
    const stored = await id.inputValue();
    await id.fill('EMP 001');
    await page
      .getByRole('table', { name: 'Employee IDs' })
      .getByRole('button', { name: 'Save' })
      .click();
    await page.getByText('Employee ID: up to 30 letters, digits or . _ / -').waitFor();
    await id.fill(stored === 'EMP-900' ? 'EMP-901' : 'EMP-900');
    await page
      .getByRole('table', { name: 'Employee IDs' })
      .getByRole('button', { name: 'Save' })
      .click();
    await page.getByText(/^Employee ID for .+ saved\.$/).waitFor();
    // The demo ID back, for the files that run after this one.
    await id.fill(stored);
    await page
      .getByRole('table', { name: 'Employee IDs' })
      .getByRole('button', { name: 'Save' })
      .click();
    await page
      .getByRole('table', { name: 'Employee IDs' })
      .getByRole('button', { name: 'Save' })
      .waitFor({ state: 'detached' });

    await page.getByRole('combobox', { name: 'Pay period' }).selectOption(before);
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('Hours settings saved.').waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('turns the jobsite check on only after the crew notice', async () => {
    const { page, context, errors } = await openHoursAs(
      browser,
      'owner@example.test',
      '#/hours-settings',
      'Hours settings',
    );
    const tick = page.getByLabel('Check the jobsite at clock-in and clock-out');
    if (await tick.isChecked()) {
      await tick.uncheck();
      await page.getByRole('button', { name: 'Save jobsite check' }).click();
      await page.getByText('Jobsite check turned off.').waitFor();
    }
    await tick.check();
    await page.getByLabel(/^Block/).check();
    await page.getByRole('button', { name: 'Save jobsite check' }).click();
    const dialog = page.getByRole('dialog', { name: 'Turn on the jobsite check?' });
    await dialog
      .getByText("GPS location · Block · 150 m — Workers who fail the check can't clock in.")
      .waitFor();
    await dialog.getByRole('button', { name: 'Turn on' }).click();
    await page.getByText('Jobsite check saved: GPS location · Block · 150 m.').waitFor();

    // Changing the method of a check that is on asks nothing; this also puts the demo setting back.
    await page.getByLabel(/^Either \(GPS or tag\)/).check();
    await page.getByLabel(/^Flag/).check();
    await page.getByRole('button', { name: 'Save jobsite check' }).click();
    await page.getByText('Jobsite check saved: Either (GPS or tag) · Flag · 150 m.').waitFor();
    await expect(page.getByRole('dialog').count()).resolves.toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});
