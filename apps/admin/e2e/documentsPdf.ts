import { execFileSync } from 'node:child_process';
import type { Page } from 'playwright-core';
import { shotPath } from './browser';

/**
 * The page's documents as Chromium prints them, read back from the PDF as
 * text in lower case with white space collapsed. The PDF is kept beside the
 * screenshots for a person to look at.
 */
export async function printedText(page: Page, name: string): Promise<string> {
  await page.evaluate(async () => {
    window.dispatchEvent(new Event('beforeprint'));
    await document.fonts.ready;
  });
  const path = shotPath(name).replace(/\.png$/, '.pdf');
  await page.pdf({ path, preferCSSPageSize: true, printBackground: true });
  await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
  const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
  return text.toLowerCase().replace(/\s+/g, ' ');
}
