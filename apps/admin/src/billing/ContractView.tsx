import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import { taxLabel } from '../money-rules/billingMath';

/** A line of the project's contract, as billing_contract answers it. */
export interface ContractLine {
  id: string;
  position: number;
  description: string;
  tax_code: string;
  amount_cents: number;
  billed_cents: number;
  billed_bp: number;
}

/** Value, billed and left to bill over the whole contract. */
export function contractTotals(lines: ContractLine[]) {
  const value = lines.reduce((sum, line) => sum + line.amount_cents, 0);
  const billed = lines.reduce((sum, line) => sum + line.billed_cents, 0);
  return { value, billed, left: value - billed };
}

/** The "Contract" panel: every contract line and how much of it is billed. */
export function ContractView({ lines }: { lines: ContractLine[] }) {
  const totals = contractTotals(lines);
  return (
    <section class="bill-panel" aria-label="Contract">
      <h2>Contract</h2>
      <p class="bill-sub">
        {moneyWithCents(totals.value)} before tax · {moneyWithCents(totals.billed)} billed ·{' '}
        {moneyWithCents(totals.left)} left to bill
      </p>
      <table class="bill-table" aria-label="Contract lines">
        <thead>
          <tr>
            <th scope="col">#</th>
            <th scope="col">Line</th>
            <th scope="col" class="gx-num">
              Value
            </th>
            <th scope="col" class="gx-num">
              Billed
            </th>
            <th scope="col" class="gx-num">
              % billed
            </th>
          </tr>
        </thead>
        <tbody>
          {lines.map((line) => (
            <tr key={line.id}>
              <td>{line.position}</td>
              <td>
                {line.description.split('\n')[0]}
                <div class="bill-sub">{taxLabel(line.tax_code)}</div>
              </td>
              <td class="gx-num">{moneyWithCents(line.amount_cents)}</td>
              <td class="gx-num">{moneyWithCents(line.billed_cents)}</td>
              <td class="gx-num">{percentText(line.billed_bp)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
