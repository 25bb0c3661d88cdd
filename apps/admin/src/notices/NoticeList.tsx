import { Button, EmptyRow, LoadingRows, Pill, StatusBox, Table } from '@gantrex/theme/controls';
import { Pin } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import type { ReadList } from './noticeReads';
import { authorName } from './noticeReads';
import type { ListFilter, Notice } from './noticeRules';
import {
  categoryLabel,
  filterCounts,
  listedNotices,
  listTime,
  noticeStatus,
  readPill,
  STATUS_PILLS,
} from './noticeRules';

export interface NoticeListProps {
  /** Null until the first load has answered. */
  notices: Notice[] | null;
  names: Map<string, string>;
  counts: Map<string, ReadList>;
  /** The moment of the last load: every status is as of then. */
  now: Date;
  timeZone: string;
  loading: boolean;
  error: string;
  filter: ListFilter;
  onFilter: (filter: ListFilter) => void;
  onOpen: (notice: Notice) => void;
  onRefresh: () => void;
  onNew: () => void;
  /** The morning reminder panel. */
  reminder: ComponentChildren;
}

export const NONE_ON_PHONES = 'No notice on crew phones. Press New notice to post one.';

export function StatusPill({ notice, now }: { notice: Notice; now: Date }) {
  const pill = STATUS_PILLS[noticeStatus(notice, now)];
  return (
    <Pill tone={pill.tone}>
      <span class="ntc-dot" aria-hidden="true" />
      {pill.text}
    </Pill>
  );
}

function ReadCell({
  notice,
  counts,
  now,
}: Pick<NoticeListProps, 'counts' | 'now'> & { notice: Notice }) {
  if (notice.category !== 'safety') return <>Info only</>;
  const count = counts.get(notice.id);
  if (count) {
    const pill = readPill(count.read, count.total);
    return <Pill tone={pill.tone}>{pill.text}</Pill>;
  }
  return <>{noticeStatus(notice, now) === 'live' ? '…' : 'Open to see'}</>;
}

/** The list view: the reminder panel, the filter chips and the notices of the chosen filter. */
export function NoticeList(props: NoticeListProps) {
  const { notices, names, counts, now, timeZone, loading, error, filter, onFilter, onOpen } = props;
  const all = notices ?? [];
  const tally = filterCounts(all, now);
  const chips: Array<{ value: ListFilter; label: string }> = [
    { value: 'live', label: `On phones (${tally.live})` },
    { value: 'past', label: `Ended / withdrawn (${tally.past})` },
    { value: 'all', label: 'All' },
  ];
  const rows = listedNotices(all, filter, now);

  return (
    <section class="shell-page ntc-page">
      <div class="ntc-head">
        <h1 class="shell-page-title">Site notices</h1>
        <div class="ntc-actions">
          <Button onClick={props.onRefresh} disabled={loading}>
            Refresh
          </Button>
          <Button variant="primary" onClick={props.onNew}>
            New notice
          </Button>
        </div>
      </div>

      {props.reminder}

      <div class="ntc-chips" role="group" aria-label="Show">
        {chips.map((chip) => (
          <Button
            key={chip.value}
            size="small"
            variant={chip.value === filter ? 'primary' : 'secondary'}
            aria-pressed={chip.value === filter}
            onClick={() => onFilter(chip.value)}
          >
            {chip.label}
          </Button>
        ))}
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label="Site notices" busy={loading} class="ntc-table">
        <thead>
          <tr>
            <th scope="col">Notice</th>
            <th scope="col">Category</th>
            <th scope="col">Status</th>
            <th scope="col">Posted</th>
            <th scope="col">Shown until</th>
            <th scope="col">Read</th>
          </tr>
        </thead>
        <tbody>
          {notices === null ? (
            loading ? (
              <LoadingRows columns={6} rows={1} />
            ) : null
          ) : rows.length === 0 ? (
            <EmptyRow columns={6}>{filter === 'live' ? NONE_ON_PHONES : 'Nothing here.'}</EmptyRow>
          ) : (
            rows.map((notice) => (
              <tr
                key={notice.id}
                class="ntc-row"
                onClick={(event) => {
                  // The title's button opens it by itself.
                  if ((event.target as Element).closest('button')) return;
                  onOpen(notice);
                }}
              >
                <td class="ntc-notice">
                  <div class="ntc-title">
                    {notice.pinned && (
                      <span class="ntc-pin" role="img" aria-label="Pinned">
                        <Pin size={14} aria-hidden="true" />
                      </span>
                    )}
                    <Button variant="link" onClick={() => onOpen(notice)}>
                      {notice.title}
                    </Button>
                  </div>
                  <div class="ntc-excerpt">{notice.body}</div>
                </td>
                <td>{categoryLabel(notice.category)}</td>
                <td>
                  <StatusPill notice={notice} now={now} />
                </td>
                <td>
                  {listTime(notice.created_at, timeZone, now)}
                  <div class="ntc-small">{authorName(notice, names)}</div>
                </td>
                <td>
                  {notice.withdrawn_at
                    ? '—'
                    : notice.expires_at
                      ? listTime(notice.expires_at, timeZone, now)
                      : 'Until withdrawn'}
                </td>
                <td>
                  <ReadCell notice={notice} counts={counts} now={now} />
                </td>
              </tr>
            ))
          )}
        </tbody>
      </Table>
    </section>
  );
}
