import { Button, Dialog, DialogActions, MoneyInput, Panel, Pill } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../../core/api';
import { errorText } from '../../core/errorText';
import { dollarsInput } from '../../core/money';
import { monthName } from '../dateLabels';
import { useShared, type HomeReads } from '../homeReads';
import type { HomeSummary } from '../homeSummary';
import { loadedBody, MissingPanel } from '../PanelStates';
import { monthInvoicing } from '../panelReads';
import { gaugeTicks } from './chartGeometry';
import { goalProgress, PACE_TEXT, parseGoal } from './monthlyGoal';
import { chartValue } from './trendSums';

interface GoalCardProps {
  client: BackendClient;
  reads: HomeReads;
  companyId: string;
  summary: HomeSummary;
  today: string;
  loadedAt: Date;
}

const TICKS = gaugeTicks();

function GoalForm({
  client,
  companyId,
  goal,
  onDone,
  onClose,
}: {
  client: BackendClient;
  companyId: string;
  goal: number | null;
  onDone: () => void;
  onClose: () => void;
}) {
  const [text, setText] = useState(goal === null ? '' : dollarsInput(goal));
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const save = (cents: number | null) => {
    setBusy(true);
    client.rpc('billing_goal_set', { p_tenant_id: companyId, p_goal_cents: cents }).then(
      () => {
        setBusy(false);
        onDone();
      },
      (failure: unknown) => {
        setBusy(false);
        setError(errorText(failure));
      },
    );
  };
  const submit = (event: Event) => {
    event.preventDefault();
    const parsed = parseGoal(text);
    if (parsed.problem) {
      setError(parsed.problem);
      return;
    }
    save(parsed.cents);
  };
  return (
    <Dialog title="Monthly goal" onClose={onClose}>
      <form class="dash-goal-form" onSubmit={submit}>
        <MoneyInput
          label="Invoicing goal for every month (CAD, before tax)"
          value={text}
          placeholder="6000"
          problem={error}
          onInput={(event) => {
            setText((event.currentTarget as HTMLInputElement).value);
            setError('');
          }}
          data-autofocus
        />
        <DialogActions>
          {goal !== null && (
            <Button variant="danger" disabled={busy} onClick={() => save(null)}>
              Remove goal
            </Button>
          )}
          <Button onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" busy={busy}>
            Save
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

/** "Monthly goal": this month's invoicing against the goal, on a gauge. */
export function GoalCard({ client, reads, companyId, summary, today, loadedAt }: GoalCardProps) {
  const [editing, setEditing] = useState(false);
  const [saved, setSaved] = useState(0);
  const month = monthName(today);
  const shown = summary.billing !== null;
  const read = monthInvoicing(client, companyId, today, saved);
  const loaded = useShared(reads, shown ? read.key : null, loadedAt, read.load);

  if (!shown) {
    return (
      <MissingPanel
        title="Monthly goal"
        moduleOn={summary.modules.billing}
        offText="Billing is off for this company."
      />
    );
  }

  let body;
  let goal: number | null = null;
  if (loaded.state !== 'ready') {
    body = loadedBody(loaded, () => null);
  } else {
    const { invoiced } = loaded.value;
    goal = loaded.value.goal;
    const progress = goal === null ? null : goalProgress(invoiced, goal, today);
    const money = (cents: number, compact = false) => chartValue(cents, 'money', compact);
    const label =
      goal === null
        ? `${month}: ${money(invoiced)} invoiced, no goal set`
        : `${month}: ${money(invoiced)} invoiced of ${money(goal)} goal`;
    body = (
      <>
        <div class="dash-goal-pace">
          {progress ? (
            <>
              <Pill
                tone={progress.pace === 'reached' || progress.pace === 'on_track' ? 'ok' : 'wait'}
              >
                {PACE_TEXT[progress.pace]}
              </Pill>
              <span class="dash-muted">
                {Math.round(progress.expected)}% of the month has gone by
              </span>
            </>
          ) : (
            <Pill tone="neutral">No goal yet</Pill>
          )}
        </div>
        <svg class="dash-gauge" viewBox="0 0 260 160" role="img" aria-label={label}>
          {TICKS.map((tick, at) => (
            <line
              key={at}
              {...tick}
              class={progress && at < progress.lit ? 'dash-tick dash-tick-lit' : 'dash-tick'}
            />
          ))}
          <text class="dash-axis" x={30} y={152} text-anchor="middle">
            $0
          </text>
          <text class="dash-axis" x={230} y={152} text-anchor="middle">
            {goal === null ? '—' : money(goal, true)}
          </text>
          <text class="dash-gauge-value" x={130} y={118} text-anchor="middle">
            {money(invoiced)}
          </text>
          <text class="dash-axis" x={130} y={140} text-anchor="middle">
            {progress ? `${Math.floor(progress.percent)}% of goal` : 'Set a goal to track it'}
          </text>
        </svg>
        <div class="dash-panel-foot">
          <span class="dash-muted">Invoiced so far vs goal</span>
          <Button variant="link" size="small" onClick={() => setEditing(true)}>
            {goal === null ? 'Set goal' : 'Edit'}
          </Button>
        </div>
      </>
    );
  }
  return (
    <Panel title="Monthly goal" actions={<span class="dash-muted">{month}</span>}>
      {body}
      {editing && (
        <GoalForm
          client={client}
          companyId={companyId}
          goal={goal}
          onClose={() => setEditing(false)}
          onDone={() => {
            setEditing(false);
            setSaved((n) => n + 1);
          }}
        />
      )}
    </Panel>
  );
}
