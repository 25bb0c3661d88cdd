import {
  Button,
  DateInput,
  DialogActions,
  MoneyInput,
  Pill,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { ProjectDialog } from '../projects/ProjectDialog';
import type { PayRate } from './payTimeline';
import { checkRate, newestFirst, NOTE_MAX, rowOn } from './payTimeline';

export interface PayRateDialogProps {
  client: BackendClient;
  companyId: string;
  memberId: string;
  name: string;
  notify: Notify;
  onClose: () => void;
}

export const rateText = (cents: number) => `${moneyWithCents(cents)} / h`;

/** What pay_rate_set answers: the rate's id, and for a correction the rate it replaced. */
export interface RateAnswer {
  id: string;
  corrected: boolean;
  previous: { rate_cents: number; note: string | null } | null;
}

export function readRateAnswer(answer: unknown): RateAnswer {
  const raw =
    typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  const id = typeof answer === 'string' ? answer : typeof raw.id === 'string' ? raw.id : '';
  if (!id) throw new Error('The backend saved the rate but did not say which.');
  const corrected = raw.corrected === true && typeof raw.previous_rate_cents === 'number';
  return {
    id,
    corrected,
    previous: corrected
      ? {
          rate_cents: raw.previous_rate_cents as number,
          note: typeof raw.previous_note === 'string' ? raw.previous_note : null,
        }
      : null,
  };
}

/** A person's pay-rate timeline and the form for a new rate from a date. */
export function PayRateDialog({
  client,
  companyId,
  memberId,
  name,
  notify,
  onClose,
}: PayRateDialogProps) {
  const calendar = useCompanyCalendar();
  const [rates, setRates] = useState<PayRate[] | null>(null);
  const [day, setDay] = useState(() => calendar.today());
  const [dollars, setDollars] = useState('');
  const [note, setNote] = useState('');
  const { error, setError, busy, run } = useAction();
  const alive = useRef(true);
  const today = calendar.today();
  const dayLabel = calendar.dayLabel;

  const load = useCallback(async () => {
    try {
      const rows = await client.select<PayRate>(
        'member_pay_rates',
        `select=id,member_id,effective_from,rate_cents,note&tenant_id=eq.${companyId}&member_id=eq.${memberId}&order=effective_from.desc&limit=200`,
      );
      if (alive.current) setRates(newestFirst(rows.filter((row) => row.member_id === memberId)));
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    }
  }, [client, companyId, memberId, setError]);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  const setRate = (from: string, cents: number, rateNote: string | null) =>
    client.rpc<unknown>('pay_rate_set', {
      p_tenant_id: companyId,
      p_member_id: memberId,
      p_effective_from: from,
      p_rate_cents: cents,
      p_note: rateNote,
    });
  const removeRate = (id: string) =>
    client.rpc('pay_rate_remove', { p_tenant_id: companyId, p_id: id });

  function save(): void {
    // Not before the timeline is in: the dialog would show a rate as new that replaces one.
    if (rates === null) return;
    const checked = checkRate(day, dollars, note);
    if (!('cents' in checked)) {
      setError(checked.problem);
      return;
    }
    void run(async () => {
      // Whether the date already had a rate is the database's to say: it saw
      // the timeline as it was when this save ran.
      const saved = readRateAnswer(await setRate(day, checked.cents, checked.note));
      const from = day;
      const label = dayLabel(from);
      if (saved.previous) {
        const previous = saved.previous;
        notify(`Rate from ${label} corrected for ${name}.`, async () => {
          await setRate(from, previous.rate_cents, previous.note);
          await load();
        });
      } else {
        notify(`New rate saved for ${name}.`, async () => {
          await removeRate(saved.id);
          await load();
        });
      }
      setDay(calendar.today());
      setDollars('');
      setNote('');
      await load();
    });
  }

  function remove(rate: PayRate): void {
    void run(async () => {
      await removeRate(rate.id);
      notify(`Rate from ${dayLabel(rate.effective_from)} removed.`, async () => {
        await setRate(rate.effective_from, rate.rate_cents, rate.note);
        await load();
      });
      await load();
    });
  }

  const current = rates ? rowOn(rates, today) : null;

  return (
    <ProjectDialog title={`Pay rate: ${name}`} wide onClose={onClose}>
      <p>
        Used only to work out job cost. It is never sent to phones and is not payroll. Each day of
        work uses the rate that started on or before that day.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <p class="ppl-today">
        Rate today:{' '}
        <strong>
          {rates === null ? '…' : current ? rateText(current.rate_cents) : 'No rate yet'}
        </strong>
      </p>
      {rates !== null && !current && (
        <StatusBox tone="warning">
          Days worked before a rate starts count as $0.00 and show a warning on the project.
        </StatusBox>
      )}
      {rates !== null && rates.length > 0 && (
        <Table label="Pay rates">
          <thead>
            <tr>
              <th scope="col">From</th>
              <th scope="col" class="gx-num">
                Rate
              </th>
              <th scope="col">Note</th>
              <th scope="col">
                <span class="gx-visually-hidden">Actions</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {rates.map((rate) => (
              <tr key={rate.id}>
                <td>
                  {dayLabel(rate.effective_from)}{' '}
                  {rate.effective_from > today && <Pill tone="wait">starts later</Pill>}
                </td>
                <td class="gx-num">{rateText(rate.rate_cents)}</td>
                <td>{rate.note || '—'}</td>
                <td>
                  <Button
                    variant="danger"
                    size="small"
                    disabled={busy}
                    onClick={() => remove(rate)}
                  >
                    Remove
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </Table>
      )}
      <form
        class="ppl-rate-form"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <h3>New rate from a date</h3>
        <DateInput
          label="Starts on"
          value={day}
          onInput={(event) => setDay(event.currentTarget.value)}
        />
        <MoneyInput
          label="Hourly rate ($)"
          placeholder="35.00"
          value={dollars}
          onInput={(event) => setDollars(event.currentTarget.value)}
        />
        <TextInput
          label="Note"
          maxLength={NOTE_MAX}
          placeholder="optional, e.g. yearly raise"
          help="Pick the same start date as an old rate to correct it."
          value={note}
          onInput={(event) => setNote(event.currentTarget.value)}
        />
        <DialogActions>
          <Button onClick={onClose}>Close</Button>
          <Button type="submit" variant="primary" disabled={busy || rates === null}>
            {busy ? 'Saving…' : 'Save rate'}
          </Button>
        </DialogActions>
      </form>
    </ProjectDialog>
  );
}
