import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, shotPath } from './browser';
import { downloadOf, openHoursAs } from './hoursSignIn';

// A week of the office's hours work against the seeded backend: a mistake in
// an exported period put right and sent to payroll as a correction of the
// whole period, and a save over a clock-in line undone back to that line.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

describe('corrections in the browser', () => {
  it('reopens a person of an exported period and exports the whole period again as a correction', async () => {
    const { page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/pay-periods',
      'Pay periods',
    );
    const people = page.getByRole('table', { name: 'Hours per person' });
    // Four periods back: exported long ago (the demo corrected the one after it).
    for (let n = 0; n < 3; n += 1) {
      await people.locator('.pill').first().waitFor();
      await page.getByRole('button', { name: 'Previous pay period' }).click();
    }
    await page.getByText('Export: Everything in this period is already exported.').waitFor();

    const first = people.locator('tbody tr').first();
    const name = (await first.locator('strong').textContent())!;
    await first.getByRole('button', { name: 'Reopen' }).click();
    const reopen = page.getByRole('dialog', { name: `Reopen ${name}'s approved hours?` });
    await reopen.getByLabel('Reason').fill('Payroll asked to check the overtime of this week.');
    await reopen.getByRole('button', { name: 'Reopen' }).click();
    await page.getByText(new RegExp(`lines? reopened for ${name}\\.`)).waitFor();
    await first.getByRole('button', { name: 'Approve' }).click();
    await page.getByText(new RegExp(`^\\d+ lines? approved for ${name}\\.$`)).waitFor();

    await page.getByText(/^Exported before \(.+\): the next export is a correction/).waitFor();
    const exportsTable = page.getByRole('table', { name: 'Exports' });
    const exportRows = exportsTable.locator('tbody tr');
    const newestBefore = await exportRows.first().textContent();
    await page.getByRole('button', { name: 'Export CSV' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText(/The new file is a correction/).waitFor();
    await page.screenshot({ path: shotPath('hours-correction-dialog'), fullPage: true });
    const file = await downloadOf(page, () =>
      dialog.getByRole('button', { name: 'Export CSV' }).click(),
    );
    expect(file.name).toMatch(
      /^hours-\d{4}-\d{2}-\d{2}-to-\d{4}-\d{2}-\d{2}-exported-[\d-]{16}-replaces-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}\.csv$/,
    );
    const lines = file.text.split('\r\n');
    expect(lines[0]).toMatch(
      /^\uFEFFCorrection: replaces the file of this pay period exported \d{4}-\d{2}-\d{2} \d{2}:\d{2}\. It holds the whole pay period again\.$/,
    );
    expect(lines[1]!.startsWith('Period start,Period end,Employee ID,Worker,')).toBe(true);

    // The whole period, everyone's lines, not only the person reopened.
    await expect.poll(() => exportRows.first().textContent()).not.toBe(newestBefore);
    const newest = exportRows.first();
    await newest.getByText('Correction').waitFor();
    const held = Number(await newest.locator('td').nth(2).textContent());
    expect(lines.length - 3).toBe(held);
    const workers = new Set(lines.slice(2, -1).map((line) => line.split(',')[3]));
    expect(workers.size).toBeGreaterThan(1);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('undoing a save in the browser', () => {
  it('puts a clock-in line typed over by the office back as a waiting clock-in line', async () => {
    const { page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/hours',
      'Weekly hours',
    );
    const grid = page.getByRole('table', { name: 'Hours this week' });
    await grid.locator('input.hrs-cell').first().waitFor();
    const fromClockIn = grid.locator('input.hrs-cell.field:not([disabled]):not([readonly])');
    if ((await fromClockIn.count()) === 0) {
      await page.getByRole('button', { name: 'Previous week' }).click();
      await page.getByRole('button', { name: 'This week' }).waitFor();
      await fromClockIn.first().waitFor();
    }
    const cell = fromClockIn.first();
    const id = (await cell.getAttribute('id'))!;
    const before = await cell.inputValue();
    await cell.fill(before === '3' ? '2' : '3');
    await page.getByRole('button', { name: 'Save hours' }).click();
    await page.getByText('Hours saved (1 change).').waitFor();
    const saved = page.locator(`[id="${id}"]`);
    await expect.poll(() => saved.getAttribute('class')).not.toContain('field');

    await page.getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => saved.getAttribute('class')).toContain('field');
    await expect(saved.inputValue()).resolves.toBe(before);
    await expect(
      saved.locator('xpath=following-sibling::span[@class="hrs-under"]').textContent(),
    ).resolves.toBe('From clock-in');
    expect(errors).toEqual([]);
    await context.close();
  });
});
