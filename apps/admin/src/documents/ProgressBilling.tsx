import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import type { DocumentSums } from '../money-rules/billingMath';
import {
  balanceToFinish,
  billedToDate,
  progressBillingTotals,
  RELEASE_DAYS,
} from '../money-rules/holdback';
import type { StoredLine } from '../money-rules/lineRows';
import type { DocumentHoldback, DocumentRelease } from './documentModel';
import { descriptionParts, documentDate, lineDetails } from './documentText';

/** A deduction as printed: -$1,570.37. */
const less = (cents: number) => moneyWithCents(cents === 0 ? 0 : -cents);

const title = (description: string) => descriptionParts(description).title;

export interface ProgressBillingProps {
  holdback: DocumentHoldback;
  /** The invoice's lines: the extra ones (not on the contract) print under the contract's. */
  lines: StoredLine[];
  sums: DocumentSums;
  gstRateBp: number;
  pstRateBp: number;
}

/**
 * A progress invoice that keeps a holdback, as the customer checks it: every
 * contract line with its value, what was billed before, this invoice, billed
 * to date, the balance to finish and the holdback kept; then the amount due,
 * this invoice less the holdback, with the taxes charged on that.
 */
export function ProgressBilling({
  holdback,
  lines,
  sums,
  gstRateBp,
  pstRateBp,
}: ProgressBillingProps) {
  const extras = lines.filter((line) => !line.contract_line_id);
  const totals = progressBillingTotals(holdback.progress);
  const rate = percentText(holdback.rate_bp);
  const extraWork = extras.reduce((sum, line) => sum + line.amount_cents, 0);
  const extraKept = extras.reduce((sum, line) => sum + (line.holdback_cents ?? 0), 0);
  return (
    <>
      <h3 class="section-title">Progress Billing</h3>
      <table class="pricing progress-billing">
        <thead>
          <tr>
            <th scope="col">Description</th>
            <th scope="col" class="amount">
              Contract value
            </th>
            <th scope="col" class="amount">
              Billed before
            </th>
            <th scope="col" class="amount">
              This invoice
            </th>
            <th scope="col" class="amount">
              Billed to date
            </th>
            <th scope="col" class="amount">
              Balance to finish
            </th>
            <th scope="col" class="amount">
              Holdback {rate}
            </th>
          </tr>
        </thead>
        <tbody>
          {holdback.progress.map((row) => (
            <tr key={`c${row.position}`}>
              <td>
                <b>{title(row.description)}</b>
                <span class="line-note">
                  {row.progress_to_date_bp === null
                    ? 'Not on this invoice'
                    : `${percentText(row.progress_to_date_bp)} complete to date`}
                </span>
              </td>
              <td class="amount">{moneyWithCents(row.contract_value_cents)}</td>
              <td class="amount">{moneyWithCents(row.billed_before_cents)}</td>
              <td class="amount">{moneyWithCents(row.this_invoice_cents)}</td>
              <td class="amount">{moneyWithCents(billedToDate(row))}</td>
              <td class="amount">{moneyWithCents(balanceToFinish(row))}</td>
              <td class="amount">{moneyWithCents(row.holdback_cents)}</td>
            </tr>
          ))}
          {extras.map((line) => (
            <tr key={`x${line.position}`}>
              <td>
                <b>{title(line.description)}</b>
                <span class="line-note">
                  {[lineDetails(line), 'Extra, not on the contract'].filter(Boolean).join(' · ')}
                </span>
              </td>
              <td class="amount">—</td>
              <td class="amount">—</td>
              <td class="amount">{moneyWithCents(line.amount_cents)}</td>
              <td class="amount">—</td>
              <td class="amount">—</td>
              <td class="amount">{moneyWithCents(line.holdback_cents ?? 0)}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr class="progress-totals">
            <th scope="row">Totals</th>
            <td class="amount">{moneyWithCents(totals.contract_value_cents)}</td>
            <td class="amount">{moneyWithCents(totals.billed_before_cents)}</td>
            <td class="amount">{moneyWithCents(totals.this_invoice_cents + extraWork)}</td>
            <td class="amount">{moneyWithCents(totals.billed_to_date_cents)}</td>
            <td class="amount">{moneyWithCents(totals.balance_to_finish_cents)}</td>
            <td class="amount">{moneyWithCents(totals.holdback_cents + extraKept)}</td>
          </tr>
        </tfoot>
      </table>

      <table class="totals holdback-sums">
        <tbody>
          <tr>
            <th scope="row">This invoice</th>
            <td class="amount">{moneyWithCents(holdback.work_cents)}</td>
          </tr>
          <tr>
            <th scope="row">Less holdback ({rate})</th>
            <td class="amount">{less(holdback.holdback_cents)}</td>
          </tr>
          <tr>
            <th scope="row">Amount before tax</th>
            <td class="amount">{moneyWithCents(sums.subtotal_cents)}</td>
          </tr>
          {sums.gst_cents !== 0 && (
            <tr>
              <th scope="row">GST ({percentText(gstRateBp)})</th>
              <td class="amount">{moneyWithCents(sums.gst_cents)}</td>
            </tr>
          )}
          {sums.pst_cents !== 0 && (
            <tr>
              <th scope="row">PST ({percentText(pstRateBp)})</th>
              <td class="amount">{moneyWithCents(sums.pst_cents)}</td>
            </tr>
          )}
          <tr class="grand">
            <th scope="row">AMOUNT DUE</th>
            <td class="amount">{moneyWithCents(sums.total_cents)}</td>
          </tr>
        </tbody>
      </table>
      <p class="holdback-note">{holdbackNote(holdback)}</p>
    </>
  );
}

/** The sentence under the sums: what is kept now and held in all, and when it is paid. */
export function holdbackNote(holdback: DocumentHoldback): string {
  const held =
    holdback.held_cents === null
      ? ''
      : `, ${moneyWithCents(holdback.held_cents)} held to date on this contract`;
  return `Holdback kept under the Builders Lien Act: ${moneyWithCents(holdback.holdback_cents)} on this invoice${held}. It is released with its GST ${RELEASE_DAYS} days after the work is completed.`;
}

/** What a release invoice releases: the invoices the holdback was kept on. */
export function ReleasedHoldback({ release }: { release: DocumentRelease }) {
  const total = release.invoices.reduce((sum, entry) => sum + entry.kept_cents, 0);
  const dates = [
    release.completed_on && `Contract completed ${documentDate(release.completed_on)}`,
    release.release_on && `due for release ${documentDate(release.release_on)}`,
  ].filter(Boolean);
  return (
    <div class="released-holdback">
      <h3 class="section-title">Holdback Released</h3>
      <table>
        <thead>
          <tr>
            <th scope="col">Kept on invoice</th>
            <th scope="col">Date</th>
            <th scope="col" class="amount">
              Holdback
            </th>
          </tr>
        </thead>
        <tbody>
          {release.invoices.map((entry) => (
            <tr key={entry.number_text}>
              <td>
                {entry.number_text}
                {entry.rate_bp !== null && ` (${percentText(entry.rate_bp)})`}
              </td>
              <td>{documentDate(entry.issue_date)}</td>
              <td class="amount">{moneyWithCents(entry.kept_cents)}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr class="grand">
            <th scope="row" colSpan={2}>
              Released on this invoice, before tax
            </th>
            <td class="amount">{moneyWithCents(total)}</td>
          </tr>
        </tfoot>
      </table>
      {dates.length > 0 && <p class="contract-note">{`${dates.join(', ')}.`}</p>}
    </div>
  );
}
