import { dayLabel } from '../core/dates';
import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import { taxLabel } from '../money-rules/billingMath';
import { gstNumberDisplay } from '../money-rules/gstNumber';
import type { DocumentProps } from './documentModel';
import { legacyQuantity } from './documentText';
import { TextLines } from './TextLines';
import { DRAFT_LINE } from './ReferenceDocument';

export const LEGACY_NOTE =
  'Original branding was not recorded for this older document. It uses the legacy layout.';

const joined = (parts: Array<string | null | undefined>) =>
  parts.filter((part): part is string => !!part && part.trim() !== '').join(' · ');

/** The layout of documents sent before issued snapshots were kept. */
export function LegacyDocument(props: DocumentProps) {
  const settings = props.settings ?? {};
  const customer = props.customer;
  const invoice = props.family === 'invoice';
  const paid = props.paidCents ?? 0;
  const gst = gstNumberDisplay(settings.gst_number);
  const customerGst = gstNumberDisplay(customer?.gst_number);
  return (
    <article class="print-doc bill-doc" aria-label={`${props.heading} document`}>
      {props.draft && <p class="ref-draft">{DRAFT_LINE}</p>}
      <header class="bill-head">
        <div>
          <strong class="bill-company">{settings.business_name || props.companyName}</strong>
          {settings.business_address && (
            <p>
              <TextLines text={settings.business_address} />
            </p>
          )}
          <p>{joined([settings.business_phone, settings.business_email])}</p>
          <p>
            {joined([gst && `GST ${gst}`, settings.pst_number && `PST ${settings.pst_number}`])}
          </p>
        </div>
        <div class="bill-title">
          <h2>{props.heading}</h2>
          <p>{props.numberText || 'No number yet'}</p>
          <dl>
            {props.facts.map((fact) => (
              <div key={fact.label}>
                <dt>{fact.label}</dt>
                <dd>{fact.isDate ? dayLabel(fact.value) : fact.value}</dd>
              </div>
            ))}
          </dl>
        </div>
      </header>
      <section class="bill-parties">
        <div>
          <h3>Bill to</h3>
          <p>
            <b>{customer?.name || '—'}</b>
            {customer?.contact_name && (
              <>
                <br />
                {customer.contact_name}
              </>
            )}
            {customer?.billing_address && (
              <>
                <br />
                <TextLines text={customer.billing_address} />
              </>
            )}
            {(customer?.contact_email || customer?.contact_phone) && (
              <>
                <br />
                {joined([customer?.contact_email, customer?.contact_phone])}
              </>
            )}
            {customerGst && (
              <>
                <br />
                GST {customerGst}
              </>
            )}
          </p>
        </div>
        <div>
          <h3>Project</h3>
          <p>
            {props.projectName}
            {props.siteAddress && (
              <>
                <br />
                <TextLines text={props.siteAddress} />
              </>
            )}
          </p>
        </div>
      </section>
      {props.lines.length === 0 ? (
        <p class="bill-empty">No lines yet.</p>
      ) : (
        <table class="bill-lines">
          <thead>
            <tr>
              <th scope="col">#</th>
              <th scope="col">Description</th>
              <th scope="col">Qty</th>
              <th scope="col" class="amount">
                Unit price
              </th>
              <th scope="col">Tax</th>
              <th scope="col" class="amount">
                Amount
              </th>
            </tr>
          </thead>
          <tbody>
            {props.lines.map((line, index) => (
              <tr key={line.position}>
                <td>{index + 1}</td>
                <td>
                  <TextLines text={line.description} />
                  {line.contract_line_id && line.progress_to_date_bp != null && (
                    <span class="line-note">
                      Progress: {percentText(line.progress_to_date_bp)} complete to date
                    </span>
                  )}
                </td>
                <td>{legacyQuantity(line)}</td>
                <td class="amount">
                  {line.unit_price_cents === null ? '' : moneyWithCents(line.unit_price_cents)}
                </td>
                <td>{taxLabel(line.tax_code)}</td>
                <td class="amount">{moneyWithCents(line.amount_cents)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <table class="bill-sums">
        <tbody>
          <tr>
            <th scope="row">Subtotal</th>
            <td class="amount">{moneyWithCents(props.sums.subtotal_cents)}</td>
          </tr>
          <tr>
            <th scope="row">GST {percentText(props.gstRateBp)}</th>
            <td class="amount">{moneyWithCents(props.sums.gst_cents)}</td>
          </tr>
          {props.sums.pst_cents !== 0 && (
            <tr>
              <th scope="row">PST {percentText(props.pstRateBp)}</th>
              <td class="amount">{moneyWithCents(props.sums.pst_cents)}</td>
            </tr>
          )}
          <tr class="bill-total">
            <th scope="row">Total (CAD)</th>
            <td class="amount">{moneyWithCents(props.sums.total_cents)}</td>
          </tr>
          {invoice && (
            <>
              <tr>
                <th scope="row">Paid</th>
                <td class="amount">{moneyWithCents(paid)}</td>
              </tr>
              <tr class="bill-total">
                <th scope="row">Balance owing</th>
                <td class="amount">{moneyWithCents(props.sums.total_cents - paid)}</td>
              </tr>
            </>
          )}
        </tbody>
      </table>
      {props.notes && (
        <section class="bill-notes">
          <h3>Notes</h3>
          <p>
            <TextLines text={props.notes} />
          </p>
        </section>
      )}
      {props.footer && (
        <footer class="bill-footer">
          <TextLines text={props.footer} />
        </footer>
      )}
    </article>
  );
}
