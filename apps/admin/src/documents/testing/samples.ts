// Sample documents of every family, shared by the component tests and the
// browser test that prints them. Figures come from the billing rules, so the
// sums always match the lines.
import { documentSums, lineAmountCents, progressAmount } from '../../money-rules/billingMath';
import holdbackCases from '../../money-rules/holdbackCases.json';
import type { StoredLine } from '../../money-rules/lineRows';
import { defaultConfig, STANDARD_CLOSING, STANDARD_TERMS } from '../documentConfig';
import type { BusinessDetails, DocumentCustomer, DocumentProps } from '../documentModel';
import type { Branding } from '../reportBranding';

// A 48 × 16 logo in the accent colour.
export const SAMPLE_LOGO =
  'iVBORw0KGgoAAAANSUhEUgAAADAAAAAQCAIAAADfzGvmAAAAJElEQVR42mOY46U2qBDDqINGHTTqoFEHjTpo1EGjDhp1EH0RAGCjJC6Bca/EAAAAAElFTkSuQmCC';

export const SAMPLE_SETTINGS: BusinessDetails = {
  business_name: 'Cedar Ridge Builders',
  business_address: '120 Fake Street, Unit 4, Kelowna, BC V1Y 0A1',
  business_phone: '+12505550123',
  business_email: 'office@example.test',
  gst_number: '123456789RT0001',
  pst_number: 'PST-1234-5678',
  invoice_note: 'Cheques payable to Cedar Ridge Builders Ltd.',
};

export const SAMPLE_CUSTOMER: DocumentCustomer = {
  name: 'Birch Homes',
  contact_name: 'Dana Birch',
  contact_phone: '+16045550199',
  contact_email: 'dana@example.test',
  billing_address: '88 Sample Avenue\nVancouver BC V5K 0A1',
  gst_number: '987654321RT0002',
};

function typed(
  position: number,
  description: string,
  quantity: string,
  unit: string | null,
  unitPriceCents: number,
  taxCode: string,
): StoredLine {
  return {
    position,
    description,
    quantity,
    unit,
    unit_price_cents: unitPriceCents,
    amount_cents: lineAmountCents(quantity, unitPriceCents)!,
    tax_code: taxCode,
  };
}

function priced(lines: StoredLine[], gst = 500, pst = 700) {
  return { lines, gstRateBp: gst, pstRateBp: pst, sums: documentSums(lines, gst, pst) };
}

const base = {
  settings: SAMPLE_SETTINGS,
  companyName: 'Cedar Ridge',
  customer: SAMPLE_CUSTOMER,
  projectName: 'Harbourview Duplex',
  siteAddress: '300 Placeholder Lane, Langley, BC V2Y 1A1',
  notes: null,
  footer: '',
  config: null,
  content: null,
  snapshot: null,
  logo: SAMPLE_LOGO,
} satisfies Partial<DocumentProps>;

/** A draft estimate with every optional part of the wording. */
export function draftEstimate(): DocumentProps {
  return {
    ...base,
    family: 'estimate',
    heading: 'Estimate',
    numberText: null,
    draft: true,
    facts: [
      { label: 'Date', value: '2026-10-09', isDate: true },
      { label: 'Valid until', value: '2026-11-09', isDate: true },
    ],
    ...priced([
      typed(1, 'Wall framing, level 1\nStuds at 16 in. centres', '1200', 'sq ft', 650, 'gst'),
      typed(2, 'Roof trusses', '1', null, 1_600_000, 'gst_pst'),
      typed(3, 'Site clean-up', '2.5', 'h', 1001, 'none'),
    ]),
    notes: 'Prices hold for 30 days.\nPermit fees are extra.',
    termsDays: 30,
    config: {
      ...defaultConfig(),
      claims: 'Licensed & insured\nWorkSafeBC covered',
      content: {
        intro: 'Thank you for the chance to quote on [job].\nWe build to code and on time.',
        included: ['Framing of all walls', 'Roof trusses and sheathing'],
        excluded: ['Permit fees', 'Electrical'],
        terms: [STANDARD_TERMS[0]!],
        closing: STANDARD_CLOSING,
        milestones: [
          { label: 'Deposit', description: 'On signing', percent: '33.33' },
          { label: 'Framing', description: 'Walls up', percent: '33.33' },
          { label: 'Completion', description: '', percent: '33.34' },
        ],
      },
    },
  };
}

