import { Button, Panel, SkeletonLine } from '@gantrex/theme/controls';
import { useMemo } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Route } from '../core/shell/routes';
import { LoadFailed } from './PanelStates';
import { dotDiameter, monthLabels, sourceSummary, sourceWeeks, WEEKS } from './leadSources';
import { useShared, type HomeReads } from './homeReads';
import { sourceLeads } from './panelReads';
import { useMeasured } from './useMeasure';

interface LeadSourcesProps {
  client: BackendClient;
  reads: HomeReads;
  companyId: string;
  today: string;
  loadedAt: Date;
  go: (route: Route) => void;
}

const SHOWN = 3;
const TALL = 46;
const SHORT = 30;

/** "Lead sources": the last six months of leads by where they came from, week by week. */
export function LeadSourcesPanel({
  client,
  reads,
  companyId,
  today,
  loadedAt,
  go,
}: LeadSourcesProps) {
  const area = useMeasured<HTMLDivElement>();
  const read = sourceLeads(client, companyId, today);
  const loaded = useShared(reads, read.key, loadedAt, read.load);
  const leads = loaded.state === 'ready' ? loaded.value : null;
  const summary = useMemo(() => (leads ? sourceSummary(leads, today) : null), [leads, today]);
  const error = loaded.state === 'failed' ? loaded.error : '';

  const weeks = sourceWeeks(today);
  const labels = monthLabels(weeks);
  const rows = summary?.rows.slice(0, SHOWN) ?? [];
  const room = area.size?.height ?? Number.POSITIVE_INFINITY;
  const rowHeight = room >= rows.length * TALL ? TALL : SHORT;
  const fitting = rowHeight === TALL ? rows : rows.slice(0, Math.max(1, Math.floor(room / SHORT)));
  const more = (summary?.rows.length ?? 0) - fitting.length;

  let body;
  if (error) {
    body = <LoadFailed error={error} />;
  } else if (!summary) {
    body = <SkeletonLine />;
  } else if (summary.leads === 0) {
    body = (
      <p class="dash-muted">
        No leads added in the last 6 months.{' '}
        <Button variant="link" size="small" onClick={() => go({ page: 'leads' })}>
          Add a lead
        </Button>
      </p>
    );
  } else {
    body = (
      <>
        <div class="dash-source-months" aria-hidden="true">
          {labels.map((label) => (
            <span key={label.at} style={{ left: `${(label.at / WEEKS) * 100}%` }}>
              {label.label}
            </span>
          ))}
        </div>
        <div class="dash-source-rows" ref={area.ref}>
          {fitting.map((row) => (
            <button
              type="button"
              key={row.source}
              class="dash-source"
              style={{ height: `${rowHeight}px` }}
              aria-label={`${row.label}: ${row.total} lead${row.total === 1 ? '' : 's'}`}
              onClick={() => go({ page: 'leads', source: row.source })}
            >
              <span class="dash-source-label">{row.label}</span>
              <span class="dash-source-total gx-num">{row.total}</span>
              <span class="dash-dots" aria-hidden="true">
                {row.weeks.map((week, at) => {
                  const size = dotDiameter(week, summary.maximum);
                  return (
                    <span key={at} class="dash-dot-slot">
                      <span
                        class={week > 0 ? 'dash-dot' : 'dash-dot dash-dot-empty'}
                        style={{ width: `${size}px`, height: `${size}px` }}
                      />
                    </span>
                  );
                })}
              </span>
            </button>
          ))}
        </div>
        <div class="dash-panel-foot">
          <span class="gx-num">
            {summary.leads} lead{summary.leads === 1 ? '' : 's'}
            {more > 0 && ` · ${more} more source${more === 1 ? '' : 's'}`}
          </span>
          <Button variant="link" size="small" onClick={() => go({ page: 'leads' })}>
            All leads
          </Button>
        </div>
      </>
    );
  }
  return (
    <Panel title="Lead sources" actions={<span class="dash-muted">Last 6 months</span>}>
      {body}
    </Panel>
  );
}
