import type { BackendClient } from '../core/api';
import { dayLabel } from '../core/dates';
import { PrintButtons } from '../documents/PrintButtons';
import { ReportFrame } from '../documents/ReportFrame';
import { hoursDisplay } from './hoursCell';
import type { PeriodSummary } from './payPeriodRules';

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
          {dayLabel(start)} – {dayLabel(end)}
        </p>
        <table class="hrs-report-table">
          <thead>
            <tr>
              <th>Person</th>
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
                <td class="gx-num">{hoursDisplay(p.regular)}</td>
                <td class="gx-num">{hoursDisplay(p.overtime)}</td>
                <td class="gx-num">{hoursDisplay(p.double_time)}</td>
                <td class="gx-num">{hoursDisplay(p.total)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p>Approved hours only. No pay amounts.</p>
      </ReportFrame>
    </>
  );
}
