// @vitest-environment node
//
// The gallery of office controls in every style, mode and density, as Chromium paints it: text
// meets the contrast rule, no control keeps the browser's own look, rows keep the density's
// height, and a screenshot of each is kept for review.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { browserLooking, faintDisabled, lowContrast, settled } from './pageChecks';
import { shotDir, startShowcase, type Showcase } from './showcaseBrowser';

let showcase: Showcase;

beforeAll(async () => {
  showcase = await startShowcase();
}, 120_000);

afterAll(async () => {
  await showcase?.stop();
});

const styles = ['terracotta', 'editorial', 'concrete'] as const;
const modes = ['light', 'dark'] as const;
const densities = [
  ['compact', { width: 1280, height: 800 }, 38],
  ['standard', { width: 1600, height: 900 }, 44],
] as const;
const cases = styles.flatMap((style) =>
  modes.flatMap((mode) =>
    densities.map(
      ([density, viewport, rowHeight]) => [style, mode, density, viewport, rowHeight] as const,
    ),
  ),
);

describe('the gallery of office controls', () => {
  it.each(cases)(
    '%s %s %s',
    async (style, mode, density, viewport, rowHeight) => {
      const context = await showcase.browser.newContext({
        viewport,
        colorScheme: 'light',
        reducedMotion: 'reduce',
      });
      try {
        await context.addInitScript(
          ([chosenStyle, chosenMode]) => {
            localStorage.setItem('gx.theme', chosenMode as string);
            localStorage.setItem('gx.style', chosenStyle as string);
          },
          [style, mode],
        );
        const page = await context.newPage();
        const problems: string[] = [];
        page.on('console', (message) => {
          if (message.type() === 'error' || message.type() === 'warning')
            problems.push(message.text());
        });
        page.on('pageerror', (error) => problems.push(error.message));
        await page.goto(`${showcase.origin}/`, { waitUntil: 'load' });
        await page.waitForSelector('.gallery');
        await page.evaluate(() => document.fonts.ready);
        await settled(page);

        expect(await lowContrast(page, '.gallery')).toEqual([]);
        expect(await browserLooking(page, '.gallery')).toEqual([]);
        expect(await faintDisabled(page, '.gallery')).toEqual([]);
        const rows = await page.$$eval('#rows-table tbody tr', (all) =>
          all.map((row) => Math.round(row.getBoundingClientRect().height)),
        );
        expect(rows).toEqual([rowHeight, rowHeight, rowHeight]);
        await page.screenshot({
          path: join(shotDir, `gallery-${style}-${mode}-${density}.png`),
          fullPage: true,
        });

        await page.getByRole('button', { name: 'Open dialog' }).click();
        const dialog = page.getByRole('dialog', { name: 'Edit project' });
        await dialog.waitFor();
        await settled(page);
        expect(await lowContrast(page, '.gx-dialog')).toEqual([]);
        expect(await browserLooking(page, '.gx-dialog')).toEqual([]);
        await page.screenshot({
          path: join(shotDir, `gallery-${style}-${mode}-${density}-dialog.png`),
        });
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
        expect(problems).toEqual([]);
      } finally {
        await context.close();
      }
    },
    90_000,
  );
});
