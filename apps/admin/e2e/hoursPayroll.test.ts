import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, shotPath } from './browser';
import { downloadOf, openHoursAs } from './hoursSignIn';

// The demo company's payroll files: the check before the PaymentEvolution
// file stops it while Noah Campbell has no employee number, the file is made with
// a correction of a real pay period once he has one, and the same export
// gives an ADP paydata file once ADP's codes are set; each holds the hours of
// the export's own CSV, per person and code.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

/** The cells of CSV text, quoted cells and all. */
function csvRows(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i]!;
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') ((cell += '"'), (i += 1));
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') (row.push(cell), (cell = ''));
    else if (c === '\r' && text[i + 1] === '\n') {
      (row.push(cell), rows.push(row), (row = []), (cell = ''), (i += 1));
    } else cell += c;
  }
  return rows;
}

const hundredths = (text: string) => Math.round(Number(text || 0) * 100);

/** Hours per person number and code (R, O, D) of the app's CSV. */
function csvHours(text: string, number: (id: string) => string): Map<string, number> {
  const totals = new Map<string, number>();
  for (const cells of csvRows(text.replace(/^\uFEFF/, '')).slice(1)) {
    ['R', 'O', 'D'].forEach((code, i) => {
      const key = `${number(cells[2]!)} ${code}`;
      const hours = hundredths(cells[6 + i]!);
      if (hours > 0) totals.set(key, (totals.get(key) ?? 0) + hours);
    });
  }
  return totals;
}

/** The number of periods back from today's to reach one that does not hold 1 January. */
function periodsBack(atLeast: number): number {
  const day = 86_400_000;
  const anchor = Date.UTC(2026, 0, 4);
  const today = new Date(new Date().toLocaleString('en-US', { timeZone: 'America/Vancouver' }));
  const now = Date.UTC(today.getFullYear(), today.getMonth(), today.getDate());
  const start = anchor + 14 * day * Math.floor((now - anchor) / (14 * day));
  for (let back = atLeast; ; back += 1) {
    const first = new Date(start - back * 14 * day);
    const last = new Date(first.getTime() + 13 * day);
    if (first.getUTCFullYear() === last.getUTCFullYear()) return back;
  }
}

