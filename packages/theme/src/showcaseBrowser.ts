// The showcase page in Chromium for the browser tests: built with Vite exactly as the office page
// is (Preact, head script plugin, fonts bundled, the page's content security policy), served from
// a local origin and opened in the system's Chromium.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import preact from '@preact/preset-vite';
import { chromium, type Browser } from 'playwright-core';
import { build } from 'vite';
import { officeHeadScript } from '../vite.js';

const themeDir = join(import.meta.dirname, '..');

/** Where screenshots for review go. */
export const shotDir = process.env.GX_TEST_DIR
  ? join(process.env.GX_TEST_DIR, 'theme')
  : join(themeDir, '..', '..', 'test-results', 'theme');

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
};

export interface Showcase {
  origin: string;
  browser: Browser;
  stop: () => Promise<void>;
}

export async function startShowcase(): Promise<Showcase> {
  const outDir = mkdtempSync(join(tmpdir(), 'gx-theme-'));
  await build({
    root: join(themeDir, 'showcase'),
    configFile: false,
    base: './',
    logLevel: 'warn',
    plugins: [preact(), officeHeadScript()],
    build: { outDir, emptyOutDir: true, target: 'chrome102' },
  });
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent((req.url ?? '/').split('?')[0] ?? '/'));
    const file = join(outDir, path === '/' ? 'index.html' : path);
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  const browser = await chromium.launch({
    executablePath: process.env.GX_CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  mkdirSync(shotDir, { recursive: true });
  return {
    origin,
    browser,
    async stop() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
