import { Button, Panel, Select, StatusBox, TextArea, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { timeStamp } from '../core/dates';
import type { Notify } from '../core/shell/useToast';
import type { Activity } from './leadPanelData';
import { activityLabel, LOGGED_KINDS } from './leadValues';
import { useLeadAction } from './useLeadAction';

export const BODY_MAX = 4000;
export const OUTCOME_MAX = 200;

export interface TimelinePanelProps {
  client: BackendClient;
  companyId: string;
  leadId: string;
  activities: Activity[];
  /** Display names by membership id. */
  names: Map<string, string>;
  notify: Notify;
  onAdded: () => void;
}

export function whoOf(activity: Activity, names: Map<string, string>): string {
  if (!activity.by_member_id) return 'system';
  return names.get(activity.by_member_id) || 'someone';
}

/** The lead's timeline, newest first, with its quick "Log" form. */
export function TimelinePanel(props: TimelinePanelProps) {
  const { client, companyId, leadId, activities, names, notify, onAdded } = props;
  const [kind, setKind] = useState<string>('call');
  const [body, setBody] = useState('');
  const [outcome, setOutcome] = useState('');
  const { error, busy, run } = useLeadAction();

  function add(): void {
    void run(async () => {
      await client.rpc('crm_log_activity', {
        p_tenant_id: companyId,
        p_lead_id: leadId,
        p_kind: kind,
        p_body: body.trim() === '' ? null : body,
        p_outcome: outcome.trim() === '' ? null : outcome,
      });
      setBody('');
      setOutcome('');
      notify('Added to the timeline.');
      onAdded();
    });
  }

  return (
    <Panel title="Timeline">
      <form
        class="crm-lead-log"
        aria-label="Log"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <Select
          label="Log"
          options={LOGGED_KINDS}
          value={kind}
          onChange={(event) => setKind(event.currentTarget.value)}
        />
        <TextArea
          label="What happened"
          rows={2}
          maxLength={BODY_MAX}
          value={body}
          onInput={(event) => setBody(event.currentTarget.value)}
        />
        <TextInput
          label="Result"
          help="e.g. left a message"
          maxLength={OUTCOME_MAX}
          value={outcome}
          onInput={(event) => setOutcome(event.currentTarget.value)}
        />
        <div class="crm-lead-actions">
          <Button type="submit" disabled={busy || (kind === 'note' && body.trim() === '')}>
            Add
          </Button>
        </div>
      </form>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {activities.length === 0 ? (
        <p class="crm-lead-muted">Nothing yet.</p>
      ) : (
        <ol class="crm-lead-timeline">
          {activities.map((activity) => {
            const text = [activity.body, activity.outcome]
              .filter((part) => part !== null && part !== '')
              .join(' — ');
            return (
              <li key={activity.id}>
                <strong>
                  {activityLabel(activity.kind)} · {whoOf(activity, names)}
                </strong>{' '}
                <span class="crm-lead-muted">{timeStamp(activity.at)}</span>
                {text && <p>{text}</p>}
              </li>
            );
          })}
        </ol>
      )}
    </Panel>
  );
}
