import { Button, Panel, Select, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { errorText } from '../core/errorText';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { loadReminderTime, saveReminderTime } from './noticeReads';
import { REMINDER_TIMES, twelveHour } from './noticeRules';

const TIME_OPTIONS = REMINDER_TIMES.map((value) => ({ value, label: twelveHour(value) }));

export interface ReminderPanelProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
}

/** The company's one field-safety setting: when the morning crew reminder goes out. */
export function ReminderPanel({ client, companyId, notify }: ReminderPanelProps) {
  const [stored, setStored] = useState<string | null>(null);
  const [chosen, setChosen] = useState('');
  const { error, setError, busy, run } = useAction();

  useEffect(() => {
    let current = true;
    loadReminderTime(client, companyId).then(
      (time) => {
        if (!current) return;
        setStored(time);
        setChosen(time);
      },
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, setError]);

  function save(): void {
    void run(async () => {
      const saved = await saveReminderTime(client, companyId, chosen);
      setStored(saved);
      setChosen(saved);
      notify(`Morning reminder time saved: ${twelveHour(saved)}, Monday to Friday.`);
    });
  }

  return (
    <Panel title="Morning crew reminder">
      <p class="ntc-panel-text">
        FLHA reminder Monday to Friday, plus the toolbox talk reminder on Monday. Sent only to
        foremen and workers on a project who have not sent today's FLHA (or signed this week's
        toolbox talk). Owner and office never get it.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="ntc-reminder">
        <Select
          label="Time"
          aria-label="Morning reminder time"
          options={TIME_OPTIONS}
          value={chosen}
          disabled={stored === null || busy}
          onChange={(event) => setChosen(event.currentTarget.value)}
        />
        <Button
          variant="primary"
          busy={busy}
          disabled={stored === null || chosen === stored}
          onClick={save}
        >
          Save time
        </Button>
      </div>
    </Panel>
  );
}
