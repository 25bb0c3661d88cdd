import { Button, Select, StatusBox, Table } from '@gantrex/theme/controls';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { Role } from '../core/companies';
import { dayLabel, todayDate } from '../core/dates';
import { errorText } from '../core/errorText';
import { useUnsavedGuard } from '../core/shell/guard';
import type { Route } from '../core/shell/routes';
import type { Notify } from '../core/shell/useToast';
import { useAction } from '../core/useAction';
import { loadHoursSettings } from './hoursReads';
import { hoursDisplay, parseHours, sumOfTexts } from './hoursCell';
import { addDays, periodContaining, type PayPeriod } from './payPeriod';
import {
  cellKey,
  cellLock,
  changesToSave,
  otherProjectDays,
  otherProjectTip,
  startingProject,
  storedText,
  sundayOf,
  waitingProblems,
  weekDays,
  type ClockIn,
  type HoursLine,
  type OtherLine,
  type ProblemItem,
  type ProjectChoice,
} from './weekGrid';
import './hours.css';

const CLOCK_IN_COLUMNS =
  'id,project_id,subject_member_id,kind,punched_at,work_date,by_foreman,problems,site_check_status,site_distance_m';
const LINE_COLUMNS =
  'id,tenant_id,member_id,project_id,work_date,hours,note,status,source,export_id';

interface Person {
  name: string;
  status: string;
}

interface Week {
  projectId: string;
  sunday: string;
  crew: { member_id: string; display_name: string | null }[];
  lines: HoursLine[];
  clockIns: ClockIn[];
  latestDay: string | null;
  others: OtherLine[];
}

interface PeriodProblems {
  period: PayPeriod | null;
  items: ProblemItem[];
}

export interface WeeklyHoursPageProps {
  client: BackendClient;
  companyId: string;
  notify: Notify;
  myRole: Role;
  myUserId: string;
  start: Route;
}

function isOffice(role: Role): boolean {
  return role === 'owner' || role === 'office';
}

async function loadProjects(
  client: BackendClient,
  companyId: string,
  role: Role,
): Promise<ProjectChoice[]> {
  if (isOffice(role)) {
    return client.select<ProjectChoice>(
      'projects',
      `select=id,name,status&tenant_id=eq.${companyId}&order=name&limit=1000`,
    );
  }
  const sites = await client.select<{ project_id: string; name: string }>(
    'project_sites',
    `select=project_id,name&tenant_id=eq.${companyId}&order=name&limit=500`,
  );
  return sites.map((s) => ({ id: s.project_id, name: s.name, status: 'active' }));
}

async function loadPeople(client: BackendClient, companyId: string): Promise<Map<string, Person>> {
  const [memberships, profiles] = await Promise.all([
    client.select<{ id: string; status: string }>(
      'memberships',
      `select=id,status&tenant_id=eq.${companyId}&limit=1000`,
    ),
    client.select<{ member_id: string; display_name: string | null }>(
      'profiles',
      `select=member_id,display_name&tenant_id=eq.${companyId}&order=display_name&limit=1000`,
    ),
  ]);
  const status = new Map(memberships.map((m) => [m.id, m.status]));
  const people = new Map<string, Person>();
  for (const p of profiles) {
    const s = status.get(p.member_id);
    if (s !== undefined) people.set(p.member_id, { name: p.display_name ?? '', status: s });
  }
  return people;
}

