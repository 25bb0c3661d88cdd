import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, shotPath, testPageUrl } from './browser';

// The Jobsite check tab of a seeded project with tags: the site point and
// radius, a renamed tag and a retired one.

const PROJECT = 'a3000000-0000-4000-8000-000000000009';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

describe('the jobsite check tab in the browser', () => {
  it('sets the site location and radius, renames a tag and retires one', async () => {
    const { page, context, errors } = await openPage(browser);
    await page.goto(`${testPageUrl()}#/projects/${PROJECT}`);
    await page.getByLabel('Email').fill('office@example.test');
    await page.getByLabel('Password').fill(seedPassword());
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('tab', { name: 'Jobsite check' }).click();
    await page.getByRole('heading', { name: 'Jobsite check' }).waitFor();

    const location = page.getByLabel('Location (latitude, longitude)');
    await location.fill('0, 0');
    await page
      .getByText('Location: paste coordinates like 49.1044, -122.8011 or a Google Maps link.')
      .waitFor();
    await location.fill('49.1044 -122.8011');
    await page.getByLabel('Radius for this site (metres)').fill('220');
    await page.getByRole('button', { name: 'Save location' }).click();
    await page.getByText('Site location saved.').waitFor();
    await page
      .getByText(
        "A clock-in counts as on site within 220 m of this point (plus the phone's GPS accuracy, up to 100 m).",
      )
      .waitFor();
    await expect(location.inputValue()).resolves.toBe('49.1044, -122.8011');

    const tags = page.getByRole('table', { name: 'Tags on this site' });
    await tags
      .getByRole('row', { name: /^Front gate/ })
      .getByRole('button', { name: 'Rename' })
      .click();
    await page.getByLabel('Tag name').fill('Main gate');
    await page.getByLabel('Tag name').press('Enter');
    await page.getByText('Tag renamed.').waitFor();
    await tags.getByText('Main gate').waitFor();

    await tags
      .getByRole('row', { name: /^Site trailer door \(new\)/ })
      .getByRole('button', { name: 'Retire' })
      .click();
    await page.getByRole('dialog').getByRole('button', { name: 'Retire tag' }).click();
    await page
      .getByText('Tag "Site trailer door (new)" retired. It no longer works for clock-in.')
      .waitFor();
    await page.getByRole('heading', { name: 'NFC tags (1 active)' }).waitFor();
    await page.screenshot({ path: shotPath('hours-jobsite-tab'), fullPage: true });
    expect(errors).toEqual([]);
    await context.close();
  });
});
