import { Button, Panel } from '@gantrex/theme/controls';
import { useId, useState } from 'preact/hooks';
import type { BackendClient } from '../../core/api';
import { useShared, type HomeReads } from '../homeReads';
import type { HomeSummary } from '../homeSummary';
import { loadedBody, MissingPanel } from '../PanelStates';
import { measureTotals, type MeasureKey } from '../panelReads';
import { useMeasured } from '../useMeasure';
import { areaLabelIndexes, nearestIndex, smoothPath } from './chartGeometry';
import { useTooltip } from './ChartTooltip';
import { TableDialog } from './TableDialog';
import { bucketsOf, rangeLabel, type DateRange } from './trendRanges';
import { axisMaximum, chartValue, type ValueKind } from './trendSums';

export const MEASURES: ReadonlyArray<{
  key: MeasureKey;
  button: string;
  title: string;
  definition: string;
  footer: string;
  kind: ValueKind;
}> = [
  {
    key: 'revenue',
    button: 'Revenue',
    title: 'Revenue',
    definition:
      'Issued invoice subtotals in CAD, before tax, by issue date. Excludes drafts and voids. Invoiced revenue, not payments collected.',
    footer: 'CAD · before tax',
    kind: 'money',
  },
  {
    key: 'invoices',
    button: 'Invoices',
    title: 'Invoices issued',
    definition: 'Number of issued invoices by issue date. Excludes drafts and voids.',
    footer: 'Issued invoices',
    kind: 'count',
  },
  {
    key: 'won',
    button: 'Leads won',
    title: 'Leads won',
    definition:
      'Leads added in this period that are now Won (the same rule as the lead report). Times use BC time (UTC−7).',
    footer: 'Won leads',
    kind: 'count',
  },
];

/** Whether a measure can be shown: its module on and its home section there. */
export function measureAvailable(key: MeasureKey, summary: HomeSummary): boolean {
  return key === 'won' ? summary.crm !== null : summary.billing !== null;
}

const HEIGHT = 176;
const LEFT = 46;
const TOP = 14;
const BOTTOM = 152;

interface MeasureCardProps {
  client: BackendClient;
  reads: HomeReads;
  companyId: string;
  summary: HomeSummary;
  range: DateRange;
  today: string;
  loadedAt: Date;
}

