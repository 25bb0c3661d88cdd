import { Button, Dialog, DialogActions, Pill, Skeleton, StatusBox } from '@gantrex/theme/controls';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { roleLabel } from '../core/companies';
import { errorText } from '../core/errorText';
import { useAction } from '../core/useAction';
import { StatusPill } from './NoticeList';
import type { ReadList } from './noticeReads';
import { authorName, loadReaders, withdrawNotice } from './noticeReads';
import type { Notice } from './noticeRules';
import { categoryLabel, viewTime } from './noticeRules';

export interface NoticeViewProps {
  client: BackendClient;
  companyId: string;
  notice: Notice;
  names: Map<string, string>;
  timeZone: string;
  /** The moment the view opened: its status is as of then. */
  openedAt: Date;
  onBack: () => void;
  /** After a withdrawal, with the sentence that says so. */
  onWithdrawn: (message: string) => void;
}

/** Who of the crew has read a safety notice, and who not yet. */
function ReadLists({ list, timeZone }: { list: ReadList; timeZone: string }) {
  const waiting = list.people
    .filter((p) => !p.read_at)
    .sort((a, b) => a.name.localeCompare(b.name));
  const read = list.people
    .filter((p) => p.read_at)
    .sort((a, b) => (a.read_at! < b.read_at! ? -1 : a.read_at! > b.read_at! ? 1 : 0));
  return (
    <div class="ntc-read-groups">
      <section aria-labelledby="ntc-not-read">
        <h3 id="ntc-not-read">Not read yet ({waiting.length})</h3>
        {waiting.length === 0 ? (
          <p>Everyone has read it.</p>
        ) : (
          <ul class="ntc-people">
            {waiting.map((p) => (
              <li key={p.member_id}>
                <Pill tone="wait">{p.name}</Pill> <span class="ntc-small">{roleLabel(p.role)}</span>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section aria-labelledby="ntc-read">
        <h3 id="ntc-read">Read ({read.length})</h3>
        {read.length === 0 ? (
          <p>Nobody yet. A read made offline arrives when the phone has signal.</p>
        ) : (
          <ul class="ntc-people">
            {read.map((p) => (
              <li key={p.member_id}>
                <Pill tone="ok">{p.name}</Pill>{' '}
                <span class="ntc-small">{viewTime(p.read_at, timeZone)}</span>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

/** One notice: its facts, its text, and for a safety notice who has read it. */
export function NoticeView(props: NoticeViewProps) {
  const { client, companyId, notice, names, timeZone, openedAt } = props;
  const [readers, setReaders] = useState<ReadList | null>(null);
  const [readersError, setReadersError] = useState('');
  const [loads, setLoads] = useState(0);
  const [asking, setAsking] = useState(false);
  const { error, busy, run } = useAction();
  const safety = notice.category === 'safety';

  useEffect(() => {
    if (!safety) return undefined;
    let current = true;
    setReadersError('');
    loadReaders(client, companyId, notice.id).then(
      (list) => current && setReaders(list),
      (failure: unknown) => current && setReadersError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, notice.id, safety, loads]);

  function withdraw(): void {
    void run(async () => {
      await withdrawNotice(client, companyId, notice.id);
      setAsking(false);
      props.onWithdrawn(
        `Withdrawn "${notice.title}". Phones remove it at their next sync; unsent alerts were cancelled.`,
      );
    });
  }

  const facts: Array<[string, ComponentChildren]> = [
    ['Status', <StatusPill notice={notice} now={openedAt} />],
    ['Category', `${categoryLabel(notice.category)}${notice.pinned ? ' · Pinned' : ''}`],
    ['Posted', `${viewTime(notice.created_at, timeZone)} by ${authorName(notice, names)}`],
    ['Shown until', notice.expires_at ? viewTime(notice.expires_at, timeZone) : 'Until withdrawn'],
    ...(notice.withdrawn_at
      ? ([['Withdrawn', viewTime(notice.withdrawn_at, timeZone)]] as Array<[string, string]>)
      : []),
    ['Alert', notice.push_requested ? 'Sent to crew phones' : 'No alert'],
  ];

  return (
    <section class="shell-page ntc-page">
      <Button variant="quiet" onClick={props.onBack}>
        ← Site notices
      </Button>
      <div class="ntc-head">
        <h1 class="shell-page-title">{notice.title}</h1>
        <div class="ntc-actions">
          {safety && <Button onClick={() => setLoads((n) => n + 1)}>Refresh</Button>}
          {!notice.withdrawn_at && (
            <Button variant="danger" onClick={() => setAsking(true)}>
              Withdraw
            </Button>
          )}
        </div>
      </div>
      {error && !asking && <StatusBox tone="error">{error}</StatusBox>}

      <dl class="ntc-facts">
        {facts.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <p class="ntc-body">{notice.body}</p>

      <section class="ntc-readers" aria-labelledby="ntc-readers-title">
        {safety ? (
          <>
            <h2 id="ntc-readers-title">
              {readers ? `Read ${readers.read} of ${readers.total}` : 'Who has read it'}
            </h2>
            {readersError && <StatusBox tone="error">{readersError}</StatusBox>}
            {readers ? (
              <ReadLists list={readers} timeZone={timeZone} />
            ) : (
              !readersError && <Skeleton lines={2} />
            )}
          </>
        ) : (
          <p id="ntc-readers-title">
            Schedule and general notices are information only: no read list.
          </p>
        )}
      </section>

      {asking && (
        <Dialog title="Withdraw this notice?" onClose={() => !busy && setAsking(false)}>
          <p>
            Withdraw "{notice.title}"? It disappears from crew phones. It is kept here as a record
            and cannot be put back (post a new one instead).
          </p>
          {error && <StatusBox tone="error">{error}</StatusBox>}
          <DialogActions>
            <Button variant="quiet" disabled={busy} onClick={() => setAsking(false)}>
              Cancel
            </Button>
            <Button variant="danger" busy={busy} onClick={withdraw}>
              Withdraw
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </section>
  );
}
