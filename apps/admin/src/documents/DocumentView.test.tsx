import { cleanup, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { defaultConfig } from './documentConfig';
import type { DocumentProps } from './documentModel';
import { DocumentView } from './DocumentView';
import { LEGACY_NOTE } from './LegacyDocument';
import { NEWER_RENDERER } from './ReferenceDocument';
import {
  draftEstimate,
  legacyInvoice,
  SAMPLE_CUSTOMER,
  SAMPLE_SETTINGS,
  sentChangeOrder,
  sentInvoice,
} from './testing/samples';

afterEach(cleanup);

function draw(props: DocumentProps) {
  render(<DocumentView {...props} />);
  return screen.getByRole('article');
}

const footRows = (article: HTMLElement) =>
  Array.from(article.querySelectorAll('tfoot tr')).map((row) => row.textContent);

describe('reference document', () => {
  it('marks a draft and numbers it by its heading alone', () => {
    const article = draw(draftEstimate());
    expect(article).toHaveProperty(
      'className',
      'print-doc reference-doc layout-reference logo-left',
    );
    expect(within(article).getByText('Draft — not sent')).toBeTruthy();
    expect(article.querySelector('.doc-num')?.textContent).toBe('Estimate—');
    expect(article.querySelector('.doc-dates')?.textContent).toBe(
      'Date: Oct 9, 2026Valid until: Nov 9, 2026',
    );
  });

  it('draws the logo, or the name mark when there is none, with no accent span for one word', () => {
    let article = draw(draftEstimate());
    expect(within(article).getByRole('img', { name: 'Cedar Ridge Builders logo' })).toBeTruthy();
    cleanup();
    article = draw({ ...draftEstimate(), logo: null, settings: { business_name: 'Birch' } });
    expect(article.querySelector('.logo-fallback')?.textContent).toBe('BIRCH');
    expect(article.querySelector('.logo-fallback .name-mark-rest')).toBeNull();
    cleanup();
    article = draw({ ...draftEstimate(), config: { ...defaultConfig(), show_logo: false } });
    expect(within(article).queryByRole('img')).toBeNull();
    expect(article.querySelector('.logo-fallback')?.textContent).toBe('CEDAR RIDGE BUILDERS');
  });

  it('prints only Total and GRAND TOTAL when there is no tax, each tax only when there is one', () => {
    const untaxed = {
      ...draftEstimate(),
      sums: { subtotal_cents: 1000, gst_cents: 0, pst_cents: 0, total_cents: 1000 },
    };
    expect(footRows(draw(untaxed))).toEqual(['Total$10.00', 'GRAND TOTAL$10.00']);
    cleanup();
    expect(footRows(draw(draftEstimate()))).toEqual([
      'Total$23,825.03',
      'GST (5 %)$1,190.00',
      'PST (7 %)$1,120.00',
      'GRAND TOTAL$26,135.03',
    ]);
  });

  it('shows an estimate its intro, scope, schedule, acceptance and closing', () => {
    const article = draw(draftEstimate());
    expect(
      within(article).getByText(
        'Thank you for the chance to quote on 300 Placeholder Lane, Langley, BC V2Y 1A1.',
      ),
    ).toBeTruthy();
    for (const title of [
      'Scope of Work',
      'Included',
      'Not Included',
      'Payment Schedule',
      'Acceptance',
    ]) {
      expect(within(article).getByText(title)).toBeTruthy();
    }
    expect(within(article).getByText('100% paid cumulative')).toBeTruthy();
    expect(within(article).getByText('Payment due within 30 days of invoice date.')).toBeTruthy();
    expect(
      Array.from(article.querySelectorAll('.sign-place')).map((place) => place.textContent),
    ).toEqual(['Accepted by (print)', 'Signature', 'Date']);
    expect(article.querySelector('.badges')?.textContent).toBe(
      'Licensed & insuredWorkSafeBC covered',
    );
  });

  it('leaves out the contact card and the acceptance when the configuration says so', () => {
    const config = { ...defaultConfig(), show_contact: false, show_acceptance: false };
    const article = draw({ ...draftEstimate(), config });
    expect(within(article).queryByText('Contact')).toBeNull();
    expect(within(article).queryByText('Acceptance')).toBeNull();
  });

  it('bills an invoice: payment days in its terms, the balance due, progress details', () => {
    const article = draw(sentInvoice());
    expect(within(article).getByText('Bill To')).toBeTruthy();
    expect(within(article).getByText('Payment due within 15 days of invoice date.')).toBeTruthy();
    expect(article.querySelector('.bal-box')?.textContent).toMatch(/^Balance Due\$\d/);
    expect(within(article).getByText('Progress 60 % complete to date')).toBeTruthy();
    expect(within(article).queryByText('Acceptance')).toBeNull();
  });

  it('takes company, look and footer from the issued snapshot, not from today’s settings', () => {
    const article = draw(sentChangeOrder());
    expect(article.className).toContain('layout-compact');
    expect(article.style.getPropertyValue('--ref-accent')).toBe('#245D63');
    // The snapshot has no logo: the name mark of the snapshot's business name.
    expect(article.querySelector('.logo-fallback')?.textContent).toBe('CEDAR RIDGE BUILDERS LTD.');
    expect(article.querySelector('.pv-footer')?.textContent).toBe(
      'office@example.test · (250) 555-0123 · Cheques payable to Cedar Ridge Builders Ltd.',
    );
    expect(article.querySelector('.doc-num')?.textContent).toBe('CO-1002');
  });

  it('footers with the configuration’s footer first, then the page’s, then the claims', () => {
    const props = { ...draftEstimate(), settings: { business_email: 'a@example.test' } };
    const footer = (config: object, footerText = '') =>
      draw({
        ...props,
        config: { ...defaultConfig(), ...config },
        footer: footerText,
      }).querySelector('.pv-footer')?.textContent;
    expect(footer({ footer: 'Own footer', claims: 'Claim' }, 'Page')).toBe(
      'a@example.test · Own footer',
    );
    cleanup();
    expect(footer({ claims: 'Claim' }, 'Page')).toBe('a@example.test · Page');
    cleanup();
    expect(footer({ claims: 'Claim' })).toBe('a@example.test · Claim');
  });

  it('draws only the renderer alert for a snapshot of an unknown version', () => {
    const props = sentInvoice();
    render(
      <DocumentView {...props} snapshot={{ ...(props.snapshot as object), schema_version: 2 }} />,
    );
    expect(screen.getByRole('alert').textContent).toBe(NEWER_RENDERER);
    expect(screen.queryByRole('article')).toBeNull();
  });
});

describe('what each document prints', () => {
  it('draws a draft from the draft, not from the copy it was sent as before', () => {
    const sent = sentInvoice();
    const article = draw({
      ...sent,
      draft: true,
      customer: { ...SAMPLE_CUSTOMER, name: 'Corrected Customer Ltd' },
      settings: { ...SAMPLE_SETTINGS, business_name: 'Cedar Ridge Builders (new name)' },
    });
    expect(within(article).getByText('Corrected Customer Ltd')).toBeTruthy();
    expect(within(article).queryByText('Birch Homes')).toBeNull();
    expect(article.querySelector('.logo-fallback')).toBeNull();
    expect(within(article).getByRole('img').getAttribute('alt')).toBe(
      'Cedar Ridge Builders (new name) logo',
    );
    // The draft's own wording, not the snapshot's.
    expect(within(article).queryByText('Thank you for your business.')).toBeNull();
  });

  it('fills the payment days of a sent estimate from its copy, and will not print brackets', () => {
    const estimate = (termsDays: number | null) => {
      const draft = draftEstimate();
      return {
        ...draft,
        draft: false,
        numberText: 'EST-1001',
        snapshot: {
          schema_version: 1,
          config: draft.config,
          company: SAMPLE_SETTINGS,
          customer: SAMPLE_CUSTOMER,
          project: { name: 'Harbourview Duplex', site_address: '' },
          document: { kind: 'estimate', number_text: 'EST-1001', terms_days: termsDays },
          lines: draft.lines,
        },
      };
    };
    let article = draw(estimate(45));
    expect(within(article).getByText('Payment due within 45 days of invoice date.')).toBeTruthy();
    expect(article.dataset.printProblem).toBeUndefined();
    cleanup();
    // An older copy that never recorded its terms takes the terms known today...
    article = draw(estimate(null));
    expect(within(article).getByText('Payment due within 30 days of invoice date.')).toBeTruthy();
    cleanup();
    // ...and one with nothing to fill it from is not printed with brackets.
    article = draw({ ...estimate(null), termsDays: null });
    expect(article.dataset.printProblem).toBe(
      'Printing stopped: this sent copy still shows “[days]” in its wording, and nothing recorded with it fills that in. Print the current document instead.',
    );
    cleanup();
    // A draft may still be printed to look at.
    article = draw({ ...draftEstimate(), termsDays: null });
    expect(article.dataset.printProblem).toBeUndefined();
  });

  it('prints a change order as one: what it changes and the contract before and after', () => {
    // Copied from the estimate template, with its introduction and schedule.
    const order = sentChangeOrder();
    const estimateWording = (draftEstimate().config as { content: object }).content;
    const article = draw({
      ...order,
      snapshot: { ...(order.snapshot as object), content: estimateWording },
    });
    const text = article.textContent ?? '';
    expect(text).toContain('Changes to the Contract');
    expect(text).not.toContain('Itemized Pricing');
    expect(text).not.toContain('Payment Schedule');
    expect(text).not.toContain('Thank you for the chance to quote');
    const rows = Array.from(article.querySelectorAll('.contract-change tr')).map(
      (row) => row.textContent,
    );
    // The change itself: $8,500.00 of deck less the $1,200.50 credit.
    expect(rows).toEqual([
      'Original contract (EST-1001 · Harbourview Duplex framing)$23,825.03',
      'Change order accepted before this one$1,500.00',
      'Contract before this change order$25,325.03',
      'This change order$7,299.50',
      'New contract total$32,624.53',
    ]);
  });

  it('names each line’s tax when the lines mix them, and leaves it out when they share one', () => {
    const mixed = draw(sentInvoice());
    expect(
      Array.from(mixed.querySelectorAll('tbody td.tax')).map((cell) => cell.textContent),
    ).toEqual(['GST', 'GST + PST', 'GST']);
    expect(within(mixed).getByRole('columnheader', { name: 'Tax' })).toBeTruthy();
    expect(footRows(mixed)[0]).toMatch(/^Total\$/);
    cleanup();
    const invoice = sentInvoice();
    const single = draw({
      ...invoice,
      snapshot: null,
      draft: true,
      lines: invoice.lines.map((line) => ({ ...line, tax_code: 'gst' })),
    });
    expect(single.querySelector('.tax')).toBeNull();
  });
});

describe('legacy document', () => {
  it('draws a sent document without a snapshot in the legacy layout, GST row always', () => {
    const props = {
      ...legacyInvoice(),
      sums: { subtotal_cents: 1000, gst_cents: 0, pst_cents: 0, total_cents: 1000 },
    };
    const article = draw(props);
    expect(article.className).toBe('print-doc bill-doc');
    expect(screen.getByText(LEGACY_NOTE)).toBeTruthy();
    const sums = Array.from(article.querySelectorAll('.bill-sums tr')).map(
      (row) => row.textContent,
    );
    expect(sums).toEqual([
      'Subtotal$10.00',
      'GST 5 %$0.00',
      'Total (CAD)$10.00',
      'Paid$0.00',
      'Balance owing$10.00',
    ]);
    expect(within(article).getByText('GST 987654321 RT 0002', { exact: false })).toBeTruthy();
  });

  it('says "No number yet" and "No lines yet." for a sent document without them', () => {
    render(<DocumentView {...legacyInvoice()} numberText={null} lines={[]} />);
    const legacy = screen.getByRole('article');
    expect(within(legacy).getByText('No number yet')).toBeTruthy();
    expect(within(legacy).getByText('No lines yet.')).toBeTruthy();
  });
});
