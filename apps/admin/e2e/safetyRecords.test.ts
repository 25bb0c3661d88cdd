import { execFile, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  backendUrl,
  close,
  launch,
  openPage,
  publishableKey,
  seedPassword,
  shotPath,
  testPageUrl,
} from './browser';

// The demo company's safety records as the office opens, reviews and prints
// them, with the photos the seed drew into the server's storage; and a form
// sent the way a phone sends it, opened from Forms received.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function openAsOffice(hash: string) {
  const opened = await openPage(browser);
  const { page } = opened;
  await page.goto(`${testPageUrl()}#/${hash}`);
  await page.getByLabel('Email').fill('office@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('navigation', { name: 'Main menu' }).waitFor();
  return opened;
}

const looks = (['terracotta', 'editorial', 'concrete'] as const).flatMap((style) =>
  (['light', 'dark'] as const).map((mode) => [style, mode] as const),
);

/** What reads badly on the page in any style and mode. */
async function lookProblems(page: Page, root: string): Promise<Record<string, string[]>> {
  const found: Record<string, string[]> = {};
  for (const [style, mode] of looks) {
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
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  return found;
}

describe('safety records of the demo company', () => {
  it('opens an unreviewed incident from the incidents view, with its photos, reviews it with a note and prints it', async () => {
    const { page, context, errors } = await openAsOffice('records/incidents');
    const list = page.getByRole('table', { name: 'Safety records' });
    const row = list.getByRole('row').filter({ hasText: 'Incident · injury' });
    await row.waitFor();
    expect(await row.textContent()).toContain('Not reviewed');
    expect(await list.getByRole('row').filter({ hasText: 'Sign-off' }).count()).toBe(0);
    expect(await lookProblems(page, '.sfy-page')).toEqual({});
    await page.screenshot({ path: shotPath('safety-incidents') });

    await row.getByRole('link', { name: 'Incident / near miss' }).click();
    await page.getByRole('heading', { level: 1, name: 'Incident' }).waitFor();
    const report = page.getByRole('article', { name: 'Incident document' });
    await expect.poll(() => report.getAttribute('data-print-ready')).toBe('true');
    // The seeded photos are real pictures, served through their 5-minute links.
    const photos = report.getByRole('img', { name: 'Photo from the form' });
    await expect.poll(() => photos.count()).toBe(3);
    for (const photo of await photos.all()) {
      await photo.scrollIntoViewIfNeeded();
      await expect
        .poll(() => photo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth))
        .toBe(480);
    }
    await report.getByRole('img', { name: /^Signature of / }).waitFor();
    expect(await lookProblems(page, '.sfy-page')).toEqual({});

    await page
      .getByLabel('Note (optional)')
      .fill('  Called the crew together: gloves for flashing.  ');
    await page.getByRole('button', { name: 'Mark reviewed' }).click();
    await page.getByText('Incident marked reviewed.').waitFor();
    const review = report.getByRole('region', { name: 'Review' });
    await review.getByText('Note: Called the crew together: gloves for flashing.').waitFor();
    expect(await review.textContent()).toContain('Reviewed by Oscar Office,');
    expect(await review.getByRole('button').count()).toBe(0);
    await page.screenshot({ path: shotPath('safety-incident-reviewed') });

    // The browser's print dialog would stop the test: count the presses instead.
    await page.evaluate(() => {
      (window as unknown as { printed: number }).printed = 0;
      window.print = () => {
        (window as unknown as { printed: number }).printed += 1;
      };
    });
    await page.getByRole('button', { name: 'Print / Save as PDF' }).click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { printed: number }).printed))
      .toBe(1);
    const path = shotPath('safety-incident').replace(/\.png$/, '.pdf');
    await page.emulateMedia({ media: 'print' });
    await page.pdf({ path, preferCSSPageSize: true, printBackground: true });
    const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' }).replace(
      /\s+/g,
      ' ',
    );
    // The company's name (it may wrap over two lines) and the title in the header.
    expect(text).toMatch(/Alder Ridge .*INCIDENT/);
    expect(text).toContain('It does not file a WorkSafeBC report');
    expect(text).toContain('Injury Yes — Cut on the left palm, first aid on site, back to work.');
    expect(text).toContain('Reported by');
    expect(text).toContain('Note: Called the crew together: gloves for flashing.');
    expect(text).toMatch(/Form ID [0-9a-f-]{36} · fingerprint [0-9a-f]{16}…/);
    // Only the document prints: not the menu, the buttons or the link notice.
    expect(text).not.toContain('Safety records');
    expect(text).not.toContain('Photo links work for 5 minutes');
    expect(errors).toEqual([]);
    await context.close();
  }, 120_000);

  it('opens a form sent from the phone from Forms received, under its own type, and the refresh reads only what changed', async () => {
    const { page, context, errors } = await openAsOffice('forms');
    await page.getByRole('heading', { level: 1, name: 'Forms received' }).waitFor();
    await page.getByText(/^Updated \d/).waitFor();
    const reads: string[] = [];
    page.on('request', (request) => {
      if (request.url().includes('/rest/v1/field_records?')) reads.push(request.url());
    });

    const script = join(process.cwd(), '..', '..', 'tools', 'gx', 'field.sh');
    const { stdout } = await promisify(execFile)(
      'bash',
      [script, '--late', '0', '--task', 'Setting trusses (record test)'],
      {
        env: {
          ...process.env,
          GX_BACKEND_URL: backendUrl(),
          GX_PUBLISHABLE_KEY: publishableKey(),
          GX_SEED_PASSWORD: seedPassword(),
        },
        timeout: 60_000,
      },
    );
    const formId = /Sent form ([0-9a-f-]{36})/.exec(stdout)?.[1];
    expect(formId).toBeTruthy();
    const row = page.getByRole('row').filter({ hasText: formId! });
    await row.waitFor({ timeout: 12_000 });
    // The refresh asked only for what changed since the first load.
    expect(reads.length).toBeGreaterThan(0);
    expect(reads.every((url) => /[?&]updated_at=gte\./.test(url))).toBe(true);

    await row.getByRole('link', { name: 'Setting trusses (record test)' }).click();
    await page.getByRole('heading', { level: 1, name: 'FLHA' }).waitFor();
    const report = page.getByRole('article', { name: 'FLHA document' });
    await report.getByText('Setting trusses (record test)').waitFor();
    expect(await report.textContent()).toContain(`Form ID ${formId}`);
    expect(errors).toEqual([]);
    await context.close();
  });
});
