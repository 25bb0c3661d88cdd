import { Button, Checkbox, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import { useAction } from '../core/useAction';
import { PrintButtons } from '../documents/PrintButtons';
import { ReportFrame } from '../documents/ReportFrame';
import { invoicesQuery } from './InvoicesTab';
import { SummaryCards } from './SummaryCards';
import { hoursRows } from './HoursTab';
import type { InvoiceRow, MilestoneRow, ProjectSummary } from './projectSummary';
import {
  budgetUse,
  categoryLabel,
  hoursText,
  mayHideCost,
  readInvoices,
  reportInvoices,
  reportPdfName,
  reportSummary,
} from './projectSummary';
import { projectDates } from './projectDates';
import { projectStatus } from './projectRules';
import { selectAll } from './readAll';
import { readHideCost, writeHideCost } from './reportChoice';
import type { ProjectRow } from './types';

interface ExpenseRow {
  id: string;
  expense_date: string;
  category: string;
  vendor: string | null;
  amount_cents: number;
  pst_cents: number | null;
  voided_at: string | null;
}

const EXPENSE_COLUMNS = 'id,expense_date,category,vendor,amount_cents,pst_cents,voided_at';

export interface ProjectReportProps {
  client: BackendClient;
  companyId: string;
  project: ProjectRow;
  customerName: string;
  siteAddress: string;
  summary: ProjectSummary;
  notify: (message: string) => void;
  onClose: () => void;
}

/** The facts line of the report: status, customer, dates, permit and site, those that are set. */
export function reportFacts(
  project: ProjectRow,
  customerName: string,
  siteAddress: string,
  dayText: (date: string) => string,
): string {
  const parts = [projectStatus(project).label];
  if (customerName) parts.push(`Customer: ${customerName}`);
  if (project.start_date || project.end_date) {
    parts.push(`Dates: ${projectDates(project, dayText)}`);
  }
  if (project.permit_number) parts.push(`Permit: ${project.permit_number}`);
  if (siteAddress.trim()) parts.push(`Site: ${siteAddress.trim()}`);
  return parts.join(' · ');
}

function budgetText(row: MilestoneRow): string {
  const used = budgetUse(row.cost_cents, row.budget_cents);
  if (row.budget_cents === null || row.budget_cents === undefined) return '—';
  return used ? `${used.pct}% of ${moneyWithCents(row.budget_cents)}` : '—';
}

/** The printable project report, with the choice to leave out cost and profit. */
export function ProjectReport(props: ProjectReportProps) {
  const { client, companyId, project, summary, notify, onClose } = props;
  const { error, setError, busy, run } = useAction();
  const calendar = useCompanyCalendar();
  const [hide, setHide] = useState(readHideCost);
  const [expenses, setExpenses] = useState<ExpenseRow[]>([]);
  const [invoices, setInvoices] = useState<InvoiceRow[]>([]);
  const [loaded, setLoaded] = useState(false);

  useEffect(() => {
    let current = true;
    const fail = (failure: unknown) => {
      if (current) setError(errorText(failure));
    };
    const company = `tenant_id=eq.${encodeURIComponent(companyId)}`;
    Promise.all([
      // Every expense and invoice, so the lists add up to the cards' figures.
      summary.expenses
        ? selectAll<ExpenseRow>(
            client,
            'project_expenses',
            `select=${EXPENSE_COLUMNS}&${company}&project_id=eq.${encodeURIComponent(project.id)}` +
              '&voided_at=is.null&order=expense_date.asc,id.asc',
          ).catch((failure: unknown) => (fail(failure), [] as ExpenseRow[]))
        : Promise.resolve([]),
      summary.invoices
        ? selectAll(
            client,
            'invoices',
            invoicesQuery(companyId, project.id, 'issue_date.asc,id.asc', null),
          )
            .then(readInvoices)
            .catch((failure: unknown) => (fail(failure), []))
        : Promise.resolve([]),
    ]).then(([expenseRows, invoiceRows]) => {
      if (!current) return;
      setExpenses(expenseRows.filter((row) => !row.voided_at));
      setInvoices(invoiceRows);
      setLoaded(true);
    });
    return () => {
      current = false;
    };
  }, [client, companyId, project.id]);

  const shown = reportSummary(summary, hide);
  const today = summary.as_of;
  const workers = hoursRows(shown);
  const issued = reportInvoices(invoices);
  const rows = shown.milestones?.rows ?? [];
  const costShown = rows.some((row) => 'cost_cents' in row);
  const moneyBudgets = rows.some(
    (row) => row.budget_cents !== null && row.budget_cents !== undefined,
  );

  return (
    <section class="pj-report">
      <div class="pj-report-bar no-print">
        <strong>Project report</strong>
        <span>Whole project, up to {calendar.dayLabel(today)}.</span>
        {mayHideCost(summary) && (
          <Checkbox
            label="Hide cost and profit (for the customer or GC)"
            checked={hide}
            onChange={(event) => {
              const next = event.currentTarget.checked;
              setHide(next);
              writeHideCost(next);
            }}
          />
        )}
        {loaded ? (
          <PrintButtons
            fileName={reportPdfName(project.name, today)}
            run={run}
            busy={busy}
            notify={notify}
          />
        ) : (
          <span>Loading…</span>
        )}
        <Button onClick={onClose}>Close report</Button>
      </div>
      {error && (
        <div class="no-print">
          <StatusBox tone="error">{error}</StatusBox>
        </div>
      )}
      <ReportFrame
        client={client}
        companyId={companyId}
        family="hours_report"
        title="Project report"
      >
        <h2>{project.name}</h2>
        <p>{reportFacts(project, props.customerName, props.siteAddress, calendar.dayLabel)}</p>
        {project.notes && <p class="pj-notes">{project.notes}</p>}
        <SummaryCards summary={shown} />
        {!hide && (summary.labour?.missing_rate.length ?? 0) > 0 && (
          <p>
            Note: some workers have no pay rate on days worked, so labour cost and profit are
            incomplete.
          </p>
        )}

        {shown.hours && (
          <>
            <h3>Hours by worker</h3>
            <table class="pricing">
              <thead>
                <tr>
                  <th>Worker</th>
                  <th>Hours</th>
                  <th>Approved</th>
                  {shown.labour && <th>Labour cost</th>}
                </tr>
              </thead>
              <tbody>
                {workers.map((w) => (
                  <tr key={w.member_id}>
                    <td>{w.name}</td>
                    <td>{hoursText(w.hours)}</td>
                    <td>{hoursText(w.approved)}</td>
                    {shown.labour && <td>{moneyWithCents(w.cost_cents)}</td>}
                  </tr>
                ))}
                <tr>
                  <td>
                    <strong>Total</strong>
                  </td>
                  <td>
                    <strong>{hoursText(shown.hours.total)}</strong>
                  </td>
                  <td>
                    <strong>{hoursText(shown.hours.approved)}</strong>
                  </td>
                  {shown.labour && (
                    <td>
                      <strong>{moneyWithCents(shown.labour.total_cents)}</strong>
                    </td>
                  )}
                </tr>
              </tbody>
            </table>
          </>
        )}

        {rows.length > 0 && (
          <>
            <h3>By milestone</h3>
            <table class="pricing">
              <thead>
                <tr>
                  <th>Milestone</th>
                  {shown.hours && <th>Hours</th>}
                  {costShown && <th>Labour</th>}
                  {costShown && <th>Expenses</th>}
                  {costShown && <th>Total cost</th>}
                  {moneyBudgets && <th>Budget used</th>}
                </tr>
              </thead>
              <tbody>
                {rows.map((row) => {
                  const hoursUse = budgetUse(row.hours, row.budget_hours);
                  return (
                    <tr key={row.milestone_id ?? 'unassigned'}>
                      <td>
                        {row.milestone_id === null ? 'Unassigned' : row.name}
                        {row.status === 'done' ? ' (done)' : ''}
                      </td>
                      {shown.hours && (
                        <td>
                          {hoursText(row.hours ?? 0)}
                          {hoursUse && row.budget_hours !== null && row.budget_hours !== undefined
                            ? ` (${hoursUse.pct}% of ${hoursText(row.budget_hours)})`
                            : ''}
                        </td>
                      )}
                      {costShown && <td>{moneyWithCents(row.labour_cents)}</td>}
                      {costShown && <td>{moneyWithCents(row.expense_cents)}</td>}
                      {costShown && <td>{moneyWithCents(row.cost_cents)}</td>}
                      {moneyBudgets && <td>{budgetText(row)}</td>}
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </>
        )}

        {shown.expenses && (
          <>
            <h3>Expenses (before GST)</h3>
            {expenses.length === 0 ? (
              <p>No expenses.</p>
            ) : (
              <table class="pricing">
                <thead>
                  <tr>
                    <th>Date</th>
                    <th>Category</th>
                    <th>Vendor</th>
                    <th>Amount</th>
                    <th>PST</th>
                    <th>Cost</th>
                  </tr>
                </thead>
                <tbody>
                  {expenses.map((x) => (
                    <tr key={x.id}>
                      <td>{calendar.dayLabel(x.expense_date)}</td>
                      <td>{categoryLabel(x.category)}</td>
                      <td>{x.vendor ?? ''}</td>
                      <td>{moneyWithCents(x.amount_cents)}</td>
                      <td>{x.pst_cents ? moneyWithCents(x.pst_cents) : '—'}</td>
                      <td>{moneyWithCents(x.amount_cents + (x.pst_cents ?? 0))}</td>
                    </tr>
                  ))}
                  <tr>
                    <td colSpan={5}>
                      <strong>Total</strong>
                    </td>
                    <td>
                      <strong>{moneyWithCents(shown.expenses.total_cents)}</strong>
                    </td>
                  </tr>
                </tbody>
              </table>
            )}
          </>
        )}

        {shown.invoices && (
          <>
            <h3>Invoices</h3>
            {issued.length === 0 ? (
              <p>No issued invoices.</p>
            ) : (
              <table class="pricing">
                <thead>
                  <tr>
                    <th>Invoice</th>
                    <th>Date</th>
                    <th>Total</th>
                    <th>Paid</th>
                    <th>Owing</th>
                  </tr>
                </thead>
                <tbody>
                  {issued.map((invoice) => (
                    <tr key={invoice.id}>
                      <td>{invoice.number_text ?? '(no number)'}</td>
                      <td>{invoice.issue_date ? calendar.dayLabel(invoice.issue_date) : ''}</td>
                      <td>{moneyWithCents(invoice.total_cents)}</td>
                      <td>{moneyWithCents(invoice.paid_cents)}</td>
                      <td>{moneyWithCents(invoice.owing_cents)}</td>
                    </tr>
                  ))}
                  <tr>
                    <td colSpan={2}>
                      <strong>Total</strong>
                    </td>
                    <td>
                      <strong>
                        {moneyWithCents(issued.reduce((t, i) => t + i.total_cents, 0))}
                      </strong>
                    </td>
                    <td>
                      <strong>
                        {moneyWithCents(issued.reduce((t, i) => t + i.paid_cents, 0))}
                      </strong>
                    </td>
                    <td>
                      <strong>
                        {moneyWithCents(issued.reduce((t, i) => t + i.owing_cents, 0))}
                      </strong>
                    </td>
                  </tr>
                </tbody>
              </table>
            )}
          </>
        )}

        <h3>Summary</h3>
        <table class="pricing">
          <tbody>
            {shown.contract && (
              <tr>
                <td>Contract value</td>
                <td>{moneyWithCents(shown.contract.value_cents)}</td>
              </tr>
            )}
            {shown.revenue && (
              <tr>
                <td>Revenue (paid, before tax)</td>
                <td>{moneyWithCents(shown.revenue.before_tax_cents)}</td>
              </tr>
            )}
            {shown.labour && (
              <tr>
                <td>Labour cost</td>
                <td>{moneyWithCents(shown.labour.total_cents)}</td>
              </tr>
            )}
            {shown.expenses && (
              <tr>
                <td>Expenses</td>
                <td>{moneyWithCents(shown.expenses.total_cents)}</td>
              </tr>
            )}
            {shown.result && (
              <tr>
                <td>
                  <strong>Profit so far</strong>
                </td>
                <td>
                  <strong>{moneyWithCents(shown.result.profit_cents)}</strong>
                </td>
              </tr>
            )}
          </tbody>
        </table>
      </ReportFrame>
    </section>
  );
}
