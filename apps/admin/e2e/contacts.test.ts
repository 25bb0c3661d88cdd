import { browserLooking, lowContrast, settled } from '@gantrex/theme/page-checks';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  backendUrl,
  close,
  launch,
  openPage,
  passwordSession,
  publishableKey,
  seedPassword,
  shotPath,
  testPageUrl,
} from './browser';

// The contact search on the demo company: a permit of a builder whose
// stand-in website publishes an e-mail and a phone on its contact page is
// saved as a lead and searched by the backend's own search; the e-mail is
// put on the lead (which records the consent its publication gives), the
// phone is reported wrong, and the Builders page lists the builder with
// what was found.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';

// Builders whose stand-in site lists an e-mail and a phone on its contact
// page. Other browser tests may have saved or re-scored some of their
// permits, so the test takes the first with a permit still in the inbox.
interface Candidate {
  name: string;
  host: string;
  email: string;
  phone: string;
}
const CANDIDATES: Candidate[] = [
  ['Sandhu Brothers Construction', 'sandhubrothers', 'office', '604-555-0163'],
  ['Kerrisdale Custom Homes Inc.', 'kerrisdalecustom', 'build', '604-555-0147'],
  ['Fraser Valley Homeworks Inc.', 'fraservalleyhomeworks', 'info', '604-555-0138'],
  ['Dunbar Heritage Builders', 'dunbarheritage', 'build', '604-555-0131'],
  ['Sunrise Multifamily Partners', 'sunrisemultifamily', 'partners', '778-555-0166'],
  ['Panorama Ridge Developments', 'panoramaridge', 'development', '604-555-0158'],
].map(([name, site, local, phone]) => ({
  name: name!,
  host: `${site}.example.test`,
  email: `${local}@${site}.example.test`,
  phone: phone!,
}));

let browser: Browser;
let token = '';
let autoBefore: boolean | null = null;

async function call<T>(path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
  const response = await fetch(`${backendUrl()}${path}`, {
    method: init.method ?? (init.body === undefined ? 'GET' : 'POST'),
    headers: {
      apikey: publishableKey(),
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
    },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  const text = await response.text();
  return (text ? JSON.parse(text) : null) as T;
}
const rpc = <T>(name: string, body: Record<string, unknown>) =>
  call<T>(`/rest/v1/rpc/${name}`, { body: { p_tenant_id: COMPANY_A, ...body } });

beforeAll(async () => {
  browser = await launch();
  ({ access_token: token } = await passwordSession('office@example.test'));
  // The office starts this search itself: automatic search would put the
  // e-mail on the lead before anyone could choose it.
  autoBefore = (await rpc<{ auto_enrich: boolean }>('crm_enrichment_usage', {})).auto_enrich;
  await rpc('crm_set_auto_enrich', { p_on: false });
});

afterAll(async () => {
  if (autoBefore !== null) await rpc('crm_set_auto_enrich', { p_on: autoBefore });
  await close(browser);
});

/** A permit of one of the candidates still in the company's inbox, whatever its tier now. */
async function candidatePermit(): Promise<{ permitId: string; builder: Candidate }> {
  const byName = new Map(CANDIDATES.map((c) => [c.name.toLowerCase(), c]));
  const found: { permitId: string; builder: Candidate }[] = [];
  for (const tier of ['hot', 'warm', 'cold']) {
    for (let offset = 0; offset < 2000; offset += 100) {
      const page = await rpc<{
        total: number;
        items: { permit_id: string; builder_business: string | null }[];
      }>('crm_permit_inbox', {
        p_state: 'inbox',
        p_tier: tier,
        p_city: null,
        p_limit: 100,
        p_offset: offset,
      });
      for (const item of page.items) {
        const builder = byName.get(
          (item.builder_business ?? '').replace(/\s+/g, ' ').toLowerCase(),
        );
        if (builder) found.push({ permitId: item.permit_id, builder });
      }
      if (offset + 100 >= page.total) break;
    }
  }
  for (const candidate of CANDIDATES) {
    const first = found.find((f) => f.builder === candidate);
    if (first) return first;
  }
  throw new Error('no permit of the candidate builders is left in the inbox');
}

async function signIn(page: Page, hash: string): Promise<void> {
  await page.goto(`${testPageUrl()}${hash}`);
  await page.getByLabel('Email').fill('office@example.test');
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
}

const toast = (page: Page) => page.locator('.shell-toast');

async function lookProblems(
  page: Page,
  selector: string,
  name: string,
): Promise<Record<string, string[]>> {
  const found: Record<string, string[]> = {};
  await page.mouse.move(0, 0);
  for (const style of ['terracotta', 'editorial', 'concrete'])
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
        ...(await lowContrast(page, selector)),
        ...(await browserLooking(page, selector)),
      ];
      if (problems.length > 0) found[`${name} ${style} ${mode}`] = problems;
    }
  return found;
}