/** What reads badly under `root` in any office style and mode. */
async function lookProblems(page: Page, root: string): Promise<Record<string, string[]>> {
  const found: Record<string, string[]> = {};
  // A row under the pointer is drawn as hovered; the check is of the page at rest.
  await page.mouse.move(0, 0);
  for (const style of ['terracotta', 'editorial', 'concrete']) {
    for (const mode of ['light', 'dark']) {
      await page.evaluate(
        ([s, m]) => {
          document.documentElement.setAttribute('data-style', s!);
          document.documentElement.setAttribute('data-theme', m!);
        },
        [style, mode],
      );
      await settled(page);
      const problems = [...(await lowContrast(page, root)), ...(await browserLooking(page, root))];
      if (problems.length > 0) found[`${style} ${mode}`] = problems;
    }
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  return found;
}

async function openServiceSettings(page: Page) {
  await page.goto(page.url().replace(/#.*$/, '#/hours-settings'));
  await page.getByRole('heading', { level: 1, name: 'Hours settings' }).waitFor();
  await page.getByRole('combobox', { name: 'Payroll service' }).waitFor();
}

describe('payroll files in the browser', () => {
  it('checks, makes and downloads the demo company’s PaymentEvolution and ADP files', async () => {
    const { page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/pay-periods',
      'Pay periods',
    );
    const people = page.getByRole('table', { name: 'Hours per person' });
    const back = periodsBack(6);
    const openPeriod = async () => {
      for (let n = 0; n < back; n += 1) {
        await people.locator('.pill').first().waitFor();
        await page.getByRole('button', { name: 'Previous pay period' }).click();
      }
      await people.locator('.pill').first().waitFor();
    };
    await openPeriod();
    await page.getByText('Export: Everything in this period is already exported.').waitFor();

    // A line put right after the export: the period goes to payroll again.
    const first = people.locator('tbody tr').first();
    const name = (await first.locator('strong').textContent())!;
    await first.getByRole('button', { name: 'Reopen' }).click();
    const reopen = page.getByRole('dialog', { name: `Reopen ${name}'s approved hours?` });
    await reopen.getByLabel('Reason').fill('Payroll checks the overtime of this period.');
    await reopen.getByRole('button', { name: 'Reopen' }).click();
    await first.getByRole('button', { name: 'Approve' }).click();
    await page.getByText(new RegExp(`^\\d+ lines? approved for ${name}\\.$`)).waitFor();

    const check = page.getByRole('region', { name: 'Before the PaymentEvolution file' });
    await check
      .getByText(
        'Noah Campbell has no employee ID: PaymentEvolution needs their employee number (Hours settings).',
      )
      .waitFor();
    const payrollButton = page.getByRole('button', { name: 'Payroll file for PaymentEvolution' });
    await expect(payrollButton.isDisabled()).resolves.toBe(true);
    await page.screenshot({ path: shotPath('hours-payroll-check'), fullPage: true });
    expect(await lookProblems(page, '.hrs-page')).toEqual({});

    await openServiceSettings(page);
    await page.getByLabel('Noah Campbell employee ID').fill('100113');
    await page
      .getByRole('row', { name: /Noah Campbell/ })
      .getByRole('button', { name: 'Save' })
      .click();
    await page.getByText('Employee ID for Noah Campbell saved.').waitFor();

    await page.goto(page.url().replace(/#.*$/, '#/pay-periods'));
    await openPeriod();
    await check.getByText(/^Nothing stops the PaymentEvolution file/).waitFor();
    await payrollButton.click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText(/This export is a correction/).waitFor();
    const evolution = await downloadOf(page, () =>
      dialog.getByRole('button', { name: 'Payroll file for PaymentEvolution' }).click(),
    );
    await page
      .getByText(/^Exported \d+ lines?\. The PaymentEvolution file is in your Downloads folder\.$/)
      .waitFor();
    expect(evolution.name).toMatch(
      /^paymentevolution-timesheet-\d{4}-\d{2}-\d{2}-to-\d{4}-\d{2}-\d{2}-exported-[\d-]{16}-replaces-[\d-]{16}\.csv$/,
    );
    const lines = csvRows(evolution.text);
    expect(lines[0]).toEqual([
      'Shift',
      'EmployeeID',
      'TimeCode',
      'CostAccount',
      'TotalHours',
      'HourRate',
      'Total',
      'WorkDate',
      'WorkDateEnd',
      'TimeIn',
      'TimeOut',
      'Authorized',
    ]);
    for (const cells of lines.slice(1)) {
      expect(cells[1]).toMatch(/^\d{6}$/);
      expect(cells[2]).toMatch(/^[ROD]$/);
      expect(cells[4]).toMatch(/^\d+\.\d{2}$/);
      expect(cells[7]).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
      expect(cells[11]).toBe('Y');
    }
    expect(lines.some((cells) => cells[1] === '100113')).toBe(true);

    // The export's own CSV holds the same hours per person and code.
    const exportsTable = page.getByRole('table', { name: 'Exports' });
    const newest = exportsTable.locator('tbody tr').first();
    await newest.getByText('Correction').waitFor();
    const own = await downloadOf(page, () =>
      newest.getByRole('button', { name: 'Download CSV' }).click(),
    );
    const fromFile = new Map<string, number>();
    for (const cells of lines.slice(1)) {
      const key = `${cells[1]} ${cells[2]}`;
      fromFile.set(key, (fromFile.get(key) ?? 0) + hundredths(cells[4]!));
    }
    expect(fromFile).toEqual(csvHours(own.text, (id) => id.padStart(6, '0')));

    // ADP: the check says what is missing, then the same export's file.
    await openServiceSettings(page);
    await page.getByRole('combobox', { name: 'Payroll service' }).selectOption('adp_wfn');
    await page.getByRole('button', { name: 'Save payroll file settings' }).click();
    await page.getByText('Payroll file settings saved.').waitFor();
    await page.goto(page.url().replace(/#.*$/, '#/pay-periods'));
    const adpButton = exportsTable
      .locator('tbody tr')
      .first()
      .getByRole('button', { name: 'Download ADP file' });
    await adpButton.click();
    const refusal = page.getByRole('dialog', { name: 'The ADP file can’t be made yet' });
    await refusal.getByText('Type the ADP company code (Co Code) under Hours settings.').waitFor();
    await refusal.getByRole('button', { name: 'Close' }).click();

    await openServiceSettings(page);
    await page.getByLabel('ADP company code (Co Code)').fill('arb');
    expect(await lookProblems(page, '.hrs-page')).toEqual({});
    await page.getByLabel('Batch ID').fill('GX01');
    await page.getByLabel('Hours code for double time (Hours 3 Code)').fill('D');
    await page.getByRole('button', { name: 'Save payroll file settings' }).click();
    await page.getByText('Payroll file settings saved.').waitFor();
    await page.goto(page.url().replace(/#.*$/, '#/pay-periods'));
    const adp = await downloadOf(page, () => adpButton.click());
    expect(adp.name).toBe('PRARBEPI.csv');
    const paydata = csvRows(adp.text);
    expect(paydata[0]).toEqual([
      'Co Code',
      'Batch ID',
      'File #',
      'Reg Hours',
      'O/T Hours',
      'Hours 3 Code',
      'Hours 3 Amount',
    ]);
    const fromPaydata = new Map<string, number>();
    for (const cells of paydata.slice(1)) {
      expect(cells.slice(0, 2)).toEqual(['ARB', 'GX01']);
      expect(cells[5]).toBe(cells[6] ? 'D' : '');
      ['R', 'O', 'D'].forEach((code, i) => {
        const hours = hundredths(cells[[3, 4, 6][i]!]!);
        if (hours > 0) fromPaydata.set(`${cells[2]} ${code}`, hours);
      });
    }
    expect(fromPaydata).toEqual(csvHours(own.text, (id) => id));
    await page.screenshot({ path: shotPath('hours-payroll-exports'), fullPage: true });

    // The demo goes back to PaymentEvolution.
    await openServiceSettings(page);
    await page.getByRole('combobox', { name: 'Payroll service' }).selectOption('paymentevolution');
    await page.getByRole('button', { name: 'Save payroll file settings' }).click();
    await page.getByText('Payroll file settings saved.').waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });
});
