import {
  Button,
  EmptyRow,
  LoadingRows,
  Panel,
  Select,
  StatusBox,
  Table,
} from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { useAction } from '../core/useAction';
import type { Milestone } from './milestoneRules';
import { movedMessage, orderMilestones } from './milestoneRules';
import { hoursText } from './projectSummary';
import type { Notify } from './types';

interface HoursLine {
  id: string;
  member_id: string;
  work_date: string;
  hours: number;
  status: string;
  milestone_id: string | null;
  export_id: string | null;
}

export interface MoveHoursProps {
  client: BackendClient;
  companyId: string;
  projectId: string;
  milestones: Milestone[];
  notify: Notify;
  /** Bumped by the tab after every change, so the lines load again. */
  version: number;
  onChanged: () => void;
}

function lineStatus(line: HoursLine): string {
  if (line.export_id) return 'Exported';
  return line.status === 'approved' ? 'Approved' : 'Entered';
}

/** Moving hours lines from one milestone (or none) to another, with Undo. */
export function MoveHours({
  client,
  companyId,
  projectId,
  milestones,
  notify,
  version,
  onChanged,
}: MoveHoursProps) {
  const calendar = useCompanyCalendar();
  const { error, setError, busy, run } = useAction();
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [lines, setLines] = useState<HoursLine[] | null>(null);
  const [names, setNames] = useState(new Map<string, string>());
  const [ticked, setTicked] = useState(new Set<string>());
  const ordered = orderMilestones(milestones);
  const nameOf = (id: string) =>
    id === '' ? 'Unassigned' : (ordered.find((m) => m.id === id)?.name ?? '');

  useEffect(() => {
    let current = true;
    setLines(null);
    setTicked(new Set());
    const company = `tenant_id=eq.${encodeURIComponent(companyId)}`;
    const milestone =
      from === '' ? 'milestone_id=is.null' : `milestone_id=eq.${encodeURIComponent(from)}`;
    Promise.all([
      client.select<HoursLine>(
        'time_entries',
        `select=id,member_id,work_date,hours,status,milestone_id,export_id&${company}` +
          `&project_id=eq.${encodeURIComponent(projectId)}&${milestone}&order=work_date.desc&limit=500`,
      ),
      client.select<{ member_id: string; display_name: string | null }>(
        'profiles',
        `select=member_id,display_name&${company}&limit=1000`,
      ),
    ]).then(
      ([rows, profiles]) => {
        if (!current) return;
        setNames(new Map(profiles.map((p) => [p.member_id, p.display_name ?? ''])));
        setLines(rows);
      },
      (failure: unknown) => {
        if (!current) return;
        setError(errorText(failure));
        setLines([]);
      },
    );
    return () => {
      current = false;
    };
  }, [client, companyId, projectId, from, version]);

  function move() {
    void run(async () => {
      const ids = [...ticked];
      if (ids.length === 0) throw new Error('Tick the hours lines to move.');
      const setMilestone = (target: string) =>
        client.rpc('hours_set_milestone', {
          p_tenant_id: companyId,
          p_entry_ids: ids,
          p_milestone_id: target === '' ? null : target,
        });
      const back = from;
      await setMilestone(to);
      notify(movedMessage(ids.length, nameOf(to)), async () => {
        await setMilestone(back);
        onChanged();
      });
      onChanged();
    });
  }

  const shown = lines ?? [];
  const allTicked = shown.length > 0 && shown.every((line) => ticked.has(line.id));
  const toggle = (id: string) => {
    const next = new Set(ticked);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setTicked(next);
  };

  return (
    <Panel title="Move hours">
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="pj-move-bar">
        <Select
          label="From"
          value={from}
          onChange={(event) => setFrom(event.currentTarget.value)}
          options={[
            { value: '', label: 'Unassigned' },
            ...ordered.map((m) => ({ value: m.id, label: m.name })),
          ]}
        />
        <Select
          label="To"
          value={to}
          onChange={(event) => setTo(event.currentTarget.value)}
          options={[
            { value: '', label: 'Unassigned' },
            ...ordered
              .filter((m) => m.status === 'open')
              .map((m) => ({ value: m.id, label: m.name })),
          ]}
        />
        <Button
          variant="primary"
          disabled={busy || ticked.size === 0 || to === from}
          onClick={move}
        >
          {ticked.size === 0 ? 'Move selected' : `Move ${ticked.size} selected`}
        </Button>
      </div>
      <Table label="Hours lines to move" busy={lines === null}>
        <thead>
          <tr>
            <th scope="col">
              <input
                type="checkbox"
                aria-label="Select all"
                checked={allTicked}
                onChange={() =>
                  setTicked(allTicked ? new Set() : new Set(shown.map((line) => line.id)))
                }
              />
            </th>
            <th scope="col">Day</th>
            <th scope="col">Worker</th>
            <th scope="col" class="gx-num">
              Hours
            </th>
            <th scope="col">Status</th>
          </tr>
        </thead>
        <tbody>
          {lines === null ? (
            <LoadingRows columns={5} rows={2} />
          ) : shown.length === 0 ? (
            <EmptyRow columns={5}>No hours lines here.</EmptyRow>
          ) : (
            shown.map((line) => (
              <tr key={line.id}>
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Select ${calendar.dayLabel(line.work_date)}`}
                    checked={ticked.has(line.id)}
                    onChange={() => toggle(line.id)}
                  />
                </td>
                <td>{calendar.dayLabel(line.work_date)}</td>
                <td>{names.get(line.member_id) || '(no name)'}</td>
                <td class="gx-num">{hoursText(Number(line.hours))}</td>
                <td>{lineStatus(line)}</td>
              </tr>
            ))
          )}
        </tbody>
      </Table>
      <p class="pj-muted">
        Moving changes only which milestone the hours count for. Hours, approval and exports stay
        the same.
      </p>
    </Panel>
  );
}
