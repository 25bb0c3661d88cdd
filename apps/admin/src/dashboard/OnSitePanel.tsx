import { Button, Dialog, DialogActions, Panel, SkeletonLine } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { Route } from '../core/shell/routes';
import { LoadFailed } from './PanelStates';
import type { OnSiteDay, OnSitePerson } from './onSite';

interface OnSiteProps {
  /** The day's clock-ins as the page read them, null while they load. */
  day: OnSiteDay | null;
  error: string;
  /** Whether the list of people shows in the panel itself. */
  showList: boolean;
  go: (route: Route) => void;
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
export function OnSitePanel({ day, error, showList, go }: OnSiteProps) {
  const [dialog, setDialog] = useState<'on' | 'left' | null>(null);

  const listed = day?.people.filter((person) => person.onSite === (dialog === 'on')) ?? [];
  return (
    <Panel title="On site today">
      {error ? (
        <LoadFailed error={error} />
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
