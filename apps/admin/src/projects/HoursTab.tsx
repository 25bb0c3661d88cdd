import { EmptyRow, Pill, Table } from '@gantrex/theme/controls';
import { useCompanyCalendar } from '../core/companyCalendar';
import { moneyWithCents } from '../core/money';
import type { ProjectSummary } from './projectSummary';
import { hoursText } from './projectSummary';

/** The summary's workers with their labour cost when the summary has it, by name. */
export function hoursRows(summary: ProjectSummary) {
  const labour = new Map((summary.labour?.workers ?? []).map((w) => [w.member_id, w]));
  return (summary.hours?.workers ?? [])
    .map((worker) => ({
      ...worker,
      name: worker.name || '(no name)',
      cost_cents: labour.get(worker.member_id)?.cost_cents ?? 0,
      missing_rate_hours: labour.get(worker.member_id)?.missing_rate_hours ?? 0,
    }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

export function HoursTab({ summary }: { summary: ProjectSummary }) {
  const calendar = useCompanyCalendar();
  const hours = summary.hours;
  if (!hours) return null;
  const withLabour = Boolean(summary.labour);
  const rows = hoursRows(summary);
  const columns = withLabour ? 5 : 4;
  return (
    <div class="pj-tab">
      {hours.first_date && (
        <p>
          Hours from {calendar.dayLabel(hours.first_date)} to {calendar.dayLabel(hours.last_date)}.
          Approved hours are locked; entered hours can still change.
        </p>
      )}
      <Table label="Hours by worker">
        <thead>
          <tr>
            <th scope="col">Worker</th>
            <th scope="col" class="gx-num">
              Hours
            </th>
            <th scope="col" class="gx-num">
              Entered
            </th>
            <th scope="col" class="gx-num">
              Approved
            </th>
            {withLabour && (
              <th scope="col" class="gx-num">
                Labour cost
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <EmptyRow columns={columns}>No hours on this project yet.</EmptyRow>
          ) : (
            rows.map((row) => (
              <tr key={row.member_id}>
                <td>{row.name}</td>
                <td class="gx-num">{hoursText(row.hours)}</td>
                <td class="gx-num">{hoursText(row.entered)}</td>
                <td class="gx-num">{hoursText(row.approved)}</td>
                {withLabour && (
                  <td class="gx-num">
                    {moneyWithCents(row.cost_cents)}{' '}
                    {row.missing_rate_hours > 0 && (
                      <span title="No pay rate on some days worked">
                        <Pill tone="wait">no rate</Pill>
                      </span>
                    )}
                  </td>
                )}
              </tr>
            ))
          )}
        </tbody>
        {rows.length > 0 && (
          <tfoot>
            <tr>
              <th scope="row">Total</th>
              <td class="gx-num">{hoursText(hours.total)}</td>
              <td class="gx-num">{hoursText(hours.entered)}</td>
              <td class="gx-num">{hoursText(hours.approved)}</td>
              {withLabour && <td class="gx-num">{moneyWithCents(summary.labour?.total_cents)}</td>}
            </tr>
          </tfoot>
        )}
      </Table>
    </div>
  );
}
