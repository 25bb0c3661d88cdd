import { Button, Dialog, DialogActions, Panel, SkeletonLine } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { errorText } from '../core/errorText';
import { idFilter } from '../core/paging';
import type { Route } from '../core/shell/routes';
import { onSiteDay, type OnSiteDay, type OnSitePerson, type PunchRow } from './onSite';

interface OnSiteProps {
  client: BackendClient;
  companyId: string;
  today: string;
  timeZone: string;
  loadedAt: Date;
  /** Whether the list of people shows in the panel itself. */
  showList: boolean;
  onCount: (onSite: number | null) => void;
  go: (route: Route) => void;
}

async function loadDay(
  client: BackendClient,
  companyId: string,
  today: string,
): Promise<{ punches: PunchRow[]; names: Map<string, string>; projects: Map<string, string> }> {
  const company = `tenant_id=eq.${encodeURIComponent(companyId)}`;
  const punches = (
    await client.select<PunchRow>(
      'time_punches',
      `select=subject_member_id,project_id,kind,punched_at&${company}&work_date=eq.${today}&order=punched_at&limit=1000`,
    )
  ).filter(
    (row) => typeof row.subject_member_id === 'string' && typeof row.punched_at === 'string',
  );
  if (punches.length === 0) return { punches, names: new Map(), projects: new Map() };
  const [profiles, projects] = await Promise.all([
    client.select<{ member_id: string; display_name: string }>(
      'profiles',
      `select=member_id,display_name&${company}&member_id=${idFilter(punches.map((p) => p.subject_member_id))}&limit=1000`,
    ),
    client.select<{ id: string; name: string }>(
      'projects',
      `select=id,name&${company}&id=${idFilter(punches.map((p) => p.project_id))}&limit=1000`,
    ),
  ]);
  return {
    punches,
    names: new Map(profiles.map((row) => [row.member_id, row.display_name])),
    projects: new Map(projects.map((row) => [row.id, row.name])),
  };
}

function PeopleList({ people }: { people: OnSitePerson[] }) {
  return (
    <ul class="dash-people">
      {people.map((person, at) => (
        <li key={person.memberId} class="dash-person">
          <span class={`dash-avatar dash-avatar-${at % 6}`} aria-hidden="true">
            {person.name.slice(0, 1).toUpperCase()}
          </span>
          <span class="dash-person-name">{person.name}</span>
          <span class="dash-muted">
            {person.project} · {person.detail}
          </span>
        </li>
      ))}
    </ul>
  );
}

/** "On site today": who clocked in, who is still there and the hours so far. */
export function OnSitePanel(props: OnSiteProps) {
  const { client, companyId, today, timeZone, loadedAt, showList, onCount, go } = props;
  const [day, setDay] = useState<OnSiteDay | null>(null);
  const [error, setError] = useState('');
  const [dialog, setDialog] = useState<'on' | 'left' | null>(null);

  useEffect(() => {
    let current = true;
    loadDay(client, companyId, today).then(
      ({ punches, names, projects }) => {
        if (!current) return;
        const loaded = onSiteDay(punches, names, projects, loadedAt, timeZone);
        setDay(loaded);
        setError('');
        onCount(loaded.onSite);
      },
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, today, timeZone, loadedAt]);

  const listed = day?.people.filter((person) => person.onSite === (dialog === 'on')) ?? [];
  return (
    <Panel title="On site today">
      {error ? (
        <p class="dash-error" role="alert">
          Could not load: {error}
        </p>
      ) : !day ? (
        <SkeletonLine />
      ) : day.people.length === 0 ? (
        <p class="dash-muted">Nobody has clocked in today yet.</p>
      ) : (
        <>
          <div class="dash-onsite-figures">
            <button type="button" class="dash-figure" onClick={() => setDialog('on')}>
              <span class="dash-figure-value gx-num">{day.onSite}</span>
              <span class="dash-figure-label">On site now</span>
            </button>
            <button type="button" class="dash-figure" onClick={() => setDialog('left')}>
              <span class="dash-figure-value gx-num">{day.left}</span>
              <span class="dash-figure-label">Left today</span>
            </button>
            <button type="button" class="dash-figure" onClick={() => go({ page: 'hours' })}>
              <span class="dash-figure-value gx-num">{day.hours} h</span>
              <span class="dash-figure-label">Hours so far</span>
            </button>
          </div>
          {showList && <PeopleList people={day.people} />}
        </>
      )}
      {dialog && (
        <Dialog
          title={dialog === 'on' ? 'On site now' : 'Left today'}
          onClose={() => setDialog(null)}
        >
          {listed.length === 0 ? (
            <p>{dialog === 'on' ? 'Nobody is on site right now.' : 'Nobody has left yet today.'}</p>
          ) : (
            <PeopleList people={listed} />
          )}
          <DialogActions>
            <Button onClick={() => setDialog(null)}>Close</Button>
          </DialogActions>
        </Dialog>
      )}
    </Panel>
  );
}
