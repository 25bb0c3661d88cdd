import type { JSX } from 'preact';
import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import { phoneDisplay } from '../core/phone';
import { logoDataUrl } from '../core/shell/logo';
import { twoLineAddress } from '../core/twoLineAddress';
import { taxLabel } from '../money-rules/billingMath';
import { gstNumberDisplay } from '../money-rules/gstNumber';
import { PALETTE, type DocumentConfig } from './documentConfig';
import type { ChangeOrderContract, DocumentProps, Snapshot } from './documentModel';
import { referenceSources } from './documentModel';
import {
  badges,
  descriptionParts,
  documentDate,
  fillPlaceholders,
  introParagraphs,
  lineDetails,
  milestoneSchedule,
  mixesTaxCodes,
  unfilledPlaceholder,
  unfilledProblem,
} from './documentText';
import { NameMark } from './NameMark';
import { ProgressBilling, ReleasedHoldback } from './ProgressBilling';
import { TextLines } from './TextLines';

export const NEWER_RENDERER = 'This document needs a newer supported document renderer.';
export const DRAFT_LINE = 'Draft — not sent';

/** The paper colours and the configuration's accent and type, as CSS variables. */
export function referenceStyle(config: DocumentConfig): JSX.CSSProperties {
  const style: Record<string, string> = {};
  for (const [key, value] of Object.entries(PALETTE)) style[`--ref-${key}`] = value;
  style['--ref-accent'] = config.accent;
  style['--ref-heading-font'] = config.font === 'sans' ? PALETTE.sans : PALETTE.serif;
  style['--ref-sans'] = config.font === 'serif' ? PALETTE.serif : PALETTE.sans;
  return style as JSX.CSSProperties;
}

const joined = (parts: Array<string | null | undefined>, separator = ' · ') =>
  parts.filter((part): part is string => !!part && part.trim() !== '').join(separator);

