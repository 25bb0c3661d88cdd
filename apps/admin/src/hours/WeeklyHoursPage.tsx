import { Button, Select, StatusBox } from '@gantrex/theme/controls';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import type { BackendClient } from '../core/api';
import type { Role } from '../core/companies';
import { dayLabel } from '../core/dates';
import { errorText } from '../core/errorText';
import { useUnsavedGuard } from '../core/shell/guard';
import type { Route } from '../core/shell/routes';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { PeriodProblemsPanel, rightMessage, WeekProblemsList } from './ClockInProblems';
import { loadHoursSettings } from './hoursReads';
import { addDays, periodContaining } from './payPeriod';
import { WeekGrid } from './WeekGrid';
import {
  cellKey,
  changesToSave,
  otherProjectDays,
  startingProject,
  storedText,
  sundayOf,
  waitingProblems,
  weekDays,
  type HoursLine,
  type ProblemItem,
  type ProjectChoice,
} from './weekGrid';
import {
  isOffice,
  loadPeople,
  loadPeriodProblems,
  loadProjects,
  loadWeek,
  markHoursRight,
  type PeriodProblems,
  type Person,
  type Week,
} from './weekReads';
import './hours.css';

export interface WeeklyHoursPageProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
  myRole: Role;
  myUserId: string;
  start: Route;
}

/** The message of a save, with the count of lines written and removed. */
export function savedMessage(count: number): string {
  return `Hours saved (${count} change${count === 1 ? '' : 's'}).`;
}

