// "On site today": who clocked in today, who is still there, who left, and
// the hours so far, from the day's clock-ins.
import { clockTime } from './companyDay';

export interface PunchRow {
  subject_member_id: string;
  project_id: string;
  kind: string;
  punched_at: string;
}

export interface OnSitePerson {
  memberId: string;
  name: string;
  project: string;
  onSite: boolean;
  /** "in 7:02 a.m." or "left 12:30 p.m." */
  detail: string;
}

export interface OnSiteDay {
  people: OnSitePerson[];
  onSite: number;
  left: number;
  /** Hours of every stretch so far, to one decimal. */
  hours: number;
}

const HOUR_MS = 3_600_000;
const byName = new Intl.Collator('en-CA', { sensitivity: 'base' });

/**
 * The day's people from their clock-ins: an `in` opens a stretch, the next
 * `out` closes it (a second `in` while one is open changes nothing, as the
 * first clock-in counts), and a stretch still open counts up to `loadedAt`.
 */
export function onSiteDay(
  punches: readonly PunchRow[],
  names: ReadonlyMap<string, string>,
  projects: ReadonlyMap<string, string>,
  loadedAt: Date,
  timeZone: string,
): OnSiteDay {
  const byMember = new Map<string, PunchRow[]>();
  for (const punch of punches) {
    if (Number.isNaN(Date.parse(punch.punched_at))) continue;
    const list = byMember.get(punch.subject_member_id) ?? [];
    list.push(punch);
    byMember.set(punch.subject_member_id, list);
  }

  let totalMs = 0;
  const people: OnSitePerson[] = [];
  for (const [memberId, list] of byMember) {
    list.sort((a, b) => Date.parse(a.punched_at) - Date.parse(b.punched_at));
    let openedAt: number | null = null;
    for (const punch of list) {
      const at = Date.parse(punch.punched_at);
      if (punch.kind === 'in') {
        openedAt ??= at;
      } else if (punch.kind === 'out' && openedAt !== null) {
        totalMs += Math.max(0, at - openedAt);
        openedAt = null;
      }
    }
    if (openedAt !== null) totalMs += Math.max(0, loadedAt.getTime() - openedAt);
    const last = list[list.length - 1]!;
    const onSite = last.kind === 'in';
    const time = clockTime(timeZone, new Date(last.punched_at));
    people.push({
      memberId,
      name: names.get(memberId) || 'Unknown worker',
      project: projects.get(last.project_id) || 'Project',
      onSite,
      detail: onSite ? `in ${time}` : `left ${time}`,
    });
  }
  people.sort((a, b) => Number(b.onSite) - Number(a.onSite) || byName.compare(a.name, b.name));
  const onSiteCount = people.filter((person) => person.onSite).length;
  return {
    people,
    onSite: onSiteCount,
    left: people.length - onSiteCount,
    hours: Math.round((totalMs / HOUR_MS) * 10) / 10,
  };
}
