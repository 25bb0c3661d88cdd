import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import preact from '@preact/preset-vite';
import type { Browser, Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, shotPath } from './browser';

// Each family's sample document printed by Chromium as the print styles lay
// it out, then read back from the PDF: what a customer would get on paper.
// The sample page (e2e/documents/) is built here on its own, so no test-only
// page ships in the app.

const work = mkdtempSync(join(tmpdir(), 'gx-documents-'));
const site = join(work, 'site');
let server: Server;
let origin = '';
let browser: Browser;

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

beforeAll(async () => {
  await build({
    configFile: false,
    root: join(import.meta.dirname, 'documents'),
    base: './',
    logLevel: 'warn',
    plugins: [preact()],
    build: { outDir: site, emptyOutDir: true, target: 'chrome102', assetsInlineLimit: 0 },
  });
  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname));
    const file = join(site, path === '/' ? 'index.html' : path);
    if (!file.startsWith(site)) return void response.writeHead(403).end();
    try {
      const body = readFileSync(file);
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await launch();
}, 120_000);

afterAll(async () => {
  await close(browser);
  await new Promise((resolve) => server?.close(resolve));
  rmSync(work, { recursive: true, force: true });
});

async function openSample(sample: string): Promise<{ page: Page; errors: string[] }> {
  const { page, errors } = await openPage(browser);
  await page.goto(`${origin}/index.html#${sample}`);
  await page.locator('.print-doc').first().waitFor();
  return { page, errors };
}

/** Prints the page as Chromium's print dialog would, and answers the PDF's path. */
async function printed(page: Page, name: string): Promise<string> {
  await page.evaluate(async () => {
    window.dispatchEvent(new Event('beforeprint'));
    await document.fonts.ready;
  });
  // Kept beside the screenshots, for a person to look at.
  const path = shotPath(`document-${name}`).replace(/\.png$/, '.pdf');
  await page.pdf({ path, preferCSSPageSize: true, printBackground: true });
  return path;
}

function pdfText(path: string, page?: number): string {
  const range = page === undefined ? [] : ['-f', String(page), '-l', String(page)];
  const text = execFileSync('pdftotext', [...range, '-layout', path, '-'], { encoding: 'utf8' });
  return text.toLowerCase().replace(/\s+/g, ' ');
}

function pageCount(path: string): number {
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  return Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
}

/** Every word's box on every page, in points. */
function wordBoxes(
  path: string,
): Array<{ xMin: number; xMax: number; yMin: number; yMax: number }> {
  const html = execFileSync('pdftotext', ['-bbox', path, '-'], { encoding: 'utf8' });
  return Array.from(
    html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">/g),
    (m) => ({ xMin: +m[1]!, yMin: +m[2]!, xMax: +m[3]!, yMax: +m[4]! }),
  );
}

// What each family must show on paper (compared in lower case, white space
// collapsed). Figures are the billing rules' own: see src/billing.
const FAMILIES: Array<[string, string[]]> = [
  [
    'estimate',
    [
      'draft — not sent',
      'estimate—',
      'date: oct 9, 2026',
      'valid until: nov 9, 2026',
      'licensed & insured',
      'gst 123456789 rt 0001 · pst pst-1234-5678',
      '(250) 555-0123 · office@example.test',
      'birch homes',
      '88 sample avenue',
      'job site',
      'dana birch',
      'dana@example.test',
      'thank you for the chance to quote on 300 placeholder lane',
      'itemized pricing',
      'wall framing, level 1',
      'studs at 16 in. centres',
      '1200 sq ft × $6.50',
      '$7,800.00',
      'total $23,825.03',
      'gst (5 %) $1,190.00',
      'pst (7 %) $1,120.00',
      'grand total $26,135.03',
      'scope of work',
      'not included',
      'payment schedule',
      '100% paid cumulative',
      'terms & conditions',
      'payment due within 30 days of invoice date.',
      'prices hold for 30 days.',
      'accepted by (print)',
      'we look forward to working with you!',
      'cedar ridge builders',
    ],
  ],
  [
    'change-order',
    [
      'change order',
      'co-1002',
      'changes to the contract',
      'original contract (est-1001 · harbourview duplex',
      'change order accepted before this one $1,500.00',
      'contract before this change order $25,325.03',
      'this change order $7,299.50',
      'new contract total $32,624.53',
      'extra deck, 12 × 16 ft',
      'credit: skylight removed from scope',
      '-$1,200.50',
      'total $7,299.50',
      'gst (5 %) $364.98',
      'pst (7 %) $510.97',
      'grand total $8,175.45',
      'acceptance',
      'cedar ridge builders ltd.',
    ],
  ],
  [
    'invoice',
    [
      'invoice',
      'inv-1001',
      'due date: nov 15, 2026',
      'bill to',
      'birch homes',
      // Lines of more than one tax code each say theirs.
      'description details tax amount',
      'progress 60 % complete to',
      'gst $2,340.00',
      'gst + pst $16,000.00',
      '2 week × $450.00',
      'total $19,240.00',
      'gst (5 %) $962.00',
      'pst (7 %) $1,120.00',
      'grand total $21,322.00',
      'balance due $16,322.00',
      'payment due within 15 days of invoice date.',
      'late payments may accrue 2% monthly interest.',
      'office@example.test · (250) 555-0123 · thank you for your business.',
    ],
  ],
  [
    'legacy',
    [
      'cedar ridge builders',
      'inv-0907',
      'bill to',
      'foundation forming',
      'subtotal $12,345.00',
      'gst 5 % $617.25',
      'total (cad) $12,962.25',
      'paid $0.00',
      'balance owing $12,962.25',
    ],
  ],
  [
    'hours-report',
    [
      'approved hours',
      'generated 2026-10-31',
      'cor certified',
      'sam carpenter',
      'cedar ridge builders · kelowna, bc',
    ],
  ],
  ['safety-report', ['safety record', 'field level hazard assessment', 'cor certified']],
];