/** The weekly grid: one project, one week, a row per person and a cell per day. */
export function WeeklyHoursPage({
  client,
  companyId,
  notify,
  myRole,
  myUserId,
  start,
}: WeeklyHoursPageProps) {
  const office = isOffice(myRole);
  const calendar = useCompanyCalendar();
  const today = calendar.today();
  const thisSunday = sundayOf(today);
  const [projects, setProjects] = useState<ProjectChoice[] | null>(null);
  const [listsFailed, setListsFailed] = useState(false);
  const [listReloads, setListReloads] = useState(0);
  const [people, setPeople] = useState<Map<string, Person>>(new Map());
  const [projectId, setProjectId] = useState('');
  const [sunday, setSunday] = useState(() =>
    // A route's day that does not exist (2026-02-30) opens this week.
    start.weekStart && dayLabel(start.weekStart) !== '' ? sundayOf(start.weekStart) : thisSunday,
  );
  const [week, setWeek] = useState<Week | null>(null);
  const [weekLoading, setWeekLoading] = useState(false);
  const [weekFailed, setWeekFailed] = useState(false);
  // A save's answer came and the week it changed is on its way: the old
  // texts still show, and saving them again would save twice.
  const [savedPending, setSavedPending] = useState(false);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [added, setAdded] = useState<string[]>([]);
  const [focusKey, setFocusKey] = useState('');
  const [weekSiteOnly, setWeekSiteOnly] = useState(false);
  const [periodProblems, setPeriodProblems] = useState<PeriodProblems | null>(null);
  const [problemsFailed, setProblemsFailed] = useState(false);
  const [siteOnly, setSiteOnly] = useState(!!start.siteOnly);
  const [weekReloads, setWeekReloads] = useState(0);
  const [problemReloads, setProblemReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latestWeek = useRef(0);

  // Projects, people and the starting project.
  useEffect(() => {
    let current = true;
    setListsFailed(false);
    const recent = client
      .select<{ project_id: string; entered_by: string | null; updated_at: string }>(
        'time_entries',
        `select=project_id,entered_by,updated_at&tenant_id=eq.${companyId}&order=updated_at.desc&limit=200`,
      )
      .catch(() => []);
    Promise.all([
      loadProjects(client, companyId, myRole),
      office ? loadPeople(client, companyId) : Promise.resolve(new Map<string, Person>()),
      recent,
    ]).then(
      ([list, everyone, lines]) => {
        if (!current) return;
        setProjects(list);
        setPeople(everyone);
        setProjectId((chosen) => {
          if (chosen && list.some((p) => p.id === chosen)) return chosen;
          if (start.projectId && list.some((p) => p.id === start.projectId)) return start.projectId;
          return startingProject(list, lines, myUserId);
        });
      },
      (failure: unknown) => {
        if (!current) return;
        setListsFailed(true);
        setError(errorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [client, companyId, myRole, listReloads]);

  // The week, after the first paint and again after every save.
  useEffect(() => {
    if (!projectId) return;
    const ticket = ++latestWeek.current;
    setWeekLoading(true);
    setWeekFailed(false);
    const timer = setTimeout(() => {
      loadWeek(client, companyId, projectId, sunday)
        .then((loaded) => {
          if (ticket !== latestWeek.current) return;
          setWeek(loaded);
          setTyped({});
        })
        .catch((failure: unknown) => {
          if (ticket !== latestWeek.current) return;
          setWeekFailed(true);
          setError(errorText(failure));
        })
        .finally(() => {
          if (ticket !== latestWeek.current) return;
          setWeekLoading(false);
          setSavedPending(false);
        });
    }, 0);
    return () => {
      clearTimeout(timer);
      latestWeek.current += 1;
    };
  }, [client, companyId, projectId, sunday, weekReloads]);

  const nameOf = useCallback(
    (memberId: string): string => {
      const crew = week?.crew.find((c) => c.member_id === memberId);
      return crew?.display_name || people.get(memberId)?.name || 'Person';
    },
    [week, people],
  );

  // The running pay period's clock-in problems, for the office when opened on them.
  const problemsShown = office && !!start.problems;
  useEffect(() => {
    if (!problemsShown || !projects) return;
    let current = true;
    setProblemsFailed(false);
    const timer = setTimeout(() => {
      const name = (id: string) => people.get(id)?.name || 'Person';
      loadHoursSettings(client, companyId)
        .then((settings) => {
          const period = periodContaining(today, settings);
          if (!period) throw new Error('The pay period of today could not be worked out.');
          return loadPeriodProblems(client, companyId, period, name);
        })
        .then(
          (loaded) => current && setPeriodProblems(loaded),
          (failure: unknown) => {
            if (!current) return;
            setProblemsFailed(true);
            setError(errorText(failure));
          },
        );
    }, 0);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [client, companyId, problemsShown, projects, people, problemReloads]);

  // The cell opened from a problem takes the focus once its week is in.
  useEffect(() => {
    if (!focusKey || !week) return;
    document.getElementById(`cell-${focusKey}`)?.focus();
  }, [focusKey, week]);

  const days = useMemo(() => weekDays(sunday), [sunday]);
  const shownWeek = week && week.projectId === projectId && week.sunday === sunday ? week : null;
  const lineByKey = useMemo(() => {
    const map = new Map<string, HoursLine>();
    for (const line of shownWeek?.lines ?? [])
      map.set(cellKey(line.member_id, line.work_date), line);
    return map;
  }, [shownWeek]);

  const rows = useMemo(() => {
    if (!shownWeek) return [];
    const ids = new Set<string>();
    for (const c of shownWeek.crew) ids.add(c.member_id);
    for (const l of shownWeek.lines) ids.add(l.member_id);
    for (const id of added) ids.add(id);
    return [...ids].sort((a, b) => nameOf(a).localeCompare(nameOf(b)));
  }, [shownWeek, added, nameOf]);

  const textOf = (memberId: string, day: string): string => {
    const key = cellKey(memberId, day);
    return typed[key] ?? storedText(lineByKey.get(key));
  };
  const lineOf = (memberId: string, day: string) => lineByKey.get(cellKey(memberId, day));

  const changes = changesToSave(projectId, rows, days, textOf, lineOf);
  // A cell with a problem is typed text too: it holds the guard like a change.
  const unsaved = changes.cells.length > 0 || changes.problem !== '';
  useUnsavedGuard(unsaved);

  const takenDays = useMemo(
    () =>
      shownWeek ? otherProjectDays(shownWeek.lines, shownWeek.others) : new Map<string, string>(),
    [shownWeek],
  );
  const weekProblems = useMemo(
    () =>
      shownWeek
        ? waitingProblems(shownWeek.clockIns, [...shownWeek.lines, ...shownWeek.others], nameOf)
        : [],
    [shownWeek, nameOf],
  );
  const flagged = new Set(weekProblems.map((p) => cellKey(p.memberId, p.day)));
  const projectName = (id: string) => projects?.find((p) => p.id === id)?.name;

  const reloadAll = () => {
    setWeekReloads((n) => n + 1);
    setProblemReloads((n) => n + 1);
  };

  function choose(next: { projectId?: string; sunday?: string }): void {
    if (next.projectId !== undefined) setProjectId(next.projectId);
    if (next.sunday !== undefined) setSunday(next.sunday);
    setAdded([]);
    setFocusKey('');
  }

  function save(): void {
    if (changes.problem) {
      setError(changes.problem);
      return;
    }
    const { cells } = changes;
    if (cells.length === 0 || savedPending) return;
    void run(async () => {
      const answer = await client.rpc<{ saved?: number; removed?: number; undo_id?: unknown }>(
        'hours_save',
        { p_tenant_id: companyId, p_cells: cells },
      );
      setSavedPending(true);
      const count = (answer?.saved ?? 0) + (answer?.removed ?? 0);
      const undoId = typeof answer?.undo_id === 'string' ? answer.undo_id : null;
      notify(
        savedMessage(count),
        undoId
          ? async () => {
              try {
                await client.rpc('hours_undo_save', { p_tenant_id: companyId, p_undo_id: undoId });
              } finally {
                reloadAll();
              }
            }
          : undefined,
      );
      reloadAll();
    });
  }

  function markRight(item: ProblemItem): void {
    void run(async () => {
      await markHoursRight(client, companyId, item.clockIn.id, true);
      notify(rightMessage(item, calendar.dayLabel(item.day)), async () => {
        try {
          await markHoursRight(client, companyId, item.clockIn.id, false);
        } finally {
          reloadAll();
        }
      });
      reloadAll();
    });
  }

  function openProblem(item: ProblemItem): void {
    const key = cellKey(item.memberId, item.day);
    const weekOf = sundayOf(item.day);
    const same = item.clockIn.project_id === projectId && weekOf === sunday;
    setProjectId(item.clockIn.project_id);
    setSunday(weekOf);
    // Another project or week starts with no added people.
    setAdded((list) =>
      same ? (list.includes(item.memberId) ? list : [...list, item.memberId]) : [item.memberId],
    );
    setFocusKey(key);
    document.getElementById(`cell-${key}`)?.focus();
  }

  /** Moves the focus from a cell by rows and days, past cells that cannot take it. */
  function move(from: HTMLInputElement, rowStep: number, dayStep: number): boolean {
    const [memberId, day] = from.id.slice('cell-'.length).split('|') as [string, string];
    let r = rows.indexOf(memberId);
    let d = days.indexOf(day);
    for (;;) {
      r += rowStep;
      d += dayStep;
      if (r < 0 || r >= rows.length || d < 0 || d >= days.length) return false;
      const target = document.getElementById(
        `cell-${cellKey(rows[r]!, days[d]!)}`,
      ) as HTMLInputElement | null;
      if (target && !target.disabled) {
        target.focus();
        target.select();
        return true;
      }
    }
  }

  function onCellKey(event: KeyboardEvent, memberId: string, day: string): void {
    const input = event.currentTarget as HTMLInputElement;
    const atStart = input.selectionStart === 0 && input.selectionEnd === 0;
    const atEnd =
      input.selectionStart === input.value.length && input.selectionEnd === input.value.length;
    let moved = false;
    switch (event.key) {
      case 'Enter':
        moved = move(input, event.shiftKey ? -1 : 1, 0);
        event.preventDefault();
        return;
      case 'ArrowDown':
        moved = move(input, 1, 0);
        break;
      case 'ArrowUp':
        moved = move(input, -1, 0);
        break;
      case 'ArrowLeft':
        if (atStart || input.readOnly) moved = move(input, 0, -1);
        break;
      case 'ArrowRight':
        if (atEnd || input.readOnly) moved = move(input, 0, 1);
        break;
      case 'Escape': {
        // Puts the cell back to what is stored.
        const key = cellKey(memberId, day);
        if (typed[key] !== undefined) {
          setTyped((all) => {
            const next = { ...all };
            delete next[key];
            return next;
          });
          event.preventDefault();
        }
        return;
      }
      default:
        return;
    }
    if (moved) event.preventDefault();
  }

  const project = projects?.find((p) => p.id === projectId);
  const closed = !!project && project.status !== 'active';
  const active = projects?.filter((p) => p.status === 'active') ?? [];
  const closedProjects = projects?.filter((p) => p.status !== 'active') ?? [];
  const projectOptions = [
    ...active.map((p) => ({ value: p.id, label: p.name })),
    ...closedProjects.map((p) => ({
      value: p.id,
      label: `${p.name} (closed)`,
      group: 'Closed (old hours)',
    })),
  ];
  const addable = [...people.entries()]
    .filter(([id, p]) => p.status === 'active' && !rows.includes(id))
    .sort((a, b) => a[1].name.localeCompare(b[1].name));

  return (
    <section class="hrs-page">
      <div class="hrs-head">
        <h1>Weekly hours</h1>
        <Button
          variant="primary"
          disabled={!unsaved || busy || savedPending || !!changes.problem}
          busy={busy}
          onClick={save}
        >
          {unsaved && !savedPending ? 'Save hours' : 'Saved'}
        </Button>
      </div>
      <p class="hrs-note">
        Type hours per person per day (7.5 or 7:30; quarter hours).{' '}
        {office
          ? 'Your hours count as approved. Foreman and clock-in hours: approve under Pay periods.'
          : 'The office approves your hours. Approved hours are locked.'}{' '}
        Hours only — never pay. <strong>From clock-in</strong> = worked out from the phone
        (clock-out − clock-in, nearest 15 min); type over it to change it — clock-ins then stop
        changing that day.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {changes.problem && <StatusBox tone="error">{changes.problem}</StatusBox>}

      {listsFailed && !projects ? (
        <p>
          The projects could not be loaded.{' '}
          <Button size="small" onClick={() => setListReloads((n) => n + 1)}>
            Try again
          </Button>
        </p>
      ) : projects && projects.length === 0 ? (
        <p>
          {office
            ? 'No projects yet.'
            : 'You are not on any project yet. Ask the office to put you on one.'}
        </p>
      ) : (
        <div class="hrs-toolbar">
          <ProjectSelect
            options={projectOptions}
            value={projectId}
            disabled={unsaved}
            onChange={(id) => choose({ projectId: id })}
          />
          <div class="hrs-week" role="group" aria-label="Week">
            <Button
              size="small"
              aria-label="Previous week"
              disabled={unsaved}
              onClick={() => choose({ sunday: addDays(sunday, -7) })}
            >
              ← Previous
            </Button>
            <span>
              <strong>{calendar.dayLabel(sunday)}</strong> – {calendar.dayLabel(addDays(sunday, 6))}
            </span>
            <Button
              size="small"
              aria-label="Next week"
              disabled={unsaved || sunday > today}
              onClick={() => choose({ sunday: addDays(sunday, 7) })}
            >
              Next →
            </Button>
            {sunday !== thisSunday && (
              <Button
                size="small"
                disabled={unsaved}
                onClick={() => choose({ sunday: thisSunday })}
              >
                This week
              </Button>
            )}
          </div>
          {unsaved && (
            <span class="hrs-warning">Not saved yet: save before changing week or project.</span>
          )}
        </div>
      )}

      {problemsShown && (
        <PeriodProblemsPanel
          problems={periodProblems}
          failed={problemsFailed}
          onRetry={() => setProblemReloads((n) => n + 1)}
          siteOnly={siteOnly}
          setSiteOnly={setSiteOnly}
          projectName={(id) => projectName(id) ?? 'Project'}
          disabled={unsaved || busy}
          onOpen={openProblem}
          onRight={markRight}
        />
      )}

      {closed && (
        <p>
          <strong>Closed project.</strong> Its hours stay here (also old hours from the old app).{' '}
          {office
            ? 'Exported hours are locked: reopen them under Pay periods to fix one. New hours need the project open again.'
            : 'Approved hours are locked.'}
        </p>
      )}
      {shownWeek && shownWeek.lines.length === 0 && shownWeek.latestDay && (
        <p>
          No hours on this project this week. Latest hours:{' '}
          <strong>{calendar.dayLabel(shownWeek.latestDay)}</strong>.{' '}
          <Button
            variant="link"
            disabled={unsaved}
            onClick={() => choose({ sunday: sundayOf(shownWeek.latestDay!) })}
          >
            Show that week
          </Button>
        </p>
      )}

      {projectId && (
        <WeekGrid
          rows={shownWeek ? rows : []}
          days={days}
          today={today}
          loading={weekLoading || !shownWeek}
          failed={weekFailed && !shownWeek}
          onRetry={() => setWeekReloads((n) => n + 1)}
          office={office}
          myRole={myRole}
          closed={closed}
          nameOf={nameOf}
          people={people}
          lineOf={lineOf}
          textOf={textOf}
          takenBy={(key) => takenDays.get(key)}
          projectName={projectName}
          flagged={flagged}
          focusKey={focusKey}
          onType={(key, value) => setTyped((all) => ({ ...all, [key]: value }))}
          onCellKey={onCellKey}
        />
      )}

      <WeekProblemsList
        problems={weekProblems}
        siteOnly={weekSiteOnly}
        setSiteOnly={setWeekSiteOnly}
        office={office}
        disabled={unsaved || busy}
        onOpen={openProblem}
        onRight={markRight}
      />

      {office && shownWeek && (
        <Select
          label="Add a person to this week"
          options={[
            { value: '', label: 'Choose…' },
            ...addable.map(([id, p]) => ({ value: id, label: p.name || 'Person' })),
          ]}
          value=""
          onChange={(event) => {
            const id = event.currentTarget.value;
            if (id) setAdded((list) => [...list, id]);
          }}
        />
      )}
    </section>
  );
}

function ProjectSelect({
  options,
  value,
  disabled,
  onChange,
}: {
  options: { value: string; label: string; group?: string }[];
  value: string;
  disabled: boolean;
  onChange: (id: string) => void;
}) {
  const plain = options.filter((o) => !o.group);
  const grouped = options.filter((o) => o.group);
  return (
    <label class="hrs-project">
      <span>Project</span>
      <select
        class="gx-input"
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.currentTarget.value)}
      >
        {plain.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
        {grouped.length > 0 && (
          <optgroup label="Closed (old hours)">
            {grouped.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </optgroup>
        )}
      </select>
    </label>
  );
}

export default WeeklyHoursPage;
