import './billing.css';
import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import type { DocumentSums } from '../money-rules/billingMath';
import type { LookupsState } from './lookups';
import { LookupsPending } from './LookupsPending';

export interface SumsBoxProps {
  sums: DocumentSums;
  gstRateBp: number;
  pstRateBp: number;
  /** The owning page's note, e.g. which rates the preview uses. */
  note: string;
  /** An invoice that keeps a holdback: the work it bills and what it keeps, before the subtotal. */
  holdback?: { rate_bp: number; work_cents: number; holdback_cents: number } | null;
}

/** Subtotal, taxes and total of a document, under its lines. */
export function SumsBox({ sums, gstRateBp, pstRateBp, note, holdback }: SumsBoxProps) {
  const last = holdback ? 'Amount due' : 'Total';
  const rows: Array<[string, number]> = [
    ...(holdback
      ? ([
          ['This invoice', holdback.work_cents],
          [`Less holdback ${percentText(holdback.rate_bp)}`, -holdback.holdback_cents],
          ['Amount before tax', sums.subtotal_cents],
        ] as Array<[string, number]>)
      : ([['Subtotal', sums.subtotal_cents]] as Array<[string, number]>)),
    [`GST ${percentText(gstRateBp)}`, sums.gst_cents],
    [`PST ${percentText(pstRateBp)}`, sums.pst_cents],
    [last, sums.total_cents],
  ];
  return (
    <div class="bill-sums-box">
      <dl>
        {rows.map(([label, cents]) => (
          <div key={label} class={label === last ? 'bill-sum-total' : undefined}>
            <dt>{label}</dt>
            <dd class="gx-num">{moneyWithCents(cents)}</dd>
          </div>
        ))}
      </dl>
      {note && <p class="bill-sums-note">{note}</p>}
    </div>
  );
}

/** A draft's sums at the company's rates, or what stands in until the rates are read. */
export function DraftSumsBox({ lookups, ...sums }: SumsBoxProps & { lookups: LookupsState }) {
  return lookups.status === 'ready' ? <SumsBox {...sums} /> : <LookupsPending state={lookups} />;
}
