import { Button, Panel, SkeletonLine } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Route } from '../core/shell/routes';
import { hoursDisplay } from '../hours/hoursCell';
import {
  nextPeriod,
  periodContaining,
  previousPeriod,
  type HoursSettings,
  type PayPeriod,
} from '../hours/payPeriod';
import { periodName } from './dateLabels';
import { useShared, type HomeReads } from './homeReads';
import { fittingName, hoursCells, nameForms, type HoursCells } from './hoursTile';
import { periodPeople } from './panelReads';
import type { HomeSummary } from './homeSummary';
import { LoadFailed, MissingPanel } from './PanelStates';
import { useMeasured } from './useMeasure';

interface HoursTileProps {
  client: BackendClient;
  reads: HomeReads;
  companyId: string;
  summary: HomeSummary;
  /** Null until the company's settings are read. */
  settings: HoursSettings | null;
  today: string;
  /** Changes with every dashboard load, so the tile reloads with it. */
  loadedAt: Date | null;
  go: (route: Route) => void;
}

/** "Hours this pay period": each person's hours of the shown period, stepped period by period. */
export function HoursTile({
  client,
  reads,
  companyId,
  summary,
  settings,
  today,
  loadedAt,
  go,
}: HoursTileProps) {
  const running = settings && periodContaining(today, settings);
  const [shown, setShown] = useState<PayPeriod | null>(running);
  const grid = useMeasured<HTMLDivElement>();
  const visible = summary.hours !== null;

  // A new day or new settings bring the tile back to the running period.
  useEffect(() => setShown(running), [running?.start, running?.end]);

  const read = visible && shown ? periodPeople(client, companyId, shown.start) : null;
  const loaded = useShared(reads, read?.key ?? null, loadedAt, read?.load ?? (async () => []));
  const cells: HoursCells | null = loaded.state === 'ready' ? hoursCells(loaded.value) : null;
  const error = loaded.state === 'failed' ? loaded.error : '';

  if (!visible) {
    return (
      <MissingPanel
        title="Hours this pay period"
        moduleOn={summary.modules.time_hours}
        offText="Time & Hours is off for this company."
      />
    );
  }

  const isNow = shown !== null && shown.start <= today && today <= shown.end;
  const cellWidth = grid.size ? grid.size.width / 3 - 16 : 120;
  const step = (to: PayPeriod | null) => {
    if (to) setShown(to);
  };
  return (
    <Panel title="Hours this pay period">
      <div class="dash-stepper">
        <Button
          size="small"
          variant="quiet"
          aria-label="Previous pay period"
          onClick={() => shown && settings && step(previousPeriod(shown, settings))}
        >
          ←
        </Button>
        <span class="dash-period gx-num">
          {shown ? periodName(shown.start, shown.end) : ''}
          {isNow && ' · now'}
        </span>
        <Button
          size="small"
          variant="quiet"
          aria-label="Next pay period"
          disabled={isNow}
          onClick={() => shown && settings && step(nextPeriod(shown, settings))}
        >
          →
        </Button>
      </div>
      {error ? (
        <LoadFailed error={error} />
      ) : !cells ? (
        <div class="dash-hours-grid" aria-busy="true">
          {[0, 1, 2].map((n) => (
            <SkeletonLine key={n} />
          ))}
        </div>
      ) : cells.people.length === 0 ? (
        <p class="dash-muted">No hours entered in this pay period yet.</p>
      ) : (
        <div class="dash-hours-grid" ref={grid.ref}>
          {cells.people.map((person) => (
            <div class="dash-hours-cell" key={person.member_id} title={person.name}>
              <span class="dash-hours-name">{fittingName(nameForms(person.name), cellWidth)}</span>
              <span class="dash-hours-value gx-num">{hoursDisplay(person.total)} h</span>
            </div>
          ))}
          {cells.more > 0 && (
            <button
              type="button"
              class="dash-hours-cell dash-hours-more"
              onClick={() => go({ page: 'pay-periods' })}
            >
              <span class="dash-hours-name">more</span>
              <span class="dash-hours-value gx-num">+{cells.more}</span>
            </button>
          )}
        </div>
      )}
      <div class="dash-panel-foot">
        <span>
          Total{' '}
          <strong class="gx-num">{cells ? `${hoursDisplay(cells.total) || '0'} h` : '…'}</strong>
        </span>
        <Button variant="link" size="small" onClick={() => go({ page: 'pay-periods' })}>
          Pay periods
        </Button>
      </div>
    </Panel>
  );
}
