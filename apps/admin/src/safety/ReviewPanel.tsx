import { Button, Pill, StatusBox, TextArea } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useAction } from '../core/useAction';
import { mediumTime } from './recordView';
import type { Person, SafetyRecord } from './safetyRecord';
import { memberName } from './safetyRecord';

export const NOTE_MAX = 1000;
export const NOTE_TOO_LONG = 'The note is too long (1000 characters at most).';

/** Too long is counted in characters after trimming, as the database counts it. */
export function noteProblem(note: string): string {
  return Array.from(note.trim()).length > NOTE_MAX ? NOTE_TOO_LONG : '';
}

export interface ReviewPanelProps {
  client: BackendClient;
  companyId: string;
  record: SafetyRecord;
  title: string;
  people: Person[];
  /** After a review: the message to show and the reload of the record. */
  onReviewed: (message: string) => void;
}

/** Who reviewed a record and what they noted, or the note box and "Mark reviewed". */
export function ReviewPanel({
  client,
  companyId,
  record,
  title,
  people,
  onReviewed,
}: ReviewPanelProps) {
  const [note, setNote] = useState('');
  const { error, busy, run } = useAction();
  const review = record.review;

  if (review) {
    return (
      <section class="sfy-panel" aria-label="Review">
        <h3>Review</h3>
        <p>
          <Pill tone="ok">Reviewed</Pill> by {memberName(review.reviewer_member_id, people)},{' '}
          {mediumTime(review.reviewed_at)}
        </p>
        {review.note && <p class="sfy-note">Note: {review.note}</p>}
      </section>
    );
  }

  const problem = noteProblem(note);
  function markReviewed(): void {
    void run(async () => {
      const trimmed = note.trim();
      await client.rpc('review_field_record', {
        p_tenant_id: companyId,
        p_op_id: record.id,
        p_note: trimmed === '' ? null : trimmed,
      });
      setNote('');
      onReviewed(`${title} marked reviewed.`);
    });
  }

  return (
    <section class="sfy-panel no-print" aria-label="Review">
      <h3>Review</h3>
      <TextArea
        label="Note (optional)"
        rows={3}
        help="A review cannot be changed later. At most 1000 characters."
        problem={problem || undefined}
        value={note}
        onInput={(event) => setNote(event.currentTarget.value)}
      />
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="sfy-review-actions">
        <Button
          variant="primary"
          busy={busy}
          disabled={busy || problem !== ''}
          onClick={markReviewed}
        >
          Mark reviewed
        </Button>
      </div>
    </section>
  );
}