describe('contact search on the demo company', () => {
  it('searches a saved permit’s builder, uses its e-mail, reports its phone and lists it among the builders', async () => {
    const { permitId, builder } = await candidatePermit();
    const { name: BUILDER, email: EMAIL, phone: PHONE, host: HOST } = builder;
    const saved = await rpc<{ lead_id: string }>('crm_save_permit_as_lead', {
      p_permit_id: permitId,
      p_customer_id: null,
      p_create_customer: true,
    });
    const { page, context, errors } = await openPage(browser);
    await signIn(page, `#/leads/${saved.lead_id}`);
    const panel = page.locator('section.gx-panel', {
      has: page.getByRole('heading', { name: 'Contact search', exact: true }),
    });
    const pill = panel.getByRole('status');
    await expect.poll(() => pill.innerText()).toBe('Not searched yet');

    await panel.getByRole('button', { name: 'Find contact' }).click();
    await expect
      .poll(() => toast(page).innerText())
      .toMatch(/Finding contact… it takes about a minute\.|Contact search done\./);
    // The server's job searches the stand-in registry and website; the panel
    // asks again every 15 seconds while it runs.
    await expect.poll(() => pill.innerText(), { timeout: 60_000, interval: 1000 }).toBe('Found');
    await expect.poll(() => panel.innerText()).toContain(BUILDER);

    const email = panel.locator('li.ct-row', { hasText: EMAIL });
    const where = email.getByRole('link', { name: 'Their website · contact page' });
    expect(await where.getAttribute('href')).toBe(`http://${HOST}/contact-us`);
    expect(await where.getAttribute('rel')).toBe('noopener noreferrer');
    expect(await email.locator('.le-conf').innerText()).toBe('High confidence');
    await page.screenshot({ path: shotPath('contacts-found') });

    await email.getByRole('button', { name: 'Use' }).click();
    await expect
      .poll(() => toast(page).innerText())
      .toContain(`${EMAIL} is on the lead. Published on their own website: you may email it.`);
    await expect.poll(() => email.innerText()).toContain('On the lead');
    const consents = await call<{ basis: string; evidence: string }[]>(
      `/rest/v1/contact_consents?select=basis,evidence&tenant_id=eq.${COMPANY_A}&value_normalized=eq.${EMAIL}`,
    );
    expect(consents).toHaveLength(1);
    expect(consents[0]!.basis).toBe('published_business_contact');
    expect(consents[0]!.evidence).toBe(`http://${HOST}/contact-us`);
    const [lead] = await call<{ contact_email: string }[]>(
      `/rest/v1/leads?select=contact_email&id=eq.${saved.lead_id}`,
    );
    expect(lead!.contact_email).toBe(EMAIL);

    const phone = panel.locator('li.ct-row', { hasText: PHONE });
    await phone.getByRole('button', { name: 'Wrong' }).click();
    const reasons = phone.getByRole('group', { name: 'Why is it wrong?' });
    expect(await reasons.getByRole('radio').count()).toBe(2);
    await reasons.getByLabel('Does not work').check();
    await phone.getByRole('button', { name: 'Report' }).click();
    await expect
      .poll(() => toast(page).innerText())
      .toContain('Thanks — this contact is hidden for your company.');
    await expect.poll(() => panel.locator('li.ct-row', { hasText: PHONE }).count()).toBe(0);

    const panelLooks = await lookProblems(page, 'section.gx-panel:has(.ct-head)', 'panel');

    await page.evaluate(() => {
      document.documentElement.setAttribute('data-style', 'terracotta');
      document.documentElement.setAttribute('data-theme', 'light');
    });
    await page.getByRole('link', { name: 'Builders', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Builders' }).waitFor();
    const row = page.getByRole('row', {
      name: new RegExp(BUILDER.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'i'),
    });
    await expect.poll(() => row.innerText(), { timeout: 10_000 }).toContain(EMAIL);
    const cell = await row.innerText();
    expect(cell).toContain(HOST);
    expect(cell).toContain('Registered (active)');
    // The phone reported wrong is no longer offered as the builder's phone.
    expect(cell).not.toContain(PHONE);
    await page.screenshot({ path: shotPath('contacts-builders') });

    expect({ ...panelLooks, ...(await lookProblems(page, '.ct-page', 'builders')) }).toEqual({});
    expect(errors).toEqual([]);
    await context.close();
  }, 180_000);
});
