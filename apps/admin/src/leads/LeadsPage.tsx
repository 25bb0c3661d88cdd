import {
  Button,
  EmptyRow,
  LoadingRows,
  Pill,
  RowActions,
  SearchInput,
  Select,
  StatusBox,
  Table,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { wholeDollars } from '../core/money';
import { Pager } from '../core/Pager';
import type { PageProps } from '../core/shell/pages';
import { routeHash } from '../core/shell/routes';
import { leadErrorText } from './leadErrorText';
import { bidDueText, followUpText, type DateText } from './leadDates';
import {
  loadLeads,
  readSort,
  SORTS,
  SOURCE_FILTER_LABELS,
  STAGE_CHIPS,
  writeSort,
  type LeadListPage,
  type SortKey,
  type StageFilter,
} from './leadList';
import { loadNames } from './leadPeople';
import { LeadQuickForm } from './LeadQuickForm';
import { useLeadToday } from './leadToday';
import { JOB_TYPES, labelOf } from './leadValues';
import { StagePill } from './StagePill';
import './leads.css';

/** The list waits this long after the last key before it searches. */
export const SEARCH_WAIT_MS = 300;

export const EMPTY_TEXTS = {
  search: 'No lead matches that search.',
  open: 'No open leads. Add the next job you are pricing.',
  other: 'No leads here.',
} as const;

type LeadsPageProps = Pick<
  PageProps,
  'client' | 'companyId' | 'go' | 'notify' | 'myUserId' | 'route'
>;

function DateCell({ date }: { date: DateText }) {
  if (date.text === '') return <>—</>;
  return date.flagged ? <Pill tone="wait">● {date.text}</Pill> : <>{date.text}</>;
}

/** The Leads list: search, sort, stage chips, the source from the route, one page of leads and the quick form. */
export function LeadsPage({ client, companyId, go, notify, myUserId, route }: LeadsPageProps) {
  const source = route.source;
  const [stage, setStage] = useState<StageFilter>(source ? 'all' : 'open');
  const [sort, setSort] = useState<SortKey>(readSort);
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [list, setList] = useState<LeadListPage | null>(null);
  const [owners, setOwners] = useState<Map<string, string>>(new Map());
  const [loading, setLoading] = useState(true);
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState('');
  const today = useLeadToday();
  // Answers of an older read (another chip, sort, page or search) are dropped.
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const start = () => {
      setLoading(true);
      loadLeads(client, companyId, { stage, source, sort, page, search })
        .then((answer) => {
          if (ticket !== latest.current) return;
          setList(answer);
          setError('');
        })
        .catch((failure: unknown) => {
          if (ticket === latest.current) setError(leadErrorText(failure));
        })
        .finally(() => {
          if (ticket === latest.current) setLoading(false);
        });
    };
    if (search.trim() === '') {
      start();
      return () => {
        latest.current += 1;
      };
    }
    const timer = setTimeout(start, SEARCH_WAIT_MS);
    return () => {
      clearTimeout(timer);
      latest.current += 1;
    };
  }, [client, companyId, stage, source, sort, page, search]);

  // The owners' names; a list without them still shows every lead.
  useEffect(() => {
    let current = true;
    loadNames(client, companyId)
      .then((names) => {
        if (current) setOwners(names);
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [client, companyId]);

  const rows = list?.rows ?? [];
  const searching = search.trim() !== '';
  const emptyText = searching
    ? EMPTY_TEXTS.search
    : stage === 'open'
      ? EMPTY_TEXTS.open
      : EMPTY_TEXTS.other;

  return (
    <section class="crm-lead-page">
      <div class="crm-lead-head">
        <h1>Leads</h1>
        <Button variant="primary" aria-expanded={adding} onClick={() => setAdding(!adding)}>
          New lead
        </Button>
      </div>

      {adding && (
        <LeadQuickForm
          client={client}
          companyId={companyId}
          myUserId={myUserId}
          go={go}
          notify={notify}
          onClose={() => setAdding(false)}
          onError={setError}
        />
      )}

      <div class="crm-lead-toolbar">
        <SearchInput
          label="Search leads"
          fieldClass="crm-lead-search"
          placeholder="Search leads by name"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
        <Select
          label="Sort leads"
          hideLabel
          class="crm-sort"
          options={SORTS.map((option) => ({ value: option.value, label: `Sort: ${option.label}` }))}
          value={sort}
          onChange={(event) => {
            const next = event.currentTarget.value as SortKey;
            setSort(next);
            writeSort(next);
            setPage(0);
          }}
        />
        <div class="crm-lead-chips" role="group" aria-label="Stage">
          {STAGE_CHIPS.map((chip) => (
            <Button
              key={chip.value}
              size="small"
              variant={chip.value === stage ? 'primary' : 'secondary'}
              aria-pressed={chip.value === stage}
              onClick={() => {
                setStage(chip.value);
                setPage(0);
              }}
            >
              {chip.label}
            </Button>
          ))}
        </div>
        {source && (
          <span class="crm-lead-source-chip">
            Source: {SOURCE_FILTER_LABELS[source]}
            <Button
              size="small"
              variant="quiet"
              aria-label="Show leads from every source"
              onClick={() => go({ page: 'leads' })}
            >
              ×
            </Button>
          </span>
        )}
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label="Leads" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Lead</th>
            <th scope="col">Stage</th>
            <th scope="col" class="gx-num">
              Est. value
            </th>
            <th scope="col">Bid due</th>
            <th scope="col">Next follow-up</th>
            <th scope="col">Owner</th>
            <th scope="col">
              <span class="gx-visually-hidden">Open</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {list === null ? (
            loading ? (
              <LoadingRows columns={7} rows={1} />
            ) : null
          ) : rows.length === 0 ? (
            <EmptyRow columns={7}>
              {emptyText}
              {!searching && stage === 'open' && (
                <>
                  {' '}
                  <Button variant="link" onClick={() => setAdding(true)}>
                    New lead
                  </Button>
                </>
              )}
            </EmptyRow>
          ) : (
            rows.map((lead) => {
              const customer = lead.customer_id ? list.customers.get(lead.customer_id) : undefined;
              const sub = [customer ?? 'No customer yet', labelOf(JOB_TYPES, lead.job_type)]
                .filter((part) => part !== '')
                .join(' · ');
              const owner = lead.owner_member_id ? owners.get(lead.owner_member_id) : undefined;
              return (
                <tr key={lead.id}>
                  <td>
                    <a href={routeHash({ page: 'lead', id: lead.id })}>{lead.name}</a>
                    <div class="crm-lead-sub">{sub}</div>
                  </td>
                  <td>
                    <StagePill stage={lead.status} />
                    {lead.status === 'won' && !lead.project_id && (
                      <div class="crm-lead-warning">No project yet</div>
                    )}
                  </td>
                  <td class="gx-num">
                    {lead.est_value_cents === null ? '—' : wholeDollars(lead.est_value_cents)}
                  </td>
                  <td>
                    <DateCell date={bidDueText(lead.bid_due_on, lead.status, today)} />
                  </td>
                  <td>
                    <DateCell date={followUpText(lead.follow_up_on, lead.status, today)} />
                  </td>
                  <td>{owner ?? '—'}</td>
                  <RowActions>
                    <Button size="small" onClick={() => go({ page: 'lead', id: lead.id })}>
                      Open
                    </Button>
                  </RowActions>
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

export default LeadsPage;
