import { Button, Pill, TextArea } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { timeStamp } from '../core/dates';
import type { FieldData, HeldForm } from './fieldData';
import type { Act } from './FieldFrame';
import {
  authorAccess,
  decisionLabel,
  heldHazards,
  heldPhotos,
  heldTitle,
  personName,
  projectName,
  reviewTone,
  shortFingerprint,
} from './fieldView';

export const NOTE_MAX = 500;

export interface DecisionCardProps {
  form: HeldForm;
  data: FieldData;
  client: BackendClient;
  company: string;
  act: Act;
}

/** One held form: what the phone froze at Submit, and the office's decision on it. */
export function DecisionCard({ form, data, client, company, act }: DecisionCardProps) {
  const [note, setNote] = useState('');
  const [deciding, setDeciding] = useState(false);
  const pending = form.review_status === 'pending';

  async function decide(decision: 'accepted' | 'rejected') {
    if (deciding) return;
    setDeciding(true);
    const trimmed = note.trim();
    try {
      await act(decisionLabel(form.id, decision), () =>
        client.rpc('review_quarantine', {
          p_tenant_id: company,
          p_op_id: form.id,
          p_decision: decision,
          p_note: trimmed === '' ? null : trimmed,
        }),
      );
    } finally {
      setDeciding(false);
    }
  }

  return (
    <article class={`card ${form.review_status} sfy-held${pending ? ' sfy-held-pending' : ''}`}>
      <header class="sfy-held-head">
        <h2>{heldTitle(form.envelope)}</h2>
        <Pill tone={reviewTone(form.review_status)}>{form.review_status}</Pill>
      </header>
      <dl class="sfy-facts">
        <dt>Worker</dt>
        <dd>
          {personName(form.author_id, data.profiles)}{' '}
          <small>{authorAccess(form.author_id, data.memberships)}</small>
        </dd>
        <dt>Project</dt>
        <dd>{projectName(form.project_id, data.projects)}</dd>
        <dt>Hazards</dt>
        <dd>{heldHazards(form.envelope)}</dd>
        <dt>Made on phone</dt>
        <dd>
          {timeStamp(form.created_at_device)} <strong>device time not checked</strong>
        </dd>
        <dt>Received</dt>
        <dd>{timeStamp(form.received_at)}</dd>
        <dt>Photos</dt>
        <dd>{heldPhotos(form.envelope)}</dd>
        <dt>Fingerprint</dt>
        <dd class="sfy-mono">{shortFingerprint(form.submission_hash)}</dd>
        <dt>Form ID</dt>
        <dd class="sfy-mono">{form.id}</dd>
        {!pending && (
          <>
            <dt>Reviewed</dt>
            <dd>
              {personName(form.reviewed_by, data.profiles)}, {timeStamp(form.reviewed_at)}
            </dd>
          </>
        )}
      </dl>
      {pending && (
        <div class="sfy-decide">
          <TextArea
            label="Note"
            hideLabel
            placeholder="Note (optional, fake text only)"
            maxLength={NOTE_MAX}
            value={note}
            onInput={(event) => setNote(event.currentTarget.value)}
          />
          <div class="sfy-decide-buttons">
            <Button variant="primary" disabled={deciding} onClick={() => void decide('accepted')}>
              Accept as evidence
            </Button>
            <Button variant="danger" disabled={deciding} onClick={() => void decide('rejected')}>
              Reject
            </Button>
          </div>
        </div>
      )}
    </article>
  );
}
