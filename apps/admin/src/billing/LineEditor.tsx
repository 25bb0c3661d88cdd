import './billing.css';
import { moneyWithCents, parseDollars } from '../core/money';
import { TAX_CODES, isTaxCode, taxLabel } from '../money-rules/billingMath';
import {
  type EditableLine,
  MAX_DESCRIPTION,
  MAX_UNIT,
  newRow,
  parseQuantity,
  previewAmount,
} from '../money-rules/lineRows';

/** What is wrong with a typed box, shown as soon as something is typed. */
function typedProblem(text: string, parse: (text: string) => { problem: string }): string {
  return text.trim() === '' ? '' : parse(text).problem;
}

function CellProblem({ id, problem }: { id: string; problem: string }) {
  return problem ? (
    <span id={id} class="bill-cell-problem">
      {problem}
    </span>
  ) : null;
}

export interface LineEditorProps {
  /** The table's accessible label, e.g. "Estimate lines". */
  label: string;
  rows: EditableLine[];
  /** Every edit hands back the whole list; the owning page keeps and saves it. */
  onChange: (rows: EditableLine[]) => void;
  /** Page-local keys for new rows ("l1", "l2", …). */
  nextKey: () => string;
  disabled?: boolean;
}

/** The typed lines of an estimate, change order or invoice, priced as they are typed. */
export function LineEditor({ label, rows, onChange, nextKey, disabled = false }: LineEditorProps) {
  const edit = (key: string, change: Partial<EditableLine>) =>
    onChange(rows.map((row) => (row.key === key ? { ...row, ...change } : row)));
  const text = (event: Event) => (event.currentTarget as HTMLInputElement).value;

  return (
    <div class="bill-line-editor">
      <table aria-label={label}>
        <thead>
          <tr>
            <th scope="col">#</th>
            <th scope="col">Description</th>
            <th scope="col">Qty</th>
            <th scope="col">Unit</th>
            <th scope="col">Unit price ($)</th>
            <th scope="col">Tax</th>
            <th scope="col" class="gx-num">
              Amount
            </th>
            <th scope="col">
              <span class="bill-hidden">Remove</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => {
            const n = index + 1;
            const quantityProblem = typedProblem(row.quantity, parseQuantity);
            const priceProblem = typedProblem(row.unitPrice, parseDollars);
            return (
              <tr key={row.key}>
                <td class="gx-num">{n}</td>
                <td>
                  <textarea
                    rows={2}
                    maxLength={MAX_DESCRIPTION}
                    placeholder="Wall framing, level 1. Additional details on a new line."
                    aria-label={`Line ${n} description and details`}
                    value={row.description}
                    disabled={disabled}
                    onInput={(event) => edit(row.key, { description: text(event) })}
                  />
                </td>
                <td>
                  <input
                    class="bill-qty"
                    inputMode="decimal"
                    aria-label={`Line ${n} quantity`}
                    aria-invalid={quantityProblem ? 'true' : undefined}
                    aria-describedby={quantityProblem ? `${row.key}-qty` : undefined}
                    value={row.quantity}
                    disabled={disabled}
                    onInput={(event) => edit(row.key, { quantity: text(event) })}
                  />
                  <CellProblem id={`${row.key}-qty`} problem={quantityProblem} />
                </td>
                <td>
                  <input
                    class="bill-unit"
                    maxLength={MAX_UNIT}
                    placeholder="sq ft"
                    aria-label={`Line ${n} unit`}
                    value={row.unit}
                    disabled={disabled}
                    onInput={(event) => edit(row.key, { unit: text(event) })}
                  />
                </td>
                <td>
                  <input
                    class="bill-price"
                    inputMode="decimal"
                    placeholder="0.00"
                    aria-label={`Line ${n} unit price`}
                    aria-invalid={priceProblem ? 'true' : undefined}
                    aria-describedby={priceProblem ? `${row.key}-price` : undefined}
                    value={row.unitPrice}
                    disabled={disabled}
                    onInput={(event) => edit(row.key, { unitPrice: text(event) })}
                  />
                  <CellProblem id={`${row.key}-price`} problem={priceProblem} />
                </td>
                <td>
                  <select
                    aria-label={`Line ${n} tax`}
                    value={row.taxCode}
                    disabled={disabled}
                    onChange={(event) => edit(row.key, { taxCode: text(event) })}
                  >
                    {/* A stored code outside the list stays as it is until changed. */}
                    {!isTaxCode(row.taxCode) && <option value={row.taxCode}>{row.taxCode}</option>}
                    {TAX_CODES.map((code) => (
                      <option key={code} value={code}>
                        {taxLabel(code)}
                      </option>
                    ))}
                  </select>
                </td>
                <td class="gx-num bill-amount">{moneyWithCents(previewAmount(row))}</td>
                <td>
                  <button
                    type="button"
                    class="quiet bill-remove"
                    aria-label={`Remove line ${n}`}
                    title={`Remove line ${n}`}
                    disabled={disabled}
                    onClick={() => onChange(rows.filter((other) => other.key !== row.key))}
                  >
                    ✕
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <button
        type="button"
        disabled={disabled}
        onClick={() => onChange([...rows, newRow(nextKey())])}
      >
        Add line
      </button>
    </div>
  );
}
