import { Button, DateInput, Dialog, DialogActions } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import { addDays } from '../../hours/payPeriod';
import { customProblem, PERIOD_CHOICES, type PeriodChoice } from './trendRanges';

/** The charts' period: four fixed choices and picked dates. */
export function PeriodPicker({
  choice,
  today,
  onChoose,
}: {
  choice: PeriodChoice;
  today: string;
  onChoose: (choice: PeriodChoice) => void;
}) {
  const [picking, setPicking] = useState(false);
  const [start, setStart] = useState(() => choice.start ?? addDays(today, -13));
  const [end, setEnd] = useState(() => choice.end ?? today);
  const problem = customProblem(start, end, today);
  return (
    <div class="dash-periods" role="group" aria-label="Period of the charts">
      {PERIOD_CHOICES.map(({ kind, label }) => (
        <Button
          key={kind}
          size="small"
          variant={choice.kind === kind ? 'primary' : 'secondary'}
          aria-pressed={choice.kind === kind ? 'true' : 'false'}
          onClick={() => (kind === 'custom' ? setPicking(true) : onChoose({ kind }))}
        >
          {label}
        </Button>
      ))}
      {picking && (
        <Dialog title="Pick dates" onClose={() => setPicking(false)}>
          <form
            class="dash-pick"
            onSubmit={(event) => {
              event.preventDefault();
              if (problem) return;
              setPicking(false);
              onChoose({ kind: 'custom', start, end });
            }}
          >
            <div class="dash-pick-dates">
              <DateInput
                label="From"
                value={start}
                max={today}
                onInput={(event) => setStart((event.currentTarget as HTMLInputElement).value)}
              />
              <DateInput
                label="To"
                value={end}
                max={today}
                onInput={(event) => setEnd((event.currentTarget as HTMLInputElement).value)}
              />
            </div>
            {problem && (
              <p class="dash-error" role="alert">
                {problem}
              </p>
            )}
            <DialogActions>
              <Button onClick={() => setPicking(false)}>Cancel</Button>
              <Button type="submit" variant="primary" disabled={problem !== ''}>
                Show
              </Button>
            </DialogActions>
          </form>
        </Dialog>
      )}
    </div>
  );
}