describe('printed documents', () => {
  it.each(FAMILIES)('%s prints on Letter paper with what it must show', async (sample, musts) => {
    const { page, errors } = await openSample(sample);
    const path = await printed(page, sample);
    expect(execFileSync('pdfinfo', [path], { encoding: 'utf8' })).toMatch(
      /Page size:\s+612 x 792 pts \(letter\)/,
    );
    const text = pdfText(path);
    for (const must of musts) expect(text, `${sample}: ${must}`).toContain(must);
    // Only the document goes on paper: not the menu, the buttons or the page's notes.
    for (const never of [
      'main menu chrome',
      'print / save as pdf',
      `sample ${sample}`,
      'original branding',
    ]) {
      expect(text).not.toContain(never);
    }
    // Everything stays inside the half-inch margins (36 pt).
    for (const box of wordBoxes(path)) {
      expect(box.xMin).toBeGreaterThanOrEqual(35);
      expect(box.xMax).toBeLessThanOrEqual(612 - 35);
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('breaks a long invoice between lines, repeats the table head and totals once', async () => {
    const { page } = await openSample('long');
    const path = await printed(page, 'long');
    const pages = pageCount(path);
    expect(pages).toBeGreaterThan(2);
    const texts = Array.from({ length: pages }, (_, index) => pdfText(path, index + 1));
    for (let n = 1; n <= 60; n += 1) {
      const title = texts.findIndex((text) => new RegExp(`line item ${n}\\b`).test(text));
      const detail = texts.findIndex((text) => new RegExp(`phase ${n}\\b`).test(text));
      expect(title, `line ${n} is printed`).toBeGreaterThanOrEqual(0);
      expect(detail, `line ${n} stays on one page`).toBe(title);
    }
    for (const text of texts.filter((t) => /line item \d/.test(t))) {
      expect(text).toContain('description details amount');
    }
    expect(texts.join(' ').match(/grand total/g)).toHaveLength(1);
    await page.context().close();
  });
});

describe('saving as PDF in the desktop program', () => {
  it('hands the safe file name to the desktop program in light colours and reports the path', async () => {
    const { page, context } = await openPage(browser);
    await context.addInitScript(() => {
      const calls: unknown[] = [];
      (window as unknown as { pdfCalls: unknown[] }).pdfCalls = calls;
      (window as unknown as { gxDesktop: unknown }).gxDesktop = {
        invoke: async (name: string, args: Record<string, unknown>) => {
          const root = document.documentElement;
          calls.push({
            name,
            args,
            theme: root.getAttribute('data-theme'),
            marked: root.hasAttribute('data-print-marked'),
          });
          return { saved: true, path: `/home/office/${String(args.suggestedName)}` };
        },
      };
    });
    await page.goto(`${origin}/index.html#invoice`);
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    await page.getByRole('button', { name: 'Save as PDF' }).click();
    await page.getByRole('status').waitFor();
    expect(await page.getByRole('status').textContent()).toBe(
      'The PDF is saved: /home/office/Invoice - INV-1001 - Birch Homes.pdf',
    );
    expect(
      await page.evaluate(() => (window as unknown as { pdfCalls: unknown[] }).pdfCalls),
    ).toEqual([
      {
        name: 'save_pdf',
        args: { suggestedName: 'Invoice - INV-1001 - Birch Homes.pdf' },
        theme: 'light',
        marked: true,
      },
    ]);
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe(
      'dark',
    );
    await context.close();
  });
});
