import { Panel } from '@gantrex/theme/controls';
import { wholeDollars } from '../core/money';
import { permitLine } from './leadPanelData';

/** The copy of the city permit the lead came from. */
export function PermitPanel({ snapshot }: { snapshot: Record<string, unknown> }) {
  return (
    <Panel title="Permit">
      <p>{permitLine(snapshot, wholeDollars)}</p>
      <p class="crm-lead-muted">
        Copy made when the permit was saved as a lead (it does not change if the city changes its
        data).
      </p>
    </Panel>
  );
}
