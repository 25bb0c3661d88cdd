import {
  Button,
  DateInput,
  Panel,
  Pill,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { percentText } from '../core/percent';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import type { BurdenRate } from './payTimeline';
import { checkBurden, newestFirst, rowOn } from './payTimeline';

export interface BurdenPanelProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
}

/** The company's labour burden percent, a timeline by start date. */
export function BurdenPanel({ client, companyId, notify }: BurdenPanelProps) {
  const calendar = useCompanyCalendar();
  const [rows, setRows] = useState<BurdenRate[] | null>(null);
  const [day, setDay] = useState(() => calendar.today());
  const [percent, setPercent] = useState('');
  const { error, setError, busy, run } = useAction();
  const alive = useRef(true);
  const today = calendar.today();
  const dayLabel = calendar.dayLabel;

  const load = useCallback(async () => {
    try {
      const data = await client.select<BurdenRate>(
        'labour_burden_rates',
        `select=id,effective_from,burden_bp&tenant_id=eq.${companyId}&order=effective_from.desc&limit=200`,
      );
      if (alive.current) setRows(newestFirst(data));
    } catch (failure) {
      if (alive.current) setError(errorText(failure));
    }
  }, [client, companyId, setError]);

  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);

  const setBurden = (from: string, points: number) =>
    client.rpc('labour_burden_set', {
      p_tenant_id: companyId,
      p_effective_from: from,
      p_burden_bp: points,
    });

  function save(): void {
    const checked = checkBurden(day, percent);
    if (!('points' in checked)) {
      setError(checked.problem);
      return;
    }
    void run(async () => {
      const old = rows?.find((row) => row.effective_from === day) ?? null;
      await setBurden(day, checked.points);
      const message = `Labour burden ${percentText(checked.points)} from ${dayLabel(day)} saved.`;
      if (old)
        notify(message, async () => {
          await setBurden(old.effective_from, old.burden_bp);
          await load();
        });
      else notify(message);
      setDay(calendar.today());
      setPercent('');
      await load();
    });
  }

  const current = rows ? rowOn(rows, today) : null;

  return (
    <Panel title="Labour burden %">
      <p class="ppl-note">
        Extra cost on top of wages: CPP, EI, WorkSafeBC and vacation pay. One percent for the whole
        company; it only changes job costing. Labour cost = hours × hourly rate × (1 + burden %).
        Each day of work uses the percent that started on or before that day.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <p class="ppl-today">
        Today:{' '}
        <strong>
          {rows === null
            ? '…'
            : current
              ? percentText(current.burden_bp)
              : 'Not set (no burden is added)'}
        </strong>
      </p>
      {rows !== null && rows.length > 0 && (
        <Table label="Labour burden">
          <thead>
            <tr>
              <th scope="col">From</th>
              <th scope="col" class="gx-num">
                Burden
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.id}>
                <td>
                  {dayLabel(row.effective_from)}{' '}
                  {row.effective_from > today && <Pill tone="wait">starts later</Pill>}
                </td>
                <td class="gx-num">{percentText(row.burden_bp)}</td>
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
        <DateInput
          label="Starts on"
          help="Same date again = correct it."
          value={day}
          onInput={(event) => setDay(event.currentTarget.value)}
        />
        <TextInput
          label="Burden (%)"
          inputMode="decimal"
          placeholder="e.g. 18"
          help="0 means no burden."
          value={percent}
          onInput={(event) => setPercent(event.currentTarget.value)}
        />
        {/* The timeline says whether a date is corrected (and so undone): it must be in first. */}
        <Button type="submit" variant="primary" disabled={busy || rows === null}>
          {busy ? 'Saving…' : 'Save percent'}
        </Button>
      </form>
    </Panel>
  );
}
