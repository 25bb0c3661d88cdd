import { Button, Dialog, DialogActions, Pill, TextArea } from '@gantrex/theme/controls';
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

type Decision = 'accepted' | 'rejected';

/** What the question before a decision says: it is final. */
export const DECISION_QUESTION: Record<Decision, { title: string; text: string; button: string }> =
  {
    accepted: {
      title: 'Accept this form as evidence?',
      text: 'The form becomes a safety record of the company, exactly as the phone froze it. This decision is final: it cannot be changed or taken back.',
      button: 'Accept as evidence',
    },
    rejected: {
      title: 'Reject this form?',
      text: 'The form stays out of the company’s records; the worker can send a corrected copy. This decision is final: it cannot be changed or taken back.',
      button: 'Reject',
    },
  };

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
  const [asking, setAsking] = useState<Decision | null>(null);
  const pending = form.review_status === 'pending';

  async function decide(decision: Decision) {
    if (deciding) return;
    setAsking(null);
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
        <dt>Held because</dt>
        <dd>{form.reason?.trim() || '—'}</dd>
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
            <Button variant="primary" disabled={deciding} onClick={() => setAsking('accepted')}>
              Accept as evidence
            </Button>
            <Button variant="danger" disabled={deciding} onClick={() => setAsking('rejected')}>
              Reject
            </Button>
          </div>
        </div>
      )}
      {asking && (
        <Dialog title={DECISION_QUESTION[asking].title} onClose={() => setAsking(null)}>
          <p>{DECISION_QUESTION[asking].text}</p>
          <DialogActions>
            <Button onClick={() => setAsking(null)}>Cancel</Button>
            <Button
              variant={asking === 'rejected' ? 'danger' : 'primary'}
              disabled={deciding}
              onClick={() => void decide(asking)}
            >
              {DECISION_QUESTION[asking].button}
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </article>
  );
}