/** The current layout of a printed estimate, change order or invoice. */
export function ReferenceDocument(props: DocumentProps & { parsedSnapshot: Snapshot | null }) {
  const snapshot = props.parsedSnapshot;
  if (!props.draft && snapshot && snapshot.schemaVersion !== 1) {
    return (
      <p class="doc-alert" role="alert">
        {NEWER_RENDERER}
      </p>
    );
  }
  const source = referenceSources(props, snapshot);
  const { config, content, company, customer } = source;
  const invoice = props.family === 'invoice';
  const logo = config.show_logo ? logoDataUrl(source.logo) : null;
  const claims = badges(config.claims);
  const gst = gstNumberDisplay(company.gst_number);
  const taxNumbers = joined([
    gst && `GST ${gst}`,
    company.pst_number && `PST ${company.pst_number}`,
  ]);
  const job = source.siteAddress || source.projectName;
  const footerText = config.footer || source.fallbackFooter || config.claims;
  const footerRest = joined([phoneDisplay(company.business_phone), footerText]);
  const paid = props.paidCents ?? 0;
  // A change order is no offer of its own: it prints what it changes and the
  // contract before and after, not the estimate's introduction or schedule.
  const changeOrder = !invoice && source.kind === 'change_order';
  const schedule =
    invoice || changeOrder ? [] : milestoneSchedule(content.milestones, props.sums.total_cents);
  const fill = (text: string) => fillPlaceholders(text, { days: source.termsDays, job });
  const intro = invoice || changeOrder ? [] : introParagraphs(content.intro, job);
  const included = content.included.map(fill);
  const excluded = content.excluded.map(fill);
  const terms = content.terms.map(fill);
  const closing = fill(content.closing);
  const unfilled = unfilledPlaceholder([...intro, ...included, ...excluded, ...terms, closing]);
  const taxColumn = mixesTaxCodes(props.lines);
  const labelSpan = taxColumn ? 3 : 2;

  return (
    <article
      class={`print-doc reference-doc layout-${config.layout} logo-${config.logo_position}`}
      aria-label={`${props.heading} document`}
      style={referenceStyle(config)}
      // A sent copy is never printed with a bracket in it: the print buttons stop on this.
      data-print-problem={!props.draft && unfilled ? unfilledProblem(unfilled) : undefined}
    >
      {props.draft && <p class="ref-draft">{DRAFT_LINE}</p>}
      <header class="pv-header">
        <div class="brand">
          {logo ? (
            <img class="brand-logo" src={logo} alt={`${source.companyName} logo`} />
          ) : (
            <div class="logo-fallback">
              <NameMark name={source.companyName} />
            </div>
          )}
          <p class="brand-sub">
            <TextLines text={twoLineAddress(company.business_address ?? '')} />
            <br />
            {joined([phoneDisplay(company.business_phone), company.business_email])}
            {taxNumbers && (
              <>
                <br />
                {taxNumbers}
              </>
            )}
          </p>
        </div>
        <div class="doc-meta">
          <h2 class="doc-type">{props.heading}</h2>
          <p class="doc-num">{props.numberText || `${props.heading}—`}</p>
          <p class="doc-dates">
            {props.facts.map((fact) => (
              <span key={fact.label}>
                <b>{fact.label}:</b> {fact.isDate ? documentDate(fact.value) : fact.value}
              </span>
            ))}
          </p>
          {claims.length > 0 && (
            <ul class="badges">
              {claims.map((claim) => (
                <li key={claim}>{claim}</li>
              ))}
            </ul>
          )}
        </div>
      </header>

      <section class="info-grid">
        <div class="info-card">
          <h3>{invoice ? 'Bill To' : 'To'}</h3>
          <p>
            <b>{customer?.name || '—'}</b>
            {customer?.billing_address && (
              <>
                <br />
                <TextLines text={twoLineAddress(customer.billing_address)} />
              </>
            )}
          </p>
        </div>
        <div class="info-card">
          <h3>Job Site</h3>
          <p>
            <TextLines
              text={
                source.siteAddress ? twoLineAddress(source.siteAddress) : source.projectName || '—'
              }
            />
          </p>
        </div>
        {config.show_contact && (
          <div class="info-card">
            <h3>Contact</h3>
            <p>
              {customer?.contact_name || '—'}
              {customer?.contact_phone && (
                <>
                  <br />
                  {phoneDisplay(customer.contact_phone)}
                </>
              )}
              {customer?.contact_email && (
                <>
                  <br />
                  {customer.contact_email}
                </>
              )}
            </p>
          </div>
        )}
      </section>

      <section class="pv-body">
        {intro.map((paragraph, index) => (
          <p class="intro" key={index}>
            {paragraph}
          </p>
        ))}
        {invoice && source.holdback ? (
          <ProgressBilling
            holdback={source.holdback}
            lines={props.lines}
            sums={props.sums}
            gstRateBp={props.gstRateBp}
            pstRateBp={props.pstRateBp}
          />
        ) : (
          <>
            <h3 class="section-title">
              {changeOrder ? 'Changes to the Contract' : 'Itemized Pricing'}
            </h3>
            <table class="pricing">
              <thead>
                <tr>
                  <th scope="col">Description</th>
                  <th scope="col">Details</th>
                  {taxColumn && (
                    <th scope="col" class="tax">
                      Tax
                    </th>
                  )}
                  <th scope="col" class="amount">
                    Amount
                  </th>
                </tr>
              </thead>
              <tbody>
                {props.lines.map((line) => {
                  const { title, note } = descriptionParts(line.description);
                  return (
                    <tr key={line.position}>
                      <td>
                        <b>{title}</b>
                        {note && (
                          <span class="line-note">
                            <TextLines text={note} />
                          </span>
                        )}
                      </td>
                      <td class="details">{lineDetails(line)}</td>
                      {taxColumn && <td class="tax">{taxLabel(line.tax_code)}</td>}
                      <td class="amount">{moneyWithCents(line.amount_cents)}</td>
                    </tr>
                  );
                })}
              </tbody>
              <tfoot class="totals">
                <tr>
                  <th scope="row" colSpan={labelSpan}>
                    Total
                  </th>
                  <td class="amount">{moneyWithCents(props.sums.subtotal_cents)}</td>
                </tr>
                {props.sums.gst_cents !== 0 && (
                  <tr>
                    <th scope="row" colSpan={labelSpan}>
                      GST ({percentText(props.gstRateBp)})
                    </th>
                    <td class="amount">{moneyWithCents(props.sums.gst_cents)}</td>
                  </tr>
                )}
                {props.sums.pst_cents !== 0 && (
                  <tr>
                    <th scope="row" colSpan={labelSpan}>
                      PST ({percentText(props.pstRateBp)})
                    </th>
                    <td class="amount">{moneyWithCents(props.sums.pst_cents)}</td>
                  </tr>
                )}
                <tr class="grand">
                  <th scope="row" colSpan={labelSpan}>
                    GRAND TOTAL
                  </th>
                  <td class="amount">{moneyWithCents(props.sums.total_cents)}</td>
                </tr>
              </tfoot>
            </table>
          </>
        )}

        {invoice && source.release && <ReleasedHoldback release={source.release} />}

        {changeOrder && source.contract?.original && (
          <ContractChange contract={source.contract} changeCents={props.sums.subtotal_cents} />
        )}

        {invoice && paid > 0 && (
          <div class="bal-box">
            <span>Balance Due</span>
            <strong>{moneyWithCents(props.sums.total_cents - paid)}</strong>
          </div>
        )}

        {!invoice && (included.length > 0 || excluded.length > 0) && (
          <div class="scope">
            <h3 class="banner">Scope of Work</h3>
            {included.length > 0 && (
              <>
                <h4 class="section-title">Included</h4>
                <ul class="terms">
                  {included.map((item, index) => (
                    <li key={index}>{item}</li>
                  ))}
                </ul>
              </>
            )}
            {excluded.length > 0 && (
              <>
                <h4 class="section-title">Not Included</h4>
                <ul class="terms excluded">
                  {excluded.map((item, index) => (
                    <li key={index}>{item}</li>
                  ))}
                </ul>
              </>
            )}
          </div>
        )}

        {schedule.length > 0 && (
          <div class="schedule">
            <h3 class="section-title">Payment Schedule</h3>
            {schedule.map((milestone, index) => (
              <div class="milestone" key={index}>
                <div class="milestone-head">
                  <b>{milestone.label}</b>
                  <span>{milestone.shown_percent}%</span>
                  <strong>{moneyWithCents(milestone.amount_cents)}</strong>
                </div>
                <div class="milestone-sub">
                  <span>{milestone.cumulative}% paid cumulative</span>
                  {milestone.description && <span>{milestone.description}</span>}
                </div>
              </div>
            ))}
          </div>
        )}

        {terms.length > 0 && (
          <div class="terms-block">
            <h3 class="section-title">Terms &amp; Conditions</h3>
            <ul class="terms">
              {terms.map((term, index) => (
                <li key={index}>{term}</li>
              ))}
            </ul>
          </div>
        )}

        {props.notes && (
          <div class="notes">
            <h3 class="section-title">Notes</h3>
            <p>
              <TextLines text={props.notes} />
            </p>
          </div>
        )}

        {!invoice && config.show_acceptance && (
          <div class="acceptance">
            <h3 class="section-title">Acceptance</h3>
            <div class="sign-box">
              {['Accepted by (print)', 'Signature', 'Date'].map((label) => (
                <div class="sign-place" key={label}>
                  <span class="sign-line" />
                  <span>{label}</span>
                </div>
              ))}
            </div>
          </div>
        )}

        {(closing || source.companyName) && (
          <p class="closing">
            {closing && (
              <>
                <TextLines text={closing} />
                <br />
                <br />
              </>
            )}
            <b>
              <NameMark name={source.companyName} />
            </b>
          </p>
        )}
      </section>

      {(company.business_email || footerRest) && (
        <footer class="pv-footer">
          {company.business_email && <b class="footer-email">{company.business_email}</b>}
          {company.business_email && footerRest && ' · '}
          {footerRest}
        </footer>
      )}
    </article>
  );
}

