import {
  Button,
  Checkbox,
  DateInput,
  RadioGroup,
  StatusBox,
  TextArea,
  TextInput,
} from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { addDays } from '../hours/payPeriod';
import { useAction } from '../core/useAction';
import { publishNotice } from './noticeReads';
import type { Category, NoticeDraft } from './noticeRules';
import { BODY_MAX, CATEGORIES, noticeProblem, postedMessage, trimmedLength } from './noticeRules';

export interface NewNoticeFormProps {
  client: BackendClient;
  companyId: string;
  /** After a post, with the sentence that says what happened. */
  onPosted: (message: string) => void;
  onCancel: () => void;
}

const EMPTY: NoticeDraft = {
  title: '',
  body: '',
  category: 'safety',
  endDate: '',
  pinned: false,
  sendPush: true,
};

/** The new notice form: its live checks, and the post that cannot be changed afterwards. */
export function NewNoticeForm({ client, companyId, onPosted, onCancel }: NewNoticeFormProps) {
  const [draft, setDraft] = useState<NoticeDraft>(EMPTY);
  const calendar = useCompanyCalendar();
  const { error, busy, run } = useAction();
  const today = calendar.today();
  const problem = noticeProblem(draft, calendar.now(), calendar.timeZone, today);
  const started = draft.title !== '' || draft.body !== '';
  const category = CATEGORIES.find((c) => c.value === draft.category) ?? CATEGORIES[0]!;

  const change = (patch: Partial<NoticeDraft>) => setDraft((current) => ({ ...current, ...patch }));

  function post(): void {
    void run(async () => {
      // Checked again at the moment of posting: a day may have ended since.
      const late = noticeProblem(draft, calendar.now(), calendar.timeZone, calendar.today());
      if (late) throw new Error(late);
      const crew = await publishNotice(client, companyId, draft, calendar.timeZone);
      onPosted(postedMessage(draft.title.trim(), draft.sendPush, crew));
    });
  }

  return (
    <section class="shell-page ntc-page">
      <h1 class="shell-page-title">New site notice</h1>
      <p class="ntc-intro">
        Crews see it on the Home screen of the crew app. A posted notice cannot be changed: to
        correct it, withdraw it and post a new one. Do not write people's phone numbers or home
        addresses.
      </p>
      <form
        class="ntc-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          if (!problem && !busy) post();
        }}
      >
        <TextInput
          label="Title"
          value={draft.title}
          onInput={(event) => change({ title: event.currentTarget.value })}
        />
        <TextArea
          label="Text"
          rows={8}
          value={draft.body}
          help={`${trimmedLength(draft.body)} of ${BODY_MAX} characters.`}
          onInput={(event) => change({ body: event.currentTarget.value })}
        />
        <div class="ntc-category">
          <RadioGroup
            legend="Category"
            choices={CATEGORIES.map((c) => ({ value: c.value, label: c.label }))}
            value={draft.category}
            onChange={(value) => change({ category: value as Category })}
          />
          <p class="ntc-small">{category.help}</p>
        </div>
        <DateInput
          label="Show until (optional)"
          value={draft.endDate}
          min={today}
          max={addDays(today, 365)}
          help="Shown on phones until the end of this day. Empty = until you withdraw it."
          onInput={(event) => change({ endDate: event.currentTarget.value })}
        />
        <Checkbox
          label="Pin to the top"
          checked={draft.pinned}
          onChange={(event) => change({ pinned: event.currentTarget.checked })}
        />
        <Checkbox
          label="Send an alert to crew phones"
          checked={draft.sendPush}
          onChange={(event) => change({ sendPush: event.currentTarget.checked })}
        />
        <p class="ntc-small">
          The alert says only "New site notice" (the lock screen never shows the text). It reaches
          foremen and workers whose phone has Office alerts on.
        </p>
        {started && problem && <StatusBox tone="warning">{problem}</StatusBox>}
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <div class="ntc-actions">
          <Button onClick={onCancel} disabled={busy}>
            Cancel
          </Button>
          <Button type="submit" variant="primary" busy={busy} disabled={Boolean(problem)}>
            Post notice
          </Button>
        </div>
      </form>
    </section>
  );
}
