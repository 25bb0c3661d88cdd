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
import { dayLabel, todayDate } from '../core/dates';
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

/** A person's pay-rate timeline and the form for a new rate from a date. */
export function PayRateDialog({
  client,
  companyId,
  memberId,
  name,
  notify,
  onClose,
}: PayRateDialogProps) {
  const [rates, setRates] = useState<PayRate[] | null>(null);
  const [day, setDay] = useState(todayDate());
  const [dollars, setDollars] = useState('');
  const [note, setNote] = useState('');
  const { error, setError, busy, run } = useAction();
  const alive = useRef(true);
  const today = todayDate();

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
    client.rpc<{ id: string } | string>('pay_rate_set', {
      p_tenant_id: companyId,
      p_member_id: memberId,
      p_effective_from: from,
      p_rate_cents: cents,
      p_note: rateNote,
    });
  const removeRate = (id: string) =>
    client.rpc('pay_rate_remove', { p_tenant_id: companyId, p_id: id });

  function save(): void {
    const checked = checkRate(day, dollars, note);
    if (!('cents' in checked)) {
      setError(checked.problem);
      return;
    }
    void run(async () => {
      const old = rates?.find((rate) => rate.effective_from === day) ?? null;
      const answer = await setRate(day, checked.cents, checked.note);
      const id = typeof answer === 'string' ? answer : answer.id;
      const label = dayLabel(day);
      if (old) {
        notify(`Rate from ${label} corrected for ${name}.`, async () => {
          await setRate(old.effective_from, old.rate_cents, old.note);
          await load();
        });
      } else {
        notify(`New rate saved for ${name}.`, async () => {
          await removeRate(id);
          await load();
        });
      }
      setDay(todayDate());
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
          <Button type="submit" variant="primary" disabled={busy}>
            {busy ? 'Saving…' : 'Save rate'}
          </Button>
        </DialogActions>
      </form>
    </ProjectDialog>
  );
}