/** What a change order does to the contract, before tax: the original, the changes before it, and after. */
function ContractChange({
  contract,
  changeCents,
}: {
  contract: ChangeOrderContract;
  changeCents: number;
}) {
  const original = contract.original!;
  const named = joined([original.number_text, original.title], ' · ');
  const after = contract.contract_before_cents + changeCents;
  return (
    <div class="contract-change">
      <h3 class="section-title">Contract</h3>
      <table>
        <tbody>
          <tr>
            <th scope="row">Original contract{named && ` (${named})`}</th>
            <td class="amount">{moneyWithCents(original.subtotal_cents)}</td>
          </tr>
          {contract.changes_before_count > 0 && (
            <tr>
              <th scope="row">
                {contract.changes_before_count === 1
                  ? 'Change order accepted before this one'
                  : `${contract.changes_before_count} change orders accepted before this one`}
              </th>
              <td class="amount">{moneyWithCents(contract.changes_before_cents)}</td>
            </tr>
          )}
          <tr>
            <th scope="row">Contract before this change order</th>
            <td class="amount">{moneyWithCents(contract.contract_before_cents)}</td>
          </tr>
          <tr>
            <th scope="row">This change order</th>
            <td class="amount">{moneyWithCents(changeCents)}</td>
          </tr>
          <tr class="grand">
            <th scope="row">New contract total</th>
            <td class="amount">{moneyWithCents(after)}</td>
          </tr>
        </tbody>
      </table>
      <p class="contract-note">Contract amounts are before tax.</p>
    </div>
  );
}
