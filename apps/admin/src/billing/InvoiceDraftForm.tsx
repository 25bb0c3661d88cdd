import { Button, Select, TextArea, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import { moneyWithCents } from '../core/money';
import { parsePercent, percentInput, percentText } from '../core/percent';
import type { DocumentHoldback } from '../documents/documentModel';
import { type DocumentSums, taxLabel } from '../money-rules/billingMath';
import { holdbackCents } from '../money-rules/holdback';
import type { ContractLine } from './ContractView';
import { billAllLinesTo, type InvoiceForm, type ProgressRow } from './invoiceRules';
import { LineEditor } from './LineEditor';
import type { LookupCustomer, LookupsState } from './lookups';
import { DraftSumsBox } from './SumsBox';

export interface InvoiceDraftFormProps {
  form: InvoiceForm;
  onChange: (form: InvoiceForm) => void;
  contract: ContractLine[];
  progress: ProgressRow[];
  customers: LookupCustomer[];
  lookups: LookupsState;
  sums: DocumentSums;
  gstRateBp: number;
  pstRateBp: number;
  nextKey: () => string;
  busy: boolean;
  onDelete: () => void;
  /** The holdback this draft keeps, when its project keeps one. */
  holdback?: DocumentHoldback | null;
}

/** What a draft invoice is edited in: bill-to, terms, progress on the contract and extra lines. */
export function InvoiceDraftForm(props: InvoiceDraftFormProps) {
  const { form, onChange, busy } = props;
  const set = (change: Partial<InvoiceForm>) => onChange({ ...form, ...change });
  return (
    <div class="bill-form">
      <Select
        key={`Customer (bill to)-${props.customers.length}`}
        label="Customer (bill to)"
        value={form.customerId}
        options={props.customers.map((c) => ({ value: c.id, label: c.name }))}
        onChange={(event) => set({ customerId: event.currentTarget.value })}
      />
      <TextInput
        label="Customer PO / reference"
        help="Optional, e.g. the GC’s purchase order."
        maxLength={60}
        value={form.customerRef}
        onInput={(event) => set({ customerRef: event.currentTarget.value })}
      />
      <TextInput
        label="Payment terms (days)"
        inputMode="numeric"
        help={`Due ${form.terms.trim() || '0'} days after the invoice date.`}
        value={form.terms}
        onInput={(event) => set({ terms: event.currentTarget.value })}
      />
      <h2>Contract (progress billing)</h2>
      {props.contract.length === 0 ? (
        <p class="bill-sub">
          This project has no accepted estimate, so there is nothing to bill by %. Use extra lines
          below, or accept an estimate first.
        </p>
      ) : (
        <>
          <BillAllLines
            busy={busy}
            onBill={(text) =>
              set({ percents: billAllLinesTo(props.contract, form.percents, text) })
            }
          />
          <ProgressTable
            progress={props.progress}
            holdbackRateBp={props.holdback?.rate_bp ?? null}
            onPercent={(lineId, text) => set({ percents: { ...form.percents, [lineId]: text } })}
          />
        </>
      )}
      <h2>Extra lines (not on the contract)</h2>
      <LineEditor
        label="Extra invoice lines"
        rows={form.rows}
        nextKey={props.nextKey}
        disabled={busy}
        onChange={(rows) => set({ rows })}
      />
      <TextArea
        label="Notes on the invoice"
        rows={2}
        maxLength={2000}
        value={form.notes}
        onInput={(event) => set({ notes: event.currentTarget.value })}
      />
      <DraftSumsBox
        lookups={props.lookups}
        sums={props.sums}
        gstRateBp={props.gstRateBp}
        pstRateBp={props.pstRateBp}
        holdback={props.holdback}
        note={
          props.holdback
            ? 'Preview. When you send, the database bills again from the latest numbers and fixes today’s tax rates and the project’s holdback on the invoice. The holdback’s GST is charged when it is released.'
            : 'Preview. When you send, the database bills again from the latest numbers and fixes today’s tax rates on the invoice.'
        }
      />
      <Button variant="quiet" class="bill-danger" disabled={busy} onClick={props.onDelete}>
        Delete draft
      </Button>
    </div>
  );
}

/** One percent for every contract line, so a 30 % invoice is one entry. */
function BillAllLines({ busy, onBill }: { busy: boolean; onBill: (text: string) => void }) {
  const [text, setText] = useState('');
  const parsed = parsePercent(text, 100);
  const ready = !parsed.problem && parsed.value !== null;
  return (
    <div class="bill-all-lines">
      <TextInput
        label="Every line, % complete to date"
        inputMode="decimal"
        placeholder="30"
        problem={parsed.problem || undefined}
        value={text}
        onInput={(event) => setText(event.currentTarget.value)}
      />
      <Button disabled={!ready || busy} onClick={() => onBill(text)}>
        {ready ? `Bill all lines to ${percentInput(parsed.value)} %` : 'Bill all lines to … %'}
      </Button>
    </div>
  );
}

function ProgressTable({
  progress,
  holdbackRateBp,
  onPercent,
}: {
  progress: ProgressRow[];
  holdbackRateBp: number | null;
  onPercent: (lineId: string, text: string) => void;
}) {
  return (
    <div class="bill-table-scroll">
      <table
        class={holdbackRateBp === null ? 'bill-table' : 'bill-table bill-table-holdback'}
        aria-label="Contract lines"
      >
        <thead>
          <tr>
            <th scope="col">#</th>
            <th scope="col">Line</th>
            <th scope="col" class="gx-num">
              Value
            </th>
            <th scope="col" class="gx-num">
              Billed before
            </th>
            <th scope="col">% complete to date</th>
            <th scope="col" class="gx-num">
              This invoice
            </th>
            {holdbackRateBp !== null && (
              <th scope="col" class="gx-num">
                Holdback {percentText(holdbackRateBp)}
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {progress.map((row) => (
            <tr key={row.line.id}>
              <td>{row.line.position}</td>
              <td>
                {row.line.description.split('\n')[0]}
                <div class="bill-sub">{taxLabel(row.line.tax_code)}</div>
              </td>
              <td class="gx-num">{moneyWithCents(row.line.amount_cents)}</td>
              <td class="gx-num">
                {percentText(row.line.billed_bp)}
                <div class="bill-sub">{moneyWithCents(row.line.billed_cents)}</div>
              </td>
              <td>
                <TextInput
                  label={`Contract line ${row.line.position} percent complete to date`}
                  hideLabel
                  inputMode="decimal"
                  placeholder={row.line.billed_bp >= 10000 ? 'done' : ''}
                  problem={row.problem || undefined}
                  value={row.text}
                  onInput={(event) => onPercent(row.line.id, event.currentTarget.value)}
                />
              </td>
              <td class="gx-num">{row.bp === null ? '—' : moneyWithCents(row.amount)}</td>
              {holdbackRateBp !== null && (
                <td class="gx-num">
                  {row.bp === null
                    ? '—'
                    : moneyWithCents(holdbackCents(row.amount, holdbackRateBp))}
                </td>
              )}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