async function loadWeek(
  client: BackendClient,
  companyId: string,
  projectId: string,
  sunday: string,
): Promise<Week> {
  const company = `tenant_id=eq.${companyId}`;
  const week = `work_date=gte.${sunday}&work_date=lte.${addDays(sunday, 6)}`;
  const project = `project_id=eq.${projectId}`;
  const [crew, lines, clockIns, latest, others] = await Promise.all([
    client.select<Week['crew'][number]>(
      'crew_directory',
      `select=member_id,display_name&${company}&${project}&order=display_name&limit=500`,
    ),
    client.select<HoursLine>(
      'time_entries',
      `select=${LINE_COLUMNS}&${company}&${project}&${week}&limit=2000`,
    ),
    client.select<ClockIn>(
      'time_punches',
      `select=${CLOCK_IN_COLUMNS}&${company}&${project}&${week}&problems=neq.{}&order=punched_at&limit=500`,
    ),
    client.select<{ work_date: string }>(
      'time_entries',
      `select=work_date&${company}&${project}&order=work_date.desc&limit=1`,
    ),
    client.select<OtherLine>(
      'time_entries',
      `select=member_id,work_date,project_id,source&${company}&project_id=neq.${projectId}&${week}&limit=2000`,
    ),
  ]);
  return {
    projectId,
    sunday,
    crew,
    lines,
    clockIns,
    latestDay: latest[0]?.work_date ?? null,
    others,
  };
}

async function loadPeriodProblems(
  client: BackendClient,
  companyId: string,
  nameOf: (id: string) => string,
): Promise<PeriodProblems> {
  const settings = await loadHoursSettings(client, companyId);
  const period = periodContaining(todayDate(), settings);
  if (!period) return { period: null, items: [] };
  const company = `tenant_id=eq.${companyId}`;
  const range = `work_date=gte.${period.start}&work_date=lte.${period.end}`;
  const [clockIns, typed] = await Promise.all([
    client.select<ClockIn>(
      'time_punches',
      `select=${CLOCK_IN_COLUMNS}&${company}&${range}&problems=neq.{}&order=work_date,punched_at&limit=1000`,
    ),
    client.select<{ member_id: string; work_date: string; source: string }>(
      'time_entries',
      `select=member_id,work_date,source&${company}&${range}&source=in.(office,foreman)&limit=5000`,
    ),
  ]);
  return { period, items: waitingProblems(clockIns, typed, nameOf) };
}

