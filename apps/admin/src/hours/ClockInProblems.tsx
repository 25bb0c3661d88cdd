import { Button } from '@gantrex/theme/controls';
import { useCompanyCalendar } from '../core/companyCalendar';
import type { PeriodProblems } from './weekReads';
import type { ProblemItem } from './weekGrid';

/** The message once the office said a clock-in's hours are right. */
export function rightMessage(item: ProblemItem, dayText: string): string {
  return `Hours of ${item.name} on ${dayText} marked right. It is kept in the hours audit log.`;
}

export function ProblemFilter({
  siteOnly,
  setSiteOnly,
}: {
  siteOnly: boolean;
  setSiteOnly: (v: boolean) => void;
}) {
  return (
    <div class="hrs-filter" role="group" aria-label="Problems shown">
      <Button size="small" aria-pressed={!siteOnly} onClick={() => setSiteOnly(false)}>
        All problems
      </Button>
      <Button size="small" aria-pressed={siteOnly} onClick={() => setSiteOnly(true)}>
        Not verified on site
      </Button>
    </div>
  );
}

/** "Hours are right": the day's hours stand as they are, and the problem stops waiting. */
function RightButton({
  item,
  disabled,
  onRight,
}: {
  item: ProblemItem;
  disabled: boolean;
  onRight: (item: ProblemItem) => void;
}) {
  return (
    <Button
      size="small"
      disabled={disabled}
      aria-label={`Hours are right: ${item.name}, ${item.day}`}
      onClick={() => onRight(item)}
    >
      Hours are right
    </Button>
  );
}

export interface PeriodProblemsPanelProps {
  problems: PeriodProblems | null;
  /** The list could not be read; it is offered again. */
  failed: boolean;
  onRetry: () => void;
  siteOnly: boolean;
  setSiteOnly: (v: boolean) => void;
  projectName: (id: string) => string;
  disabled: boolean;
  onOpen: (item: ProblemItem) => void;
  onRight: (item: ProblemItem) => void;
}

/** The clock-in problems of one pay period that still wait, on every project. */
export function PeriodProblemsPanel({
  problems,
  failed,
  onRetry,
  siteOnly,
  setSiteOnly,
  projectName,
  disabled,
  onOpen,
  onRight,
}: PeriodProblemsPanelProps) {
  const calendar = useCompanyCalendar();
  const items = problems
    ? siteOnly
      ? problems.items.filter((i) => i.offSite)
      : problems.items
    : [];
  return (
    <section class="hrs-problems" aria-label="Clock-in problems this pay period">
      <h2>
        {siteOnly ? 'Clock-ins not verified on site' : 'Clock-in problems'} this pay period
        {problems &&
          ` (${calendar.dayLabel(problems.period.start)} – ${calendar.dayLabel(problems.period.end)})`}
        {items.length > 0 && ` · ${items.length}`}
      </h2>
      <ProblemFilter siteOnly={siteOnly} setSiteOnly={setSiteOnly} />
      {!problems ? (
        failed ? (
          <p>
            The clock-in problems could not be read.{' '}
            <Button size="small" onClick={onRetry}>
              Try again
            </Button>
          </p>
        ) : (
          <p aria-busy="true">Loading…</p>
        )
      ) : items.length === 0 ? (
        <p>
          {siteOnly
            ? 'Nothing waiting: every clock-in this pay period was verified on site (or the jobsite check is off).'
            : 'All fixed. No clock-in problem is waiting in this pay period.'}
        </p>
      ) : (
        <ul>
          {items.map((item) => (
            <li key={item.clockIn.id}>
              <strong>{item.name}</strong> · {calendar.dayLabel(item.day)} ·{' '}
              {projectName(item.clockIn.project_id)} {item.kind} at {item.time}:{' '}
              {item.texts.join('; ')}{' '}
              <Button size="small" disabled={disabled} onClick={() => onOpen(item)}>
                Open
              </Button>{' '}
              <RightButton item={item} disabled={disabled} onRight={onRight} />
            </li>
          ))}
        </ul>
      )}
      <p class="hrs-note">
        Open a line, type the right hours and save: that day then counts as fixed. When the hours
        are already right, say so with “Hours are right”: it is kept in the hours audit log. The
        clock-in records stay as evidence; nothing is deleted.
        {siteOnly &&
          ' A clock-in not verified on site still counts its hours (flag mode): approve them as usual when you know the worker was there.'}
      </p>
    </section>
  );
}

/** The week's own list: each problem opens its cell. */
export function WeekProblemsList({
  problems,
  siteOnly,
  setSiteOnly,
  office,
  disabled,
  onOpen,
  onRight,
}: {
  problems: ProblemItem[];
  siteOnly: boolean;
  setSiteOnly: (v: boolean) => void;
  office: boolean;
  disabled: boolean;
  onOpen: (item: ProblemItem) => void;
  onRight: (item: ProblemItem) => void;
}) {
  const calendar = useCompanyCalendar();
  if (problems.length === 0) return null;
  const shown = siteOnly ? problems.filter((p) => p.offSite) : problems;
  return (
    <section class="hrs-problems">
      <h2>Clock-in problems this week ({shown.length})</h2>
      {problems.some((p) => p.offSite) && (
        <ProblemFilter siteOnly={siteOnly} setSiteOnly={setSiteOnly} />
      )}
      <ul>
        {shown.map((item) => (
          <li key={item.clockIn.id}>
            <Button variant="link" onClick={() => onOpen(item)}>
              {item.name} · {calendar.dayLabel(item.day)}
            </Button>{' '}
            {item.kind} at {item.time}: {item.texts.join('; ')}
            {office && (
              <>
                {' '}
                <RightButton item={item} disabled={disabled} onRight={onRight} />
              </>
            )}
          </li>
        ))}
      </ul>
      <p class="hrs-note">
        Fix the hours in the grid (type the right number and save), or say the hours are right. The
        clock-in records stay as evidence; nothing is deleted.
      </p>
    </section>
  );
}