/** The measure chart: revenue, invoices issued or leads won over the chosen period. */
export function MeasureCard({
  client,
  reads,
  companyId,
  summary,
  range,
  today,
  loadedAt,
}: MeasureCardProps) {
  const [chosen, setChosen] = useState<MeasureKey>('revenue');
  const [aboutOpen, setAboutOpen] = useState(false);
  const [table, setTable] = useState(false);
  const [selected, setSelected] = useState<number | null>(null);
  const plot = useMeasured<SVGSVGElement>();
  const tooltip = useTooltip();
  const hintId = useId();
  const gradientId = useId().replace(/[^a-zA-Z0-9_-]/g, '');

  const available = MEASURES.filter((m) => measureAvailable(m.key, summary));
  const measure = available.find((m) => m.key === chosen) ?? available[0] ?? null;
  const bucketing = bucketsOf(range);
  const read = measure ? measureTotals(client, companyId, measure.key, bucketing.buckets) : null;
  const loaded = useShared(reads, read?.key ?? null, loadedAt, read?.load ?? (async () => []));

  if (!measure) {
    return (
      <MissingPanel
        title="Revenue"
        moduleOn={summary.modules.billing}
        offText="Billing is off for this company."
      />
    );
  }

  const label = rangeLabel(range, today);
  const buttons = (
    <div class="dash-measures" role="group" aria-label="Measure">
      {MEASURES.map((m) => {
        const on = available.includes(m);
        return (
          <Button
            key={m.key}
            size="small"
            variant={m.key === measure.key ? 'primary' : 'secondary'}
            aria-pressed={m.key === measure.key ? 'true' : 'false'}
            disabled={!on}
            title={on ? undefined : 'Off or not visible for your role'}
            onClick={() => setChosen(m.key)}
          >
            {m.button}
          </Button>
        );
      })}
    </div>
  );
  const heading = (
    <div class="dash-chart-title">
      <Button
        variant="quiet"
        size="small"
        class="dash-info"
        aria-label={`About this number: ${measure.definition}`}
        aria-expanded={aboutOpen ? 'true' : 'false'}
        onClick={() => setAboutOpen(!aboutOpen)}
      >
        i
      </Button>
      {buttons}
    </div>
  );

  let body;
  if (loaded.state !== 'ready') {
    body = loadedBody(loaded, () => null);
  } else {
    const totals = loaded.value;
    const buckets = bucketing.buckets;
    const hero = totals.reduce((sum, value, at) => (buckets[at]!.inRange ? sum + value : sum), 0);
    const width = Math.max(200, plot.size?.width ?? 560);
    const right = width - 14;
    const top = axisMaximum(Math.max(...totals));
    const xs = buckets.map((_, at) =>
      buckets.length === 1
        ? (LEFT + right) / 2
        : LEFT + ((right - LEFT) * at) / (buckets.length - 1),
    );
    const y = (value: number) => BOTTOM - ((BOTTOM - TOP) * value) / top;
    const points = totals.map((value, at) => ({ x: xs[at]!, y: y(value) }));
    const line = smoothPath(points);
    const last = points[points.length - 1]!;
    const valueText = (value: number) => chartValue(value, measure.kind);
    const read = buckets.map((bucket, at) => `${bucket.long}: ${valueText(totals[at]!)}`);
    const empty = totals.every((value) => value === 0);
    const footer = empty ? 'Nothing in this period.' : measure.footer;
    const pick = (at: number, clientX: number, clientY: number) => {
      setSelected(at);
      tooltip.show(read[at]!, clientX, clientY);
    };
    const pointAt = (at: number) => {
      const box = plot.element?.getBoundingClientRect();
      return box ? { x: box.left + xs[at]!, y: box.top + points[at]!.y } : { x: 0, y: 0 };
    };
    body = (
      <>
        <p class="dash-hero">
          <span class="dash-hero-value gx-num">{valueText(hero)}</span>
          <span class="dash-muted">
            {' '}
            {label}
            {bucketing.widened && ' · chart: last 7 days'}
          </span>
        </p>
        <svg
          ref={plot.ref}
          class="dash-plot"
          width="100%"
          height={HEIGHT}
          viewBox={`0 0 ${width} ${HEIGHT}`}
          tabIndex={0}
          role="img"
          aria-label={[`${measure.title}`, label, ...read].join('; ')}
          aria-describedby={hintId}
          onMouseMove={(event) => {
            const box = (event.currentTarget as SVGSVGElement).getBoundingClientRect();
            pick(nearestIndex(event.clientX - box.left, xs), event.clientX, event.clientY);
          }}
          onMouseLeave={() => {
            setSelected(null);
            tooltip.hide();
          }}
          onBlur={() => {
            setSelected(null);
            tooltip.hide();
          }}
          onKeyDown={(event) => {
            if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
            event.preventDefault();
            const from = selected ?? (event.key === 'ArrowLeft' ? buckets.length : -1);
            const at = Math.min(
              buckets.length - 1,
              Math.max(0, from + (event.key === 'ArrowLeft' ? -1 : 1)),
            );
            const where = pointAt(at);
            pick(at, where.x, where.y);
          }}
        >
          <defs>
            <linearGradient id={gradientId} x1="0" x2="0" y1="0" y2="1">
              <stop offset="0%" stop-color="var(--gx-series-1)" stop-opacity="0.28" />
              <stop offset="100%" stop-color="var(--gx-series-1)" stop-opacity="0.02" />
            </linearGradient>
          </defs>
          {[0, top / 2, top].map((value, at) => (
            <g key={at}>
              <line
                class={at === 0 ? 'dash-grid' : 'dash-grid dash-grid-dashed'}
                x1={LEFT}
                x2={right}
                y1={y(value)}
                y2={y(value)}
              />
              <text class="dash-axis" x={38} y={y(value) + 4} text-anchor="end">
                {chartValue(value, measure.kind, true)}
              </text>
            </g>
          ))}
          <path
            d={`${line} L${last.x} ${BOTTOM} L${points[0]!.x} ${BOTTOM} Z`}
            fill={`url(#${gradientId})`}
          />
          <path d={line} class="dash-line" />
          <circle cx={last.x} cy={last.y} r={5} class="dash-point" />
          <text
            class="dash-value-label"
            x={Math.min(last.x, right - 4)}
            y={Math.max(TOP + 8, last.y - 10)}
            text-anchor="end"
          >
            {chartValue(totals[totals.length - 1]!, measure.kind, true)}
          </text>
          {areaLabelIndexes(buckets.length, width).map((at) => (
            <text key={at} class="dash-axis" x={xs[at]} y={HEIGHT - 6} text-anchor="middle">
              {buckets[at]!.label}
            </text>
          ))}
          {selected !== null && (
            <g>
              <line
                class="dash-crosshair"
                x1={xs[selected]}
                x2={xs[selected]}
                y1={TOP}
                y2={BOTTOM}
              />
              <circle cx={xs[selected]} cy={points[selected]!.y} r={4} class="dash-point" />
            </g>
          )}
        </svg>
        <p id={hintId} class="gx-visually-hidden">
          Move the mouse or use the arrow keys to read values
        </p>
        <div class="dash-panel-foot">
          <span class="dash-muted">{footer}</span>
          <Button variant="link" size="small" onClick={() => setTable(true)}>
            View as table
          </Button>
        </div>
        {table && (
          <TableDialog
            title={measure.title}
            caption={`${measure.title} · ${footer}`}
            rows={buckets.map((bucket, at) => ({
              period: bucket.long,
              value: valueText(totals[at]!),
            }))}
            onClose={() => setTable(false)}
          />
        )}
      </>
    );
  }
  return (
    <Panel title={measure.title} actions={heading}>
      {aboutOpen && <p class="dash-about">{measure.definition}</p>}
      {body}
    </Panel>
  );
}
