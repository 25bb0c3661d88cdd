import type { Browser, BrowserContext, Page } from 'playwright-core';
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

// Customers and billing settings in the built app, signed in as the seeded
// office person, against the seeded backend.

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';

let browser: Browser;

beforeAll(async () => {
  browser = await launch();
});

afterAll(async () => {
  await close(browser);
});

async function openAs(
  email: string,
  fragment: string,
  heading: string,
): Promise<{ page: Page; context: BrowserContext; errors: string[] }> {
  const opened = await openPage(browser);
  const { page } = opened;
  await page.goto(`${testPageUrl()}${fragment}`);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(seedPassword());
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.getByRole('heading', { level: 1, name: heading }).waitFor();
  return opened;
}

/** A REST read as a seeded person, outside the page. */
async function read(email: string, path: string): Promise<Record<string, unknown>[]> {
  const { access_token } = await passwordSession(email);
  const response = await fetch(`${backendUrl()}/rest/v1/${path}`, {
    headers: { apikey: publishableKey(), Authorization: `Bearer ${access_token}` },
  });
  expect(response.status).toBe(200);
  return (await response.json()) as Record<string, unknown>[];
}

const toast = (page: Page) => page.locator('.shell-toast');

describe('customers and billing settings against the backend', () => {
  it('adds a customer, fills in its details, and deletes it with Undo', async () => {
    const { page, context, errors } = await openAs(
      'office@example.test',
      '#/customers',
      'Customers',
    );
    await page.getByRole('button', { name: 'New customer' }).first().click();
    const quickForm = page.getByRole('form', { name: 'New customer' });
    await quickForm.getByLabel('Company name').fill('Fake Spruce Builders');
    await quickForm.getByLabel('Customer type').selectOption('developer');
    await page.getByRole('button', { name: 'Add customer' }).click();

    await page.getByRole('heading', { level: 1, name: 'Fake Spruce Builders' }).waitFor();
    await toast(page)
      .getByText('Customer “Fake Spruce Builders” added. Add the contact and billing details.')
      .waitFor();
    const id = new URL(page.url()).hash.replace('#/customers/', '');
    await expect(page.getByRole('button', { name: 'Saved' }).isDisabled()).resolves.toBe(true);

    await page.getByLabel('Contact person').fill('Fake Person');
    await page
      .getByRole('textbox', { name: 'Phone (optional)', exact: true })
      .fill('(604) 555-0142 x7');
    await page
      .getByRole('textbox', { name: 'Email (optional)', exact: true })
      .fill('Fake.Person@EXAMPLE.test');
    await page.getByLabel('Street / mailing address').fill('12 Fake Street');
    await page.getByLabel('City / municipality').fill('Testville');
    await page.getByLabel('Province / territory').selectOption('BC');
    await page.getByLabel('Postal code').fill('v0v0v0');
    await page.getByLabel('GST number').fill('123456789-rt-0001');
    await page.getByLabel('Payment terms (days)').fill('45');
    await page.getByRole('button', { name: 'Save customer' }).click();
    await toast(page).getByText('Customer saved.').waitFor();
    await page.getByRole('button', { name: 'Saved' }).waitFor();

    const [stored] = await read(
      'office@example.test',
      `customers?select=customer_type,contact_name,contact_phone,contact_email,billing_address,gst_number,payment_terms_days&id=eq.${id}`,
    );
    expect(stored).toEqual({
      customer_type: 'developer',
      contact_name: 'Fake Person',
      contact_phone: '+16045550142 ext. 7',
      contact_email: 'Fake.Person@example.test',
      billing_address: '12 Fake Street\nTestville BC V0V 0V0',
      gst_number: '123456789RT0001',
      payment_terms_days: 45,
    });
    await expect(page.getByLabel('GST number').inputValue()).resolves.toBe('123456789 RT 0001');
    await page.screenshot({ path: shotPath('customer-page') });

    await page.getByRole('button', { name: 'Delete customer' }).click();
    await page.getByRole('heading', { level: 1, name: 'Customers' }).waitFor();
    await toast(page).getByText('Customer “Fake Spruce Builders” deleted.').waitFor();
    await expect(read('office@example.test', `customers?select=id&id=eq.${id}`)).resolves.toEqual(
      [],
    );
    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await page.getByRole('heading', { level: 1, name: 'Fake Spruce Builders' }).waitFor();
    await expect(
      read('office@example.test', `customers?select=contact_email&id=eq.${id}`),
    ).resolves.toEqual([{ contact_email: 'Fake.Person@example.test' }]);

    expect(errors).toEqual([]);
    await context.close();
  });

  it('finds customers by name and type and shows their open leads', async () => {
    const { page, context } = await openAs('owner@example.test', '#/customers', 'Customers');
    const table = page.getByRole('table', { name: 'Customers' });
    await table.getByRole('row').nth(1).waitFor();
    await expect(table.getByRole('columnheader', { name: 'Open leads' }).count()).resolves.toBe(1);
    await page.getByRole('searchbox', { name: 'Search customers' }).fill('zzz no such customer');
    await table.getByText('No customer matches.').waitFor();
    await page.getByRole('searchbox', { name: 'Search customers' }).fill('');
    await page
      .getByRole('tablist', { name: 'Customer type' })
      .getByRole('tab', { name: 'Homeowner' })
      .click();
    await expect(
      page.getByRole('tab', { name: 'Homeowner', selected: true }).count(),
    ).resolves.toBe(1);
    await context.close();
  });

  it('finds a customer and a project by their address in quick search', async () => {
    const { page, context, errors } = await openAs(
      'office@example.test',
      '#/customers',
      'Customers',
    );
    await page.keyboard.press('Control+K');
    const search = page.getByRole('dialog', { name: 'Search' });
    const box = search.getByRole('textbox', { name: 'Search' });
    await box.fill('marine drive');
    await expect(
      search.getByRole('button', { name: /^Coastline Homes Ltd/ }).textContent(),
    ).resolves.toBe('Coastline Homes LtdCustomer · 880 Marine Drive');
    await box.fill('pinetree');
    const project = search.getByRole('button', { name: /^Westridge Townhomes/ });
    await expect(project.textContent()).resolves.toBe(
      'Westridge TownhomesProject (closed) · 1450 Pinetree Way',
    );
    await project.click();
    await page.getByRole('heading', { level: 1, name: 'Westridge Townhomes' }).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  });

  it('saves billing settings with the numbers locked, and Undo puts them back', async () => {
    const { page, context, errors } = await openAs(
      'office@example.test',
      '#/billing-settings',
      'Billing settings',
    );
    const [before] = await read(
      'office@example.test',
      `billing_settings?select=invoice_prefix,gst_rate_bp,next_invoice_number,invoice_note&tenant_id=eq.${COMPANY_A}`,
    );
    const nextInvoice = page.getByLabel('Next invoice number');
    await expect(nextInvoice.getAttribute('readonly')).resolves.not.toBeNull();
    await page.getByText('Locked: invoices are numbered with no gaps.').waitFor();

    await page.getByLabel('Invoice prefix').fill('AR-');
    await page.getByLabel('GST rate (%)').fill('30');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('GST rate: a percent from 0 to 25, e.g. 5.').waitFor();

    await page.getByLabel('GST rate (%)').fill('5.5');
    await page
      .getByLabel('Note at the bottom of every invoice')
      .fill('  Cheques to Fake Builders.  ');
    await expect(page.getByText('Next invoice: ').textContent()).resolves.toContain(
      `AR-${String(before!.next_invoice_number)}`,
    );
    await page.getByRole('button', { name: 'Save settings' }).click();
    await toast(page).getByText('Billing settings saved.').waitFor();
    await page.getByRole('button', { name: 'Saved' }).waitFor();
    await expect(
      read(
        'office@example.test',
        `billing_settings?select=invoice_prefix,gst_rate_bp,next_invoice_number,invoice_note&tenant_id=eq.${COMPANY_A}`,
      ),
    ).resolves.toEqual([
      {
        invoice_prefix: 'AR-',
        gst_rate_bp: 550,
        next_invoice_number: before!.next_invoice_number,
        invoice_note: 'Cheques to Fake Builders.',
      },
    ]);

    await toast(page).getByRole('button', { name: 'Undo' }).click();
    await toast(page).getByText('Undone.').waitFor();
    await expect(
      read(
        'office@example.test',
        `billing_settings?select=invoice_prefix,gst_rate_bp,next_invoice_number,invoice_note&tenant_id=eq.${COMPANY_A}`,
      ),
    ).resolves.toEqual([before]);
    await expect(page.getByLabel('Invoice prefix').inputValue()).resolves.toBe(
      before!.invoice_prefix,
    );
    expect(errors).toEqual([]);
    await context.close();
  });
});
