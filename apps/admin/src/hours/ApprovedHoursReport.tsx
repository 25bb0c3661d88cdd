import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { PrintButtons } from '../documents/PrintButtons';
import { ReportFrame } from '../documents/ReportFrame';
import { hoursDisplay } from './hoursCell';
import type { PeriodSummary, PersonSummary } from './payPeriodRules';

type Figure = 'regular' | 'overtime' | 'double_time' | 'total';

/** The period's hours of one kind over everyone, to the hundredth (quarter hours add exactly). */
export function periodTotal(people: readonly PersonSummary[], figure: Figure): number {
  return (
    Math.round(people.reduce((sum, person) => sum + Number(person[figure] ?? 0), 0) * 100) / 100
  );
}

export interface ApprovedHoursReportProps {
  client: BackendClient;
  companyId: string;
  summary: PeriodSummary;
  run: (action: () => Promise<unknown>) => Promise<boolean>;
  busy: boolean;
  notify: (message: string) => void;
}

/** The printed report of a period's approved hours, per person; hours only, never pay. */
export function ApprovedHoursReport({
  client,
  companyId,
  summary,
  run,
  busy,
  notify,
}: ApprovedHoursReportProps) {
  const { period_start: start, period_end: end } = summary;
  const calendar = useCompanyCalendar();
  return (
    <>
      <PrintButtons
        fileName={`Approved hours ${start} - ${end}`}
        run={run}
        busy={busy}
        notify={notify}
      />
      <ReportFrame
        client={client}
        companyId={companyId}
        family="hours_report"
        title="Approved hours"
      >
        <p>
          {calendar.dayLabel(start)} – {calendar.dayLabel(end)}
        </p>
        <table class="hrs-report-table">
          <thead>
            <tr>
              <th>Person</th>
              <th>Employee ID</th>
              <th class="gx-num">Regular</th>
              <th class="gx-num">Overtime</th>
              <th class="gx-num">Double time</th>
              <th class="gx-num">Total</th>
            </tr>
          </thead>
          <tbody>
            {summary.people.map((p) => (
              <tr key={p.member_id}>
                <td>{p.name || 'Person'}</td>
                <td>{p.employee_id || '—'}</td>
                <td class="gx-num">{hoursDisplay(p.regular)}</td>
                <td class="gx-num">{hoursDisplay(p.overtime)}</td>
                <td class="gx-num">{hoursDisplay(p.double_time)}</td>
                <td class="gx-num">{hoursDisplay(p.total)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <th scope="row" colSpan={2}>
                Total
              </th>
              <td class="gx-num">{hoursDisplay(periodTotal(summary.people, 'regular'))}</td>
              <td class="gx-num">{hoursDisplay(periodTotal(summary.people, 'overtime'))}</td>
              <td class="gx-num">{hoursDisplay(periodTotal(summary.people, 'double_time'))}</td>
              <td class="gx-num">{hoursDisplay(periodTotal(summary.people, 'total'))}</td>
            </tr>
          </tfoot>
        </table>
        <p>Approved hours only. No pay amounts.</p>
      </ReportFrame>
    </>
  );
}
