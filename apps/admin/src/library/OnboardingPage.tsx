import { Button, EmptyRow, LoadingRows, Pill, StatusBox, Table } from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { roleLabel } from '../core/companies';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import type { Route } from '../core/shell/routes';
import { routeHash } from '../core/shell/routes';
import type { OnboardingData } from './libraryReads';
import { loadOnboarding } from './libraryReads';
import type { SignStatus } from './onboardingRules';
import { STATE_PILL, lockedLine, onboardingRows } from './onboardingRules';
import './library.css';

export interface OnboardingPageProps {
  client: BackendClient;
  companyId: string;
  go: (route: Route) => void;
}

function StatePill({ status }: { status: SignStatus }) {
  const pill = STATE_PILL[status.state];
  return <Pill tone={pill.tone}>{pill.label}</Pill>;
}

/** Onboarding: who signed the orientation and the procedures of their trade. */
export default function OnboardingPage({ client, companyId, go }: OnboardingPageProps) {
  const [data, setData] = useState<OnboardingData | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [reloads, setReloads] = useState(0);
  const latest = useRef(0);
  const { timeZone } = useCompanyCalendar();

  useEffect(() => {
    const ticket = ++latest.current;
    setLoading(true);
    loadOnboarding(client, companyId)
      .then((next) => {
        if (ticket !== latest.current) return;
        setData(next);
        setError('');
      })
      .catch((failure: unknown) => {
        // The rows of the last good load stay.
        if (ticket === latest.current) setError(errorText(failure));
      })
      .finally(() => {
        if (ticket === latest.current) setLoading(false);
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, reloads]);

  const refresh = useCallback(() => setReloads((count) => count + 1), []);

  const rows = data
    ? onboardingRows(
        data.members,
        data.names,
        data.trades,
        data.documents,
        data.signatures,
        timeZone,
      )
    : [];
  const noOrientation =
    data !== null && !data.documents.some((d) => d.record_type === 'orientation');
  const locked = data && !noOrientation ? lockedLine(rows) : null;

  return (
    <section class="lib-page">
      <div class="lib-head">
        <h1>Onboarding</h1>
        <Button onClick={refresh} disabled={loading}>
          Refresh
        </Button>
      </div>
      <p class="lib-intro">
        Who signed the company orientation and the safe work procedures (SWPs). A worker who never
        signed the orientation cannot clock in or send forms; SWPs show on his phone as "to sign"
        and do not lock it.
      </p>
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {noOrientation && (
        <StatusBox tone="warning">
          No orientation is published yet, so phones are not locked.{' '}
          <a
            href={routeHash({ page: 'library' })}
            onClick={(event) => {
              event.preventDefault();
              go({ page: 'library' });
            }}
          >
            Write it under Library
          </a>
        </StatusBox>
      )}
      {locked && <StatusBox tone={locked.tone}>{locked.text}</StatusBox>}

      <Table label="Onboarding" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Person</th>
            <th scope="col">Orientation</th>
            <th scope="col">SWPs</th>
          </tr>
        </thead>
        <tbody>
          {data === null ? (
            loading ? (
              <LoadingRows columns={3} />
            ) : null
          ) : rows.length === 0 ? (
            <EmptyRow columns={3}>No active foremen or workers yet.</EmptyRow>
          ) : (
            rows.map((row) => (
              <tr key={row.memberId}>
                <td>
                  <strong>{row.name}</strong>
                  <small class="lib-sub">
                    {roleLabel(row.role)}
                    {row.trade && ` · ${row.trade}`}
                  </small>
                </td>
                <td>
                  {row.orientation ? (
                    <>
                      <StatePill status={row.orientation} />
                      <small class="lib-sub">{row.orientation.text}</small>
                    </>
                  ) : (
                    '—'
                  )}
                </td>
                <td>
                  {row.swps.length === 0 ? (
                    <span class="lib-muted">None for this person</span>
                  ) : (
                    <ul class="lib-swps">
                      {row.swps.map((swp) => (
                        <li key={swp.key}>
                          <StatePill status={swp.status} /> {swp.title}
                          {swp.status.state !== 'to_sign' && (
                            <small class="lib-sub">{swp.status.text}</small>
                          )}
                        </li>
                      ))}
                    </ul>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </Table>
    </section>
  );
}