/** A sent change order with its issued snapshot, adding work and taking some off. */
export function sentChangeOrder(): DocumentProps {
  const figures = priced([
    typed(1, 'Extra deck, 12 × 16 ft', '1', null, 850_000, 'gst_pst'),
    typed(2, 'Credit: skylight removed from scope', '1', null, -120_050, 'gst_pst'),
  ]);
  return {
    ...base,
    family: 'estimate',
    heading: 'Change order',
    numberText: 'CO-1002',
    draft: false,
    kind: 'change_order',
    facts: [{ label: 'Date', value: '2026-10-20', isDate: true }],
    ...figures,
    snapshot: {
      schema_version: 1,
      issued_at: '2026-10-20T17:00:00Z',
      config: { ...defaultConfig(), accent: '#245D63', layout: 'compact', show_acceptance: true },
      content: { intro: '', included: [], excluded: [], terms: [], closing: '', milestones: [] },
      company: { ...SAMPLE_SETTINGS, business_name: 'Cedar Ridge Builders Ltd.' },
      customer: SAMPLE_CUSTOMER,
      project: { name: 'Harbourview Duplex', site_address: '300 Placeholder Lane, Langley, BC' },
      logo: null,
      document: { kind: 'change_order', number_text: 'CO-1002', terms_days: 30 },
      contract: {
        original: {
          number_text: 'EST-1001',
          title: 'Harbourview Duplex framing',
          subtotal_cents: 2_382_503,
        },
        changes_before_cents: 150_000,
        changes_before_count: 1,
        contract_before_cents: 2_532_503,
      },
      lines: figures.lines,
    },
  };
}

/** A sent invoice billing progress on the contract, part paid. */
export function sentInvoice(): DocumentProps {
  const framing = progressAmount({ amount_cents: 780_000, billed_cents: 234_000 }, 6000);
  const trusses = progressAmount({ amount_cents: 1_600_000, billed_cents: 0 }, 10_000);
  const lines: StoredLine[] = [
    {
      position: 1,
      description: 'Wall framing, level 1',
      quantity: null,
      unit: null,
      unit_price_cents: null,
      amount_cents: framing.amount_cents,
      tax_code: 'gst',
      contract_line_id: 'c1000000-0000-4000-8000-000000000001',
      progress_to_date_bp: 6000,
    },
    {
      position: 2,
      description: 'Roof trusses',
      quantity: null,
      unit: null,
      unit_price_cents: null,
      amount_cents: trusses.amount_cents,
      tax_code: 'gst_pst',
      contract_line_id: 'c1000000-0000-4000-8000-000000000002',
      progress_to_date_bp: 10_000,
    },
    typed(3, 'Dumpster rental', '2', 'week', 45_000, 'gst'),
  ];
  const figures = priced(lines);
  return {
    ...base,
    family: 'invoice',
    heading: 'Invoice',
    numberText: 'INV-1001',
    draft: false,
    facts: [
      { label: 'Date', value: '2026-10-31', isDate: true },
      { label: 'Due date', value: '2026-11-15', isDate: true },
    ],
    ...figures,
    paidCents: 500_000,
    termsDays: 15,
    footer: SAMPLE_SETTINGS.invoice_note!,
    snapshot: {
      schema_version: 1,
      issued_at: '2026-10-31T17:00:00Z',
      config: { ...defaultConfig(), footer: 'Thank you for your business.' },
      content: {
        intro: '',
        included: [],
        excluded: [],
        terms: STANDARD_TERMS,
        closing: STANDARD_CLOSING,
        milestones: [],
      },
      company: SAMPLE_SETTINGS,
      customer: SAMPLE_CUSTOMER,
      project: { name: 'Harbourview Duplex', site_address: '300 Placeholder Lane, Langley, BC' },
      logo: SAMPLE_LOGO,
      document: { kind: 'invoice', number_text: 'INV-1001', terms_days: 15 },
      lines,
    },
  };
}

/** An invoice sent before snapshots were kept: the legacy layout. */
export function legacyInvoice(): DocumentProps {
  return {
    ...sentInvoice(),
    numberText: 'INV-0907',
    snapshot: null,
    ...priced([typed(1, 'Foundation forming', '1', null, 1_234_500, 'gst')]),
    paidCents: 0,
  };
}

