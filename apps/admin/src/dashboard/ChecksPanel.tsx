import { Panel } from '@gantrex/theme/controls';
import type { Route } from '../core/shell/routes';
import type { CheckRow } from './operationalChecks';

/** "Operational checks": one row per check, linked when there is something to fix. */
export function ChecksPanel({ rows, go }: { rows: CheckRow[]; go: (route: Route) => void }) {
  return (
    <Panel title="Operational checks">
      <ul class="dash-checks">
        {rows.map((row) => {
          const status = (
            <span class={`dash-check-status dash-check-${row.tone}`}>{row.status}</span>
          );
          const { link } = row;
          return (
            <li key={row.label} class="dash-check">
              <span class="dash-check-label">{row.label}</span>
              {link ? (
                <button type="button" class="dash-check-link" onClick={() => go(link)}>
                  {status}
                </button>
              ) : (
                status
              )}
            </li>
          );
        })}
      </ul>
    </Panel>
  );
}
