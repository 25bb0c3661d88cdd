import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, shotPath } from './browser';
import { downloadOf, openHoursAs } from './hoursSignIn';

// Closing the last finished pay period of the demo hours: approve what waits,
// export it, and download the stored export again byte for byte.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

describe('pay periods in the browser', () => {
  it('approves a demo period, exports it and downloads the same file again', async () => {
    const { page, context, errors } = await openHoursAs(
      browser,
      'office@example.test',
      '#/pay-periods',
      'Pay periods',
    );
    const people = page.getByRole('table', { name: 'Hours per person' });
    await people.locator('.pill').first().waitFor();

    const approveAll = page.getByRole('button', { name: /^Approve all \(\d+\)$/ });
    if ((await approveAll.count()) > 0) {
      await approveAll.click();
      await page.getByText(/^\d+ lines? approved\.$/).waitFor();
    }
    const exportButton = page.getByRole('button', { name: 'Export CSV' });
    await page.waitForFunction(
      () => !(document.querySelector('.hrs-head button') as HTMLButtonElement | null)?.disabled,
    );
    await page.screenshot({ path: shotPath('hours-pay-periods'), fullPage: true });

    await exportButton.click();
    const dialog = page.getByRole('dialog');
    const exported = await downloadOf(page, () =>
      dialog.getByRole('button', { name: 'Export CSV' }).click(),
    );
    await page
      .getByText(/^Exported \d+ lines?\. The CSV file is in your Downloads folder\.$/)
      .waitFor();
    expect(exported.name).toMatch(
      /^hours-\d{4}-\d{2}-\d{2}-to-\d{4}-\d{2}-\d{2}-exported-\d{4}-\d{2}-\d{2}-\d{2}-\d{2}\.csv$/,
    );
    const text = exported.bytes.toString('utf8');
    expect(text.startsWith('\uFEFFPeriod start,Period end,Employee ID,Worker,Date,Project,')).toBe(
      true,
    );
    expect(text.endsWith('\r\n')).toBe(true);

    await page.getByText('Export: Everything in this period is already exported.').waitFor();
    const exportsTable = page.getByRole('table', { name: 'Exports' });
    const again = await downloadOf(page, () =>
      exportsTable.getByRole('button', { name: 'Download CSV' }).first().click(),
    );
    expect(again.bytes.equals(exported.bytes)).toBe(true);

    // Nothing waits now: the approved hours report opens in its frame.
    await page.getByText('Approved hours report').click();
    await page.getByText('Approved hours only. No pay amounts.').waitFor();
    await page.screenshot({ path: shotPath('hours-approved-report'), fullPage: true });
    expect(errors).toEqual([]);
    await context.close();
  });
});