/** An invoice long enough to run over several Letter pages. */
export function longInvoice(lineCount = 60): DocumentProps {
  const lines = Array.from({ length: lineCount }, (_, index) =>
    typed(
      index + 1,
      `Line item ${index + 1}\nMaterials and labour, phase ${index + 1}`,
      '3',
      'ea',
      12_345 + index,
      'gst',
    ),
  );
  return { ...sentInvoice(), numberText: 'INV-1099', paidCents: 0, ...priced(lines) };
}

export const SAMPLE_BRANDING: Branding = {
  companyName: 'Cedar Ridge Builders',
  logo: `data:image/png;base64,${SAMPLE_LOGO}`,
  config: {
    ...defaultConfig(),
    claims: 'COR certified',
    footer: 'Cedar Ridge Builders · Kelowna, BC',
  },
};

/**
 * The worked example's 60 % invoice (money-rules/holdbackCases.json), sent
 * with a 10 % holdback: its snapshot holds the progress billing of every
 * contract line and what was held with it.
 */
export function holdbackInvoice(): DocumentProps {
  const invoice = holdbackCases.invoices[1]!;
  const rows = invoice.rows.map((row) => {
    const line = holdbackCases.contract.find((c) => c.position === row.position)!;
    return { ...row, ...line, progress_to_date_bp: invoice.progress_bp };
  });
  const lines: StoredLine[] = rows.map((row) => ({
    position: row.position,
    description: row.description,
    quantity: null,
    unit: null,
    unit_price_cents: null,
    amount_cents: row.this_invoice_cents,
    tax_code: row.tax_code,
    contract_line_id: `c1000000-0000-4000-8000-00000000000${row.position}`,
    progress_to_date_bp: invoice.progress_bp,
    holdback_cents: row.holdback_cents,
  }));
  const sent = sentInvoice();
  return {
    ...sent,
    numberText: 'INV-1002',
    lines,
    gstRateBp: holdbackCases.gst_rate_bp,
    pstRateBp: holdbackCases.pst_rate_bp,
    sums: {
      subtotal_cents: invoice.subtotal_cents,
      gst_cents: invoice.gst_cents,
      pst_cents: invoice.pst_cents,
      total_cents: invoice.total_cents,
    },
    paidCents: 0,
    snapshot: {
      ...(sent.snapshot as Record<string, unknown>),
      document: {
        kind: 'invoice',
        number_text: 'INV-1002',
        terms_days: 15,
        subtotal_cents: invoice.subtotal_cents,
        holdback_rate_bp: holdbackCases.holdback_rate_bp,
        holdback_cents: invoice.holdback_cents,
        holdback_held_cents: invoice.held_after_cents,
        progress_billing: rows.map((row) => ({
          position: row.position,
          description: row.description,
          tax_code: row.tax_code,
          contract_value_cents: row.amount_cents,
          billed_before_cents: row.billed_before_cents,
          this_invoice_cents: row.this_invoice_cents,
          holdback_cents: row.holdback_cents,
          progress_to_date_bp: row.progress_to_date_bp,
        })),
      },
      lines,
    },
  };
}

/** The release of the worked example's holdback, sent with the invoices it released. */
export function holdbackRelease(): DocumentProps {
  const { release } = holdbackCases;
  const lines = release.lines.map((line, index) =>
    typed(index + 1, 'Holdback release', '1', null, line.amount_cents, line.tax_code),
  );
  const sent = sentInvoice();
  return {
    ...sent,
    numberText: 'INV-1004',
    ...priced(lines),
    paidCents: 0,
    snapshot: {
      ...(sent.snapshot as Record<string, unknown>),
      document: {
        kind: 'holdback_release',
        number_text: 'INV-1004',
        terms_days: 15,
        holdback_release: {
          completed_on: '2026-11-20',
          release_on: '2027-01-14',
          invoices: holdbackCases.invoices.map((invoice, index) => ({
            number_text: `INV-100${index + 1}`,
            issue_date: `2026-${String(9 + index).padStart(2, '0')}-20`,
            rate_bp: holdbackCases.holdback_rate_bp,
            kept_cents: invoice.holdback_cents,
          })),
        },
      },
      lines,
    },
  };
}
