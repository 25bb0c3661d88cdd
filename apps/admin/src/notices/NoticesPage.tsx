import { useEffect, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import type { PageProps } from '../core/shell/pages';
import { NewNoticeForm } from './NewNoticeForm';
import { NoticeList } from './NoticeList';
import type { ReadList } from './noticeReads';
import { loadNotices, loadReadCounts } from './noticeReads';
import type { ListFilter, Notice } from './noticeRules';
import { NoticeView } from './NoticeView';
import { ReminderPanel } from './ReminderPanel';
import './notices.css';

type View = { kind: 'list' } | { kind: 'new' } | { kind: 'notice'; id: string; openedAt: Date };

type NoticesPageProps = Pick<PageProps, 'client' | 'companyId' | 'notify'>;

/** Site notices: the list with the morning reminder panel, the new notice form, and one notice. */
export function NoticesPage({ client, companyId, notify }: NoticesPageProps) {
  const calendar = useCompanyCalendar();
  const [view, setView] = useState<View>({ kind: 'list' });
  const [filter, setFilter] = useState<ListFilter>('live');
  const [notices, setNotices] = useState<Notice[] | null>(null);
  const [names, setNames] = useState<Map<string, string>>(new Map());
  const [counts, setCounts] = useState<Map<string, ReadList>>(new Map());
  const [loadedAt, setLoadedAt] = useState(() => calendar.now());
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [reloads, setReloads] = useState(0);
  // Answers of an older load (or of a page that has closed) are dropped.
  const latest = useRef(0);
  // The clock of the moment a load finishes; a better-known clock alone is no reason to load again.
  const clock = useRef(calendar);
  clock.current = calendar;

  useEffect(() => {
    const ticket = ++latest.current;
    setLoading(true);
    loadNotices(client, companyId)
      .then((list) => {
        if (ticket !== latest.current) return;
        const now = clock.current.now();
        setNotices(list.notices);
        setNames(list.names);
        setLoadedAt(now);
        setError('');
        setLoading(false);
        return loadReadCounts(client, companyId, list.notices, now).then((found) => {
          if (ticket === latest.current) setCounts(found);
        });
      })
      .catch((failure: unknown) => {
        if (ticket !== latest.current) return;
        // The notices already shown stay; the error says why they did not change.
        setError(errorText(failure));
        setLoading(false);
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, reloads]);

  const reload = () => setReloads((n) => n + 1);

  if (view.kind === 'new') {
    return (
      <NewNoticeForm
        client={client}
        companyId={companyId}
        onCancel={() => setView({ kind: 'list' })}
        onPosted={(message) => {
          notify(message);
          setFilter('live');
          setView({ kind: 'list' });
          reload();
        }}
      />
    );
  }

  const open = view.kind === 'notice' ? notices?.find((n) => n.id === view.id) : undefined;
  if (view.kind === 'notice' && open) {
    return (
      <NoticeView
        key={open.id}
        client={client}
        companyId={companyId}
        notice={open}
        names={names}
        timeZone={calendar.timeZone}
        openedAt={view.openedAt}
        onBack={() => setView({ kind: 'list' })}
        onWithdrawn={(message) => {
          notify(message);
          reload();
        }}
      />
    );
  }

  return (
    <NoticeList
      notices={notices}
      names={names}
      counts={counts}
      now={loadedAt}
      timeZone={calendar.timeZone}
      loading={loading}
      error={error}
      filter={filter}
      onFilter={setFilter}
      onOpen={(notice) => setView({ kind: 'notice', id: notice.id, openedAt: calendar.now() })}
      onRefresh={reload}
      onNew={() => setView({ kind: 'new' })}
      reminder={<ReminderPanel client={client} companyId={companyId} notify={notify} />}
    />
  );
}

export default NoticesPage;
