import { Button, Table } from '@gantrex/theme/controls';
import type { Role } from '../core/companies';
import { dayLabel } from '../core/dates';
import { hoursDisplay, parseHours, sumOfTexts } from './hoursCell';
import type { Person } from './weekReads';
import { cellKey, cellLock, otherProjectTip, type HoursLine } from './weekGrid';

export const CLOSED_TIP = 'This project is closed. Open it again to add hours to it.';

export interface WeekGridProps {
  rows: readonly string[];
  days: readonly string[];
  /** The company's today: later days cannot be typed. */
  today: string;
  /** The week has not come in yet, or its read failed. */
  loading: boolean;
  failed: boolean;
  onRetry: () => void;
  office: boolean;
  myRole: Role;
  /** A closed project takes no new lines; its lines can still be corrected. */
  closed: boolean;
  nameOf: (memberId: string) => string;
  people: Map<string, Person>;
  lineOf: (memberId: string, day: string) => HoursLine | undefined;
  textOf: (memberId: string, day: string) => string;
  takenBy: (key: string) => string | undefined;
  projectName: (id: string) => string | undefined;
  flagged: ReadonlySet<string>;
  focusKey: string;
  onType: (key: string, value: string) => void;
  onCellKey: (event: KeyboardEvent, memberId: string, day: string) => void;
}

/** The grid "Hours this week": a row per person, a cell per day, and the totals. */
export function WeekGrid(props: WeekGridProps) {
  const { rows, days, today, office, nameOf, people, lineOf, textOf } = props;
  const dayTotals = days.map((day) => sumOfTexts(rows.map((id) => textOf(id, day))));
  /** The other projects that hold a person's days this week, named once for the row. */
  const elsewhere = (memberId: string) => [
    ...new Set(
      days.flatMap((day) => {
        const taken = props.takenBy(cellKey(memberId, day));
        return taken ? [props.projectName(taken) ?? 'another project'] : [];
      }),
    ),
  ];
  return (
    <>
      <Table label="Hours this week" class="hrs-grid" busy={props.loading}>
        <thead>
          <tr>
            <th scope="col">Person</th>
            {days.map((day) => (
              <th scope="col" key={day} class={day === today ? 'hrs-today' : undefined}>
                {dayLabel(day, today).split(', ')[0]}
                <span class="hrs-sub">{dayLabel(day, today).split(', ').slice(1).join(', ')}</span>
              </th>
            ))}
            <th scope="col" class="gx-num">
              Week
            </th>
          </tr>
        </thead>
        <tbody>
          {props.failed && rows.length === 0 ? (
            <tr>
              <td colSpan={9}>
                The week could not be loaded.{' '}
                <Button size="small" onClick={props.onRetry}>
                  Try again
                </Button>
              </td>
            </tr>
          ) : props.loading && rows.length === 0 ? (
            <tr>
              <td colSpan={9} aria-busy="true">
                Loading…
              </td>
            </tr>
          ) : rows.length === 0 ? (
            <tr>
              <td colSpan={9}>
                Nobody is on this project yet.
                {office && ' Add a person below or put crew on it from the project page.'}
              </td>
            </tr>
          ) : (
            rows.map((memberId) => {
              const status = people.get(memberId)?.status;
              const others = elsewhere(memberId);
              return (
                <tr key={memberId}>
                  <th scope="row">
                    <strong>{nameOf(memberId)}</strong>
                    {status === 'removed' && <span class="hrs-sub">Removed (no access)</span>}
                    {status === 'suspended' && <span class="hrs-sub">Suspended</span>}
                    {others.length > 0 && (
                      <span class="hrs-sub">Greyed days: on {others.join(', ')}</span>
                    )}
                  </th>
                  {days.map((day) => (
                    <GridCell key={day} {...props} memberId={memberId} day={day} />
                  ))}
                  <td class="gx-num">
                    {hoursDisplay(sumOfTexts(days.map((day) => textOf(memberId, day))))}
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
        {rows.length > 0 && (
          <tfoot>
            <tr>
              <th scope="row">Day total</th>
              {dayTotals.map((total, i) => (
                <td key={days[i]} class="gx-num">
                  {hoursDisplay(total)}
                </td>
              ))}
              <td class="gx-num">{hoursDisplay(dayTotals.reduce((a, b) => a + b, 0))}</td>
            </tr>
          </tfoot>
        )}
      </Table>
      {rows.length > 0 && (
        <p class="hrs-key">
          <span class="hrs-key-italic">8</span> in italics: worked out from clock-in.{' '}
          <span class="hrs-key-today" aria-hidden="true" /> Tinted column: today.
        </p>
      )}
    </>
  );
}

function GridCell(props: WeekGridProps & { memberId: string; day: string }) {
  const { memberId, day, today, myRole } = props;
  const key = cellKey(memberId, day);
  const line = props.lineOf(memberId, day);
  const lock = cellLock(line, myRole);
  const taken = props.takenBy(key);
  const takenName = taken ? (props.projectName(taken) ?? 'another project') : '';
  // A closed project's empty cell would make a new line, which it takes no more.
  const closedEmpty = props.closed && !line;
  const text = props.textOf(memberId, day);
  const bad = !!parseHours(text).problem;
  const flagged = props.flagged.has(key);
  const classes = ['hrs-cell'];
  if (lock.locked) classes.push('locked');
  if (bad) classes.push('bad');
  if (line?.source === 'field') classes.push('field');
  if (flagged) classes.push('flagged');
  if (props.focusKey === key) classes.push('focus');
  const under =
    lock.line ||
    (line?.source === 'field' ? 'From clock-in' : '') ||
    (flagged ? 'Clock-in problem' : '');
  const tip = taken ? otherProjectTip(takenName) : closedEmpty ? CLOSED_TIP : lock.tooltip;
  return (
    <td class={day === today ? 'hrs-today' : undefined}>
      <input
        id={`cell-${key}`}
        class={classes.join(' ')}
        inputMode="decimal"
        aria-label={`${props.nameOf(memberId)} ${day}`}
        aria-invalid={bad ? 'true' : undefined}
        value={text}
        readOnly={lock.locked}
        disabled={day > today || !!taken || closedEmpty}
        title={tip || undefined}
        onInput={(event) => props.onType(key, event.currentTarget.value)}
        onKeyDown={(event) => props.onCellKey(event, memberId, day)}
      />
      {under && <span class="hrs-under">{under}</span>}
    </td>
  );
}
