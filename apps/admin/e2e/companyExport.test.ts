import { readFileSync } from 'node:fs';
import { inflateRawSync } from 'node:zlib';
import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { close, launch, openPage, seedPassword, shotPath, testPageUrl } from './browser';

// The owner takes the whole demo company home in one file from the Company
// page, on the built page against the seeded backend.

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function signIn(page: Page, email: string) {
  await page.goto(`${testPageUrl()}#/company`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: 'Company' }).waitFor();
}

/** The names and contents of a zip file, read through its directory. */
function unzip(zip: Buffer): Map<string, Buffer> {
  const files = new Map<string, Buffer>();
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < zip.readUInt16LE(end + 10); i++) {
    const method = zip.readUInt16LE(at + 10);
    const size = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const skip = zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    const data = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const stored = zip.subarray(data, data + size);
    files.set(name, method === 8 ? inflateRawSync(stored) : stored);
    at += 46 + nameLength + skip;
  }
  return files;
}

describe('exporting all company data', () => {
  it('saves one zip file with the company’s tables, files and README', async () => {
    const { page, context, errors } = await openPage(browser);
    await signIn(page, 'owner@example.test');
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export all company data' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toMatch(/^Alder Ridge Builders data \d{4}-\d{2}-\d{2}\.zip$/);
    await page.getByText('The export is in your Downloads folder.').waitFor();
    const files = unzip(readFileSync((await file.path())!));
    expect(files.has('README.txt')).toBe(true);
    const projects = files.get('tables/projects.csv')!.toString('utf8');
    expect(projects.startsWith('\ufeffid,tenant_id,')).toBe(true);
    expect(projects).toContain('Harbourview Duplex');
    expect([...files.keys()].some((name) => name.startsWith('files/field/'))).toBe(true);
    expect(errors).toEqual([]);
    await context.close();
  }, 60_000);

  it('is there only for an owner', async () => {
    const { page, context } = await openPage(browser);
    await signIn(page, 'office@example.test');
    await page.getByRole('heading', { name: 'Logo' }).waitFor();
    expect(await page.getByRole('button', { name: 'Export all company data' }).count()).toBe(0);
    await context.close();
  });

  it('reads well in every style and mode', async () => {
    const { page, context } = await openPage(browser);
    await signIn(page, 'owner@example.test');
    // The export panel's own look; the page's other panels check theirs.
    const panel = page.locator('.co-export');
    await page.getByRole('button', { name: 'Export all company data' }).waitFor();
    const found: Record<string, string[]> = {};
    for (const style of ['terracotta', 'editorial', 'concrete']) {
      for (const mode of ['light', 'dark']) {
        await page.evaluate(
          ([s, m]) => {
            document.documentElement.setAttribute('data-style', s as string);
            document.documentElement.setAttribute('data-theme', m as string);
          },
          [style, mode],
        );
        await settled(page);
        const problems = [
          ...(await lowContrast(page, '.co-export')),
          ...(await browserLooking(page, '.co-export')),
        ];
        if (problems.length > 0) found[`${style} ${mode}`] = problems;
      }
    }
    await panel.screenshot({ path: shotPath('company-export') });
    expect(found).toEqual({});
    await context.close();
  }, 120_000);
});
