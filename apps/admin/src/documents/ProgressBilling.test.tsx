import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { DocumentProps } from './documentModel';
import { DocumentView } from './DocumentView';
import { revisionDocument } from './issuedRevision';
import { holdbackInvoice, holdbackRelease } from './testing/samples';

// A progress invoice that keeps a holdback prints every contract line's
// progress and the amount due after the holdback; a release invoice names
// what it releases. Both from the copy that was sent.

afterEach(cleanup);

function draw(props: DocumentProps) {
  render(<DocumentView {...props} />);
  return screen.getByRole('article');
}

const cells = (row: Element) =>
  Array.from(row.querySelectorAll('th, td')).map((cell) => cell.textContent);

describe('a progress invoice with a holdback', () => {
  it('prints each contract line and the totals the customer checks', () => {
    const article = draw(holdbackInvoice());
    const table = article.querySelector('table.progress-billing')!;
    expect(cells(table.querySelector('thead tr')!)).toEqual([
      'Description',
      'Contract value',
      'Billed before',
      'This invoice',
      'Billed to date',
      'Balance to finish',
      'Holdback 10 %',
    ]);
    expect(Array.from(table.querySelectorAll('tbody tr')).map(cells)).toEqual([
      [
        'Framing, levels 1 and 260 % complete to date',
        '$40,000.00',
        '$12,000.00',
        '$12,000.00',
        '$24,000.00',
        '$16,000.00',
        '$1,200.00',
      ],
      [
        'Supply of windows and exterior doors60 % complete to date',
        '$12,345.67',
        '$3,703.70',
        '$3,703.70',
        '$7,407.40',
        '$4,938.27',
        '$370.37',
      ],
      [
        'Change: added beam and posts at the kitchen opening60 % complete to date',
        '$3,210.50',
        '$0.00',
        '$1,926.30',
        '$1,926.30',
        '$1,284.20',
        '$192.63',
      ],
    ]);
    expect(cells(table.querySelector('tfoot tr')!)).toEqual([
      'Totals',
      '$55,556.17',
      '$15,703.70',
      '$17,630.00',
      '$33,333.70',
      '$22,222.47',
      '$1,763.00',
    ]);
    expect(Array.from(article.querySelectorAll('.holdback-sums tr')).map(cells)).toEqual([
      ['This invoice', '$17,630.00'],
      ['Less holdback (10 %)', '-$1,763.00'],
      ['Amount before tax', '$15,867.00'],
      ['GST (5 %)', '$793.35'],
      ['PST (7 %)', '$233.33'],
      ['AMOUNT DUE', '$16,893.68'],
    ]);
    expect(article.querySelector('.holdback-note')?.textContent).toBe(
      'Holdback kept under the Builders Lien Act: $1,763.00 on this invoice, $3,333.37 held to date on this contract. It is released with its GST 55 days after the work is completed.',
    );
    expect(article.textContent).not.toContain('Itemized Pricing');
  });

  it('prints an issued revision the same way, from its snapshot alone', () => {
    const sent = holdbackInvoice();
    const revision = revisionDocument(
      { revision: 1, snapshot: sent.snapshot, created_at: '2026-10-31T17:00:00Z' },
      'invoice',
    )!;
    const article = draw({ ...revision, sums: sent.sums });
    expect(article.querySelector('.progress-billing tfoot')?.textContent).toContain('$22,222.47');
  });
});

describe('a holdback release invoice', () => {
  it('names the invoices whose holdback it releases', () => {
    const article = draw(holdbackRelease());
    const released = article.querySelector('.released-holdback')!;
    expect(Array.from(released.querySelectorAll('tbody tr')).map(cells)).toEqual([
      ['INV-1001 (10 %)', 'Sep 20, 2026', '$1,570.37'],
      ['INV-1002 (10 %)', 'Oct 20, 2026', '$1,763.00'],
      ['INV-1003 (10 %)', 'Nov 20, 2026', '$2,222.25'],
    ]);
    expect(cells(released.querySelector('tfoot tr')!)).toEqual([
      'Released on this invoice, before tax',
      '$5,555.62',
    ]);
    expect(released.textContent).toContain(
      'Contract completed Nov 20, 2026, due for release Jan 14, 2027.',
    );
    // Its own lines and sums are an ordinary invoice's: the held amount and its taxes.
    expect(article.querySelector('.pricing tfoot .grand')?.textContent).toBe(
      'GRAND TOTAL$5,919.82',
    );
  });
});
