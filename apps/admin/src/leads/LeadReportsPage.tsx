import { Card, Panel, Select, Skeleton, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { wholeDollars } from '../core/money';
import type { PageProps } from '../core/shell/pages';
import { leadErrorText } from './leadErrorText';
import { useLeadToday } from './leadToday';
import {
  bars,
  keyLabel,
  LOST_REASON_LABELS,
  PERIODS,
  periodRange,
  readReport,
  SOURCE_LABELS,
  summaryLine,
  type LeadReport,
  type PeriodKey,
} from './reports';
import './leads.css';

export const NOTHING = 'Nothing in this period.';

type LeadReportsPageProps = Pick<PageProps, 'client' | 'companyId'>;

function Tile({ label, value, note }: { label: string; value: string; note: string }) {
  return (
    <Card class="crm-report-tile">
      <span class="crm-lead-muted">{label}</span>
      <span class="crm-report-tile-value">{value}</span>
      <span class="crm-lead-muted">{note}</span>
    </Card>
  );
}

function BarPanel({
  title,
  counts,
  label,
}: {
  title: string;
  counts: Record<string, number>;
  label: (key: string) => string;
}) {
  const rows = bars(counts, label);
  return (
    <Panel title={title}>
      {rows.length === 0 ? (
        <p class="crm-lead-muted">{NOTHING}</p>
      ) : (
        <ul class="crm-report-bar-list">
          {rows.map((bar) => (
            <li key={bar.key} class="crm-report-bar-row">
              <span>{bar.label}</span>
              <span class="crm-report-bar-track" aria-hidden="true">
                <span
                  class="crm-report-bar-fill"
                  style={{ width: `${bar.widthPct}%`, display: 'block' }}
                />
              </span>
              <strong class="gx-num">{bar.count}</strong>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

/** The sales side of a period: counts, win rate, value won, the open pipeline and three bar panels. */
export function LeadReportsPage({ client, companyId }: LeadReportsPageProps) {
  const [period, setPeriod] = useState<PeriodKey>('90d');
  const [report, setReport] = useState<LeadReport | null>(null);
  const [error, setError] = useState('');
  const today = useLeadToday();
  // An answer for a period no longer chosen is dropped.
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const { from, to } = periodRange(period, today);
    client
      .rpc('crm_lead_reports', { p_tenant_id: companyId, p_from: from, p_to: to })
      .then((answer) => {
        if (ticket !== latest.current) return;
        const read = readReport(answer);
        if (!read) {
          setError('The lead reports could not be read. Refresh to try again.');
          return;
        }
        setReport(read);
        setError('');
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(leadErrorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, period, today]);

  return (
    <section class="crm-lead-page">
      <div class="crm-lead-head">
        <h1>Lead reports</h1>
        <Select
          label="Period"
          options={PERIODS}
          value={period}
          onChange={(event) => setPeriod(event.currentTarget.value as PeriodKey)}
        />
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}
      {!report && !error && <Skeleton lines={10} />}

      {report && (
        <>
          <p>{summaryLine(report)}</p>
          <div class="crm-report-tiles">
            <Tile
              label="Win rate"
              value={report.win_rate_pct === null ? '—' : `${report.win_rate_pct}%`}
              note={`${report.won} won, ${report.lost} lost (open leads not counted)`}
            />
            <Tile
              label="Value won"
              value={wholeDollars(report.value_won_cents)}
              note="Bid, or estimated value when there is no bid"
            />
            <Tile
              label="Open pipeline"
              value={wholeDollars(report.pipeline_cents)}
              note={`${wholeDollars(report.weighted_pipeline_cents)} weighted by chance to win`}
            />
            <Tile
              label="Days to first contact"
              value={
                report.avg_days_to_first_contact === null
                  ? '—'
                  : String(report.avg_days_to_first_contact)
              }
              note="Average, from lead created to first call / text / email / visit"
            />
          </div>
          <div class="crm-report-bars">
            <BarPanel
              title="Leads by source"
              counts={report.by_source}
              label={(key) => keyLabel(key, SOURCE_LABELS)}
            />
            <BarPanel title="Leads by city" counts={report.by_city} label={(key) => key} />
            <BarPanel
              title="Why leads were lost"
              counts={report.lost_reasons}
              label={(key) => keyLabel(key, LOST_REASON_LABELS)}
            />
          </div>
        </>
      )}
    </section>
  );
}

export default LeadReportsPage;