function periodText(period: PayPeriod): string {
  return `${dayLabel(period.start)} – ${dayLabel(period.end)}`;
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
  const today = todayDate();
  const thisSunday = sundayOf(today);
  const [projects, setProjects] = useState<ProjectChoice[] | null>(null);
  const [people, setPeople] = useState<Map<string, Person>>(new Map());
  const [projectId, setProjectId] = useState('');
  const [sunday, setSunday] = useState(() =>
    // A route's day that does not exist (2026-02-30) opens this week.
    start.weekStart && dayLabel(start.weekStart) !== '' ? sundayOf(start.weekStart) : thisSunday,
  );
  const [week, setWeek] = useState<Week | null>(null);
  const [weekLoading, setWeekLoading] = useState(false);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [added, setAdded] = useState<string[]>([]);
  const [focusKey, setFocusKey] = useState('');
  const [weekSiteOnly, setWeekSiteOnly] = useState(false);
  const [periodProblems, setPeriodProblems] = useState<PeriodProblems | null>(null);
  const [siteOnly, setSiteOnly] = useState(!!start.siteOnly);
  const [weekReloads, setWeekReloads] = useState(0);
  const [problemReloads, setProblemReloads] = useState(0);
  const { error, setError, busy, run } = useAction();
  const latestWeek = useRef(0);

  // Projects, people and the starting project.
  useEffect(() => {
    let current = true;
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
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, myRole]);

  // The week, after the first paint and again after every save.
  useEffect(() => {
    if (!projectId) return;
    const ticket = ++latestWeek.current;
    setWeekLoading(true);
    const timer = setTimeout(() => {
      loadWeek(client, companyId, projectId, sunday)
        .then((loaded) => {
          if (ticket !== latestWeek.current) return;
          setWeek(loaded);
          setTyped({});
        })
        .catch((failure: unknown) => {
          if (ticket === latestWeek.current) setError(errorText(failure));
        })
        .finally(() => {
          if (ticket === latestWeek.current) setWeekLoading(false);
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

  // The pay period's clock-in problems, for the office when opened on them.
  const problemsShown = office && !!start.problems;
  useEffect(() => {
    if (!problemsShown || !projects) return;
    let current = true;
    const timer = setTimeout(() => {
      const name = (id: string) => people.get(id)?.name || 'Person';
      loadPeriodProblems(client, companyId, name).then(
        (loaded) => current && setPeriodProblems(loaded),
        (failure: unknown) => current && setError(errorText(failure)),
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
    const { cells, previous } = changes;
    if (cells.length === 0) return;
    void run(async () => {
      const answer = await client.rpc<{ saved: number; removed: number }>('hours_save', {
        p_tenant_id: companyId,
        p_cells: cells,
      });
      const count = (answer?.saved ?? 0) + (answer?.removed ?? 0);
      notify(`Hours saved (${count} change${count === 1 ? '' : 's'}).`, async () => {
        await client.rpc('hours_save', { p_tenant_id: companyId, p_cells: previous });
        setWeekReloads((n) => n + 1);
        setProblemReloads((n) => n + 1);
      });
      setWeekReloads((n) => n + 1);
      setProblemReloads((n) => n + 1);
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
  const active = projects?.filter((p) => p.status === 'active') ?? [];
  const closed = projects?.filter((p) => p.status !== 'active') ?? [];
  const projectOptions = [
    ...active.map((p) => ({ value: p.id, label: p.name })),
    ...closed.map((p) => ({
      value: p.id,
      label: `${p.name} (closed)`,
      group: 'Closed (old hours)',
    })),
  ];
  const dayTotals = days.map((day) => sumOfTexts(rows.map((id) => textOf(id, day))));
  const addable = [...people.entries()]
    .filter(([id, p]) => p.status === 'active' && !rows.includes(id))
    .sort((a, b) => a[1].name.localeCompare(b[1].name));
  const shownProblems = weekSiteOnly ? weekProblems.filter((p) => p.offSite) : weekProblems;
  const anySiteProblem = weekProblems.some((p) => p.offSite);

  return (
    <section class="hrs-page">
      <div class="hrs-head">
        <h1>Weekly hours</h1>
        <Button
          variant="primary"
          disabled={!unsaved || busy || !!changes.problem}
          busy={busy}
          onClick={save}
        >
          {unsaved ? 'Save hours' : 'Saved'}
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

      {projects && projects.length === 0 ? (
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
              <strong>{dayLabel(sunday)}</strong> – {dayLabel(addDays(sunday, 6))}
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
          siteOnly={siteOnly}
          setSiteOnly={setSiteOnly}
          projectName={(id) => projectName(id) ?? 'Project'}
          disabled={unsaved}
          onOpen={openProblem}
        />
      )}

      {project && project.status !== 'active' && (
        <p>
          <strong>Closed project.</strong> Its hours stay here (also old hours from the old app).{' '}
          {office
            ? 'Exported hours are locked: reopen them under Pay periods to fix one.'
            : 'Approved hours are locked.'}
        </p>
      )}
      {shownWeek && shownWeek.lines.length === 0 && shownWeek.latestDay && (
        <p>
          No hours on this project this week. Latest hours:{' '}
          <strong>{dayLabel(shownWeek.latestDay)}</strong>.{' '}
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
        <Table label="Hours this week" class="hrs-grid" busy={weekLoading}>
          <thead>
            <tr>
              <th scope="col">Person</th>
              {days.map((day) => (
                <th scope="col" key={day} class={day === today ? 'hrs-today' : undefined}>
                  {dayLabel(day).slice(0, 3)}
                  <span class="hrs-sub">{day.slice(5)}</span>
                </th>
              ))}
              <th scope="col" class="gx-num">
                Week
              </th>
            </tr>
          </thead>
          <tbody>
            {!shownWeek && rows.length === 0 ? (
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
                return (
                  <tr key={memberId}>
                    <th scope="row">
                      <strong>{nameOf(memberId)}</strong>
                      {status === 'removed' && <span class="hrs-sub">Removed (no access)</span>}
                      {status === 'suspended' && <span class="hrs-sub">Suspended</span>}
                    </th>
                    {days.map((day) => {
                      const key = cellKey(memberId, day);
                      const line = lineByKey.get(key);
                      const lock = cellLock(line, myRole);
                      const taken = takenDays.get(key);
                      const takenName = taken ? (projectName(taken) ?? 'another project') : '';
                      const text = textOf(memberId, day);
                      const bad = !!parseHours(text).problem;
                      const classes = ['hrs-cell'];
                      if (lock.locked) classes.push('locked');
                      if (bad) classes.push('bad');
                      if (line?.source === 'field') classes.push('field');
                      if (flagged.has(key)) classes.push('flagged');
                      if (focusKey === key) classes.push('focus');
                      const under =
                        lock.line ||
                        (line?.source === 'field' ? 'From clock-in' : '') ||
                        (flagged.has(key) ? 'Clock-in problem' : '') ||
                        (taken ? `On ${takenName}` : '');
                      return (
                        <td key={day} class={day === today ? 'hrs-today' : undefined}>
                          <input
                            id={`cell-${key}`}
                            class={classes.join(' ')}
                            inputMode="decimal"
                            aria-label={`${nameOf(memberId)} ${day}`}
                            aria-invalid={bad ? 'true' : undefined}
                            value={text}
                            readOnly={lock.locked}
                            disabled={day > today || !!taken}
                            title={taken ? otherProjectTip(takenName) : lock.tooltip || undefined}
                            onInput={(event) => {
                              const value = event.currentTarget.value;
                              setTyped((all) => ({ ...all, [key]: value }));
                            }}
                            onKeyDown={(event) => onCellKey(event, memberId, day)}
                          />
                          {under && <span class="hrs-under">{under}</span>}
                        </td>
                      );
                    })}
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
      )}

      {weekProblems.length > 0 && (
        <section class="hrs-problems">
          <h2>Clock-in problems this week ({shownProblems.length})</h2>
          {anySiteProblem && (
            <ProblemFilter siteOnly={weekSiteOnly} setSiteOnly={setWeekSiteOnly} />
          )}
          <ul>
            {shownProblems.map((item) => (
              <li key={item.clockIn.id}>
                <Button variant="link" onClick={() => openProblem(item)}>
                  {item.name} · {dayLabel(item.day)}
                </Button>{' '}
                {item.kind} at {item.time}: {item.texts.join('; ')}
              </li>
            ))}
          </ul>
          <p class="hrs-note">
            Fix the hours in the grid (type the right number and save). The clock-in records stay as
            evidence; nothing is deleted.
          </p>
        </section>
      )}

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

function ProblemFilter({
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

function PeriodProblemsPanel({
  problems,
  siteOnly,
  setSiteOnly,
  projectName,
  disabled,
  onOpen,
}: {
  problems: PeriodProblems | null;
  siteOnly: boolean;
  setSiteOnly: (v: boolean) => void;
  projectName: (id: string) => string;
  disabled: boolean;
  onOpen: (item: ProblemItem) => void;
}) {
  const items = problems
    ? siteOnly
      ? problems.items.filter((i) => i.offSite)
      : problems.items
    : [];
  return (
    <section class="hrs-problems" aria-label="Clock-in problems this pay period">
      <h2>
        {siteOnly ? 'Clock-ins not verified on site' : 'Clock-in problems'} this pay period
        {problems?.period && ` (${periodText(problems.period)})`}
        {items.length > 0 && ` · ${items.length}`}
      </h2>
      <ProblemFilter siteOnly={siteOnly} setSiteOnly={setSiteOnly} />
      {!problems ? (
        <p aria-busy="true">Loading…</p>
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
              <strong>{item.name}</strong> · {dayLabel(item.day)} ·{' '}
              {projectName(item.clockIn.project_id)} {item.kind} at {item.time}:{' '}
              {item.texts.join('; ')}{' '}
              <Button size="small" disabled={disabled} onClick={() => onOpen(item)}>
                Open
              </Button>
            </li>
          ))}
        </ul>
      )}
      <p class="hrs-note">
        Open a line, type the right hours and save: that day then counts as fixed. The clock-in
        records stay as evidence; nothing is deleted.
        {siteOnly &&
          ' A clock-in not verified on site still counts its hours (flag mode): approve them as usual when you know the worker was there.'}
      </p>
    </section>
  );
}

export default WeeklyHoursPage;
