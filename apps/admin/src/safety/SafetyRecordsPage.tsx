import {
  Button,
  DateInput,
  EmptyRow,
  LoadingRows,
  Pill,
  Select,
  StatusBox,
  Table,
  Tabs,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { Pager } from '../core/Pager';
import type { PageProps } from '../core/shell/pages';
import type { RecordFilter, StatusFilter } from './recordFilter';
import { DEFAULT_FILTER, filterProblem, INCIDENTS_FILTER, isDefaultFilter } from './recordFilter';
import type { Directory, RecordsPage } from './recordReads';
import { loadDirectory, loadRecordsPage } from './recordReads';
import { mediumTime, summaryLine } from './recordView';
import type { SafetyRecord } from './safetyRecord';
import {
  isReviewable,
  LISTED_TYPES,
  memberName,
  RECORD_LABELS,
  recordLabel,
  recordProject,
} from './safetyRecord';
import './safety.css';

const KINDS: Array<{ value: RecordFilter['type']; label: string }> = [
  { value: 'all', label: 'All' },
  ...LISTED_TYPES.map((type) => ({ value: type, label: RECORD_LABELS[type] })),
];

const STATUSES: Array<{ value: StatusFilter; label: string }> = [
  { value: 'all', label: 'All' },
  { value: 'unreviewed', label: 'Not reviewed' },
  { value: 'reviewed', label: 'Reviewed' },
];

export const NO_MATCH = 'No records match these filters.';

function StatusPill({ record }: { record: SafetyRecord }) {
  if (record.record_type === 'doc_ack') return <Pill tone="ok">Signed</Pill>;
  if (!isReviewable(record.record_type)) return null;
  if (record.review) return <Pill tone="ok">Reviewed</Pill>;
  return <Pill tone={record.record_type === 'incident' ? 'bad' : 'wait'}>Not reviewed</Pill>;
}

type RecordsPageProps = Pick<PageProps, 'client' | 'companyId' | 'go' | 'route'>;

/** Every form the crews sent, filtered and paged; the incidents view starts on unreviewed incidents. */
export function SafetyRecordsPage({ client, companyId, go, route }: RecordsPageProps) {
  const [filter, setFilter] = useState<RecordFilter>(() =>
    route.view === 'incidents' ? INCIDENTS_FILTER : DEFAULT_FILTER,
  );
  const [page, setPage] = useState(0);
  const [list, setList] = useState<RecordsPage | null>(null);
  const [directory, setDirectory] = useState<Directory>({ people: [], projects: [] });
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [reloads, setReloads] = useState(0);
  // A day of the filter is a day of the company's calendar.
  const { timeZone } = useCompanyCalendar();
  // Answers of an older read (another filter or page) are dropped.
  const latest = useRef(0);
  const problem = filterProblem(filter);

  useEffect(() => {
    let current = true;
    loadDirectory(client, companyId).then(
      (answer) => current && setDirectory(answer),
      (failure: unknown) => current && setError(errorText(failure)),
    );
    return () => {
      current = false;
    };
  }, [client, companyId, reloads]);

  useEffect(() => {
    const ticket = ++latest.current;
    if (problem) {
      setLoading(false);
      return undefined;
    }
    setLoading(true);
    loadRecordsPage(client, companyId, filter, page, timeZone)
      .then((answer) => {
        if (ticket !== latest.current) return;
        setList(answer);
        setError('');
      })
      .catch((failure: unknown) => {
        // The rows already shown stay; the error says why they did not change.
        if (ticket === latest.current) setError(errorText(failure));
      })
      .finally(() => {
        if (ticket === latest.current) setLoading(false);
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, filter, page, problem, reloads, timeZone]);

  function change(patch: Partial<RecordFilter>): void {
    setFilter((current) => ({ ...current, ...patch }));
    setPage(0);
  }

  const rows = list?.rows ?? [];
  const projectOptions = [
    { value: '', label: 'All projects' },
    ...directory.projects.map((p) => ({ value: p.id, label: p.name || 'Project' })),
  ];

  return (
    <section class="shell-page sfy-page">
      <div class="sfy-head">
        <h1 class="shell-page-title">Safety records</h1>
        <Button onClick={() => setReloads((n) => n + 1)} disabled={loading}>
          Refresh
        </Button>
      </div>
      <p class="sfy-intro">
        Every form the crews sent: FLHA, toolbox talks, incidents, inspections and sign-offs.
        Clock-ins are under Weekly hours.
      </p>

      <Tabs label="Kind" tabs={KINDS} value={filter.type} onChange={(type) => change({ type })} />

      <div class="sfy-filters">
        <Select
          label="Project"
          options={projectOptions}
          value={filter.projectId}
          onChange={(event) => change({ projectId: event.currentTarget.value })}
        />
        <DateInput
          label="From"
          value={filter.from}
          onInput={(event) => change({ from: event.currentTarget.value })}
        />
        <DateInput
          label="To"
          value={filter.to}
          onInput={(event) => change({ to: event.currentTarget.value })}
        />
        <Select
          label="Status"
          options={STATUSES}
          value={filter.status}
          onChange={(event) => change({ status: event.currentTarget.value as StatusFilter })}
        />
        {!isDefaultFilter(filter) && (
          <Button variant="quiet" onClick={() => change(DEFAULT_FILTER)}>
            Clear filters
          </Button>
        )}
      </div>

      {(problem || error) && <StatusBox tone="error">{problem || error}</StatusBox>}

      <Table label="Safety records" busy={loading} class="sfy-records">
        <thead>
          <tr>
            <th scope="col">Received</th>
            <th scope="col">Form</th>
            <th scope="col">By</th>
            <th scope="col">Project</th>
            <th scope="col">Photos</th>
            <th scope="col">Status</th>
          </tr>
        </thead>
        <tbody>
          {list === null ? (
            loading ? (
              <LoadingRows columns={6} rows={1} />
            ) : null
          ) : rows.length === 0 ? (
            <EmptyRow columns={6}>{NO_MATCH}</EmptyRow>
          ) : (
            rows.map((record) => {
              const photos = list.photos.get(record.id);
              const docTitle = record.template_id
                ? (list.titles.get(record.template_id) ?? null)
                : null;
              return (
                <tr
                  key={record.id}
                  class="sfy-row"
                  onClick={(event) => {
                    // The link itself opens the record; a click elsewhere on the row does too.
                    if ((event.target as Element).closest('a')) return;
                    go({ page: 'record', id: record.id });
                  }}
                >
                  <td>{mediumTime(record.received_at)}</td>
                  <td>
                    <a href={`#/records/${record.id}`}>{recordLabel(record.record_type)}</a>
                    <div class="sfy-small">{summaryLine(record, docTitle)}</div>
                  </td>
                  <td>{memberName(record.author_member_id, directory.people)}</td>
                  <td>{recordProject(record.project_id, directory.projects)}</td>
                  <td>{photos ? `${photos.complete} of ${photos.total}` : '—'}</td>
                  <td>
                    <StatusPill record={record} />
                  </td>
                </tr>
              );
            })
          )}
        </tbody>
      </Table>
      <Pager
        page={page}
        shown={rows.length}
        hasNext={list?.hasNext ?? false}
        onPage={setPage}
        disabled={loading}
      />
    </section>
  );
}

export default SafetyRecordsPage;
