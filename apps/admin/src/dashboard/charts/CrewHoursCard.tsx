import { Button, Panel } from '@gantrex/theme/controls';
import { useId, useState } from 'preact/hooks';
import type { BackendClient } from '../../core/api';
import { hoursDisplay } from '../../hours/hoursCell';
import { useShared, type HomeReads } from '../homeReads';
import type { HomeSummary } from '../homeSummary';
import { loadedBody, MissingPanel } from '../PanelStates';
import { crewHours } from '../panelReads';
import { useMeasured } from '../useMeasure';
import { barLabelIndexes } from './chartGeometry';
import { useTooltip } from './ChartTooltip';
import { TableDialog } from './TableDialog';
import { crewWeeks, rangeLabel, type DateRange } from './trendRanges';
import { axisMaximum, chartValue } from './trendSums';

interface CrewHoursProps {
  client: BackendClient;
  reads: HomeReads;
  companyId: string;
  summary: HomeSummary;
  range: DateRange;
  today: string;
  loadedAt: Date;
}

const HEIGHT = 158;
const TOP = 12;
const BOTTOM = 136;

/** "Crew hours": recorded hours per Monday-to-Sunday week, the chosen range highlighted. */
export function CrewHoursCard({
  client,
  reads,
  companyId,
  summary,
  range,
  today,
  loadedAt,
}: CrewHoursProps) {
  const [table, setTable] = useState(false);
  const [selected, setSelected] = useState<number | null>(null);
  const hintId = useId();
  const plot = useMeasured<SVGSVGElement>();
  const tooltip = useTooltip();
  const weeks = crewWeeks(range);
  const shown = summary.hours !== null;
  const read = crewHours(client, companyId, range);
  const loaded = useShared(reads, shown ? read.key : null, loadedAt, read.load);

  if (!shown) {
    return (
      <MissingPanel
        title="Crew hours"
        moduleOn={summary.modules.time_hours}
        offText="Time & Hours is off for this company."
      />
    );
  }

  let body;
  if (loaded.state !== 'ready') {
    body = loadedBody(loaded, () => null);
  } else {
    const totals = loaded.value.weeks;
    const ended = totals.filter((_, at) => weeks[at]!.end < today);
    const average =
      ended.length > 0 ? Math.round(ended.reduce((a, b) => a + b, 0) / ended.length) : null;
    const width = Math.max(200, plot.size?.width ?? 340);
    const slot = width / weeks.length;
    const barWidth = Math.min(34, slot * 0.58);
    const radius = Math.min(6, barWidth / 2);
    const top = axisMaximum(Math.max(...totals));
    const y = (value: number) => BOTTOM - ((BOTTOM - TOP) * value) / top;
    const hoursText = (value: number) => `${hoursDisplay(value) || '0'} h`;
    body = (
      <>
        <p class="dash-hero">
          <span class="dash-hero-value gx-num">
            {hoursDisplay(Math.round(loaded.value.inRange * 100) / 100) || '0'}
          </span>
          <span class="dash-muted">
            {' '}
            h · {rangeLabel(range, today)}
            {average !== null && ` · avg ${average}`}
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
          aria-label={[
            'Crew hours per week',
            ...weeks.map((week, at) => `${week.long}: ${hoursText(totals[at]!)}`),
          ].join('; ')}
          aria-describedby={hintId}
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
            const from = selected ?? (event.key === 'ArrowLeft' ? weeks.length : -1);
            const at = Math.min(
              weeks.length - 1,
              Math.max(0, from + (event.key === 'ArrowLeft' ? -1 : 1)),
            );
            setSelected(at);
            const box = plot.element?.getBoundingClientRect();
            tooltip.show(
              `${weeks[at]!.long}: ${hoursText(totals[at]!)}`,
              (box?.left ?? 0) + slot * at + slot / 2,
              (box?.top ?? 0) + y(totals[at]!),
            );
          }}
        >
          {totals.map((value, at) => {
            const x = slot * at + (slot - barWidth) / 2;
            const yTop = y(value);
            const height = BOTTOM - yTop;
            const rounded = Math.min(radius, height);
            const path =
              height <= 0
                ? ''
                : `M${x} ${BOTTOM} V${yTop + rounded} Q${x} ${yTop} ${x + rounded} ${yTop} H${x + barWidth - rounded}` +
                  ` Q${x + barWidth} ${yTop} ${x + barWidth} ${yTop + rounded} V${BOTTOM} Z`;
            return (
              <g
                key={at}
                onMouseMove={(event) =>
                  tooltip.show(
                    `${weeks[at]!.long}: ${hoursText(value)}`,
                    event.clientX,
                    event.clientY,
                  )
                }
              >
                <rect
                  class="dash-bar-hit"
                  x={slot * at}
                  y={TOP}
                  width={slot}
                  height={BOTTOM - TOP}
                />
                {path && (
                  <path
                    d={path}
                    class={[
                      'dash-bar',
                      weeks[at]!.inRange ? 'dash-bar-on' : '',
                      at === selected ? 'dash-bar-selected' : '',
                    ].join(' ')}
                  />
                )}
              </g>
            );
          })}
          <line class="dash-grid" x1={0} x2={width} y1={BOTTOM} y2={BOTTOM} />
          {average !== null && average > 0 && (
            <g>
              <line class="dash-average" x1={0} x2={width} y1={y(average)} y2={y(average)} />
              <text class="dash-axis" x={width - 2} y={y(average) - 4} text-anchor="end">
                avg {chartValue(average, 'count')}
              </text>
            </g>
          )}
          {barLabelIndexes(weeks.length, width).map((at) => (
            <text
              key={at}
              class="dash-axis"
              x={slot * at + slot / 2}
              y={HEIGHT - 6}
              text-anchor="middle"
            >
              {weeks[at]!.label}
            </text>
          ))}
        </svg>
        <p id={hintId} class="gx-visually-hidden">
          Move the mouse or use the arrow keys to read values
        </p>
        <div class="dash-panel-foot">
          <span class="dash-muted">All projects · hours only</span>
          <Button variant="link" size="small" onClick={() => setTable(true)}>
            View as table
          </Button>
        </div>
        {table && (
          <TableDialog
            title="Crew hours per week"
            caption="Recorded hours (entered and approved), all projects"
            rows={weeks.map((week, at) => ({ period: week.long, value: hoursText(totals[at]!) }))}
            onClose={() => setTable(false)}
          />
        )}
      </>
    );
  }
  return (
    <Panel title="Crew hours" actions={<span class="dash-muted">Per week</span>}>
      {body}
    </Panel>
  );
}
