// The fake document the Documents panel draws with the configuration being
// edited, so the owner sees every part of the layout before saving.
import { documentSums } from '../money-rules/billingMath';
import type { StoredLine } from '../money-rules/lineRows';
import {
  STANDARD_CLOSING,
  STANDARD_TERMS,
  type DocumentConfig,
  type DocumentFamily,
} from '../documents/documentConfig';
import type { DocumentProps } from '../documents/documentModel';

const LINE_CENTS = 1_600_000;

function sampleLines(long: boolean): StoredLine[] {
  const count = long ? 35 : 2;
  return Array.from({ length: count }, (_, index) => {
    const title =
      index === 0
        ? 'Wood framing — complete scope per plans'
        : 'Additional scope per approved plans';
    return {
      position: index + 1,
      description: long ? `${title} — section ${index + 1}` : title,
      quantity: 1,
      unit: null,
      unit_price_cents: LINE_CENTS,
      amount_cents: LINE_CENTS,
      tax_code: 'gst',
    };
  });
}

/** A logo as the documents take it: base64 PNG without the data: prefix. */
export function logoData(logo: string | null): string | null {
  if (!logo) return null;
  return logo.replace(/^data:image\/png;base64,/, '');
}

/** The sample document of a family (report families show the estimate sample). */
export function sampleDocument(
  family: DocumentFamily,
  config: DocumentConfig,
  long: boolean,
  logo: string | null,
): DocumentProps {
  const lines = sampleLines(long);
  const invoice = family === 'invoice';
  const content = invoice
    ? {
        ...config.content,
        terms: config.content.terms.length > 0 ? config.content.terms : [...STANDARD_TERMS],
        closing: config.content.closing !== '' ? config.content.closing : STANDARD_CLOSING,
      }
    : config.content;
  return {
    family: invoice ? 'invoice' : 'estimate',
    heading: invoice ? 'Invoice' : 'Estimate',
    numberText: invoice ? 'INV-1001' : 'EST-1001',
    draft: false,
    settings: {
      business_name: 'Sample Construction Ltd',
      business_address: '100 Example Street\nTestville BC V0V 0V0',
      business_phone: '+16045550100',
      business_email: 'office@example.test',
      gst_number: null,
      pst_number: null,
      invoice_note: null,
    },
    companyName: 'Sample Construction Ltd',
    customer: {
      name: 'Example Customer Ltd',
      contact_name: 'Sample Contact',
      contact_phone: '+16045550101',
      contact_email: 'contact@example.test',
      billing_address: null,
    },
    projectName: 'Sample job',
    siteAddress: '200 Example Avenue, Testville BC V0V 0V0',
    facts: invoice
      ? [
          { label: 'Date', value: 'Oct 9, 2026' },
          { label: 'Due', value: 'Nov 8, 2026' },
        ]
      : [{ label: 'Date', value: '2026-10-09', isDate: true }],
    lines,
    gstRateBp: 500,
    pstRateBp: 0,
    sums: documentSums(lines, 500, 0),
    paidCents: invoice ? 100_000 : null,
    notes: null,
    footer: '',
    // The sample customer pays in 30 days, which fills [days] in either family.
    termsDays: 30,
    config,
    content,
    snapshot: null,
    logo: logoData(logo),
  };
}
