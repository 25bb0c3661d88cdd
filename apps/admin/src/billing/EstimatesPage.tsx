import {
  Button,
  EmptyRow,
  LoadingRows,
  SearchInput,
  Select,
  StatusBox,
  Table,
  Tabs,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { dayLabel } from '../core/dates';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import { Pager } from '../core/Pager';
import { pageRows } from '../core/paging';
import type { PageProps } from '../core/shell/pages';
import { useAction } from '../core/useAction';
import { newId } from '../projects/newId';
import './billing.css';
import {
  ESTIMATE_CHIPS,
  type EstimateChip,
  type EstimateRow,
  estimateStatus,
  estimatesQuery,
  kindLabel,
} from './documentRules';
import { projectOptionLabel, useLookups, useProjectCustomer } from './lookups';
import { StatusPill } from './StatusPill';

export const SEARCH_WAIT_MS = 300;

/** The Estimates list: chips, search, one page of estimates and the start form. */
export default function EstimatesPage({ client, companyId, go, notify }: PageProps) {
  const [chip, setChip] = useState<EstimateChip>('open');
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<EstimateRow[]>([]);
  const [hasNext, setHasNext] = useState(false);
  const [loading, setLoading] = useState(true);
  const [starting, setStarting] = useState(false);
  const [form, setForm] = useState({
    kind: 'estimate',
    projectId: '',
    customerId: '',
    title: '',
    customerChosen: false,
  });
  const { error, setError, busy, run } = useAction();
  const { lookups } = useLookups(client, companyId, setError);
  const calendar = useCompanyCalendar();
  const latest = useRef(0);
  // A project that has a customer starts the document addressed to it.
  useProjectCustomer(client, companyId, form.projectId, (customerId) =>
    setForm((now) => (now.customerChosen ? now : { ...now, customerId })),
  );

  useEffect(() => {
    const ticket = ++latest.current;
    const start = () => {
      setLoading(true);
      client
        .select<EstimateRow>('estimates', estimatesQuery(companyId, chip, page, search))
        .then((found) => {
          if (ticket !== latest.current) return;
          const shown = pageRows(found);
          setRows(shown.rows);
          setHasNext(shown.hasNext);
        })
        .catch((failure: unknown) => ticket === latest.current && setError(errorText(failure)))
        .finally(() => ticket === latest.current && setLoading(false));
    };
    if (search.trim() === '') {
      start();
      return () => void (latest.current += 1);
    }
    const timer = setTimeout(start, SEARCH_WAIT_MS);
    return () => {
      clearTimeout(timer);
      latest.current += 1;
    };
  }, [client, companyId, chip, page, search, setError]);

  const projectName = (id: string) => lookups.projects.find((p) => p.id === id)?.name ?? '—';
  const customerName = (id: string | null) =>
    lookups.customers.find((c) => c.id === id)?.name ?? '';

  function startDocument(): void {
    void run(async () => {
      if (!form.projectId) throw new Error('Choose the project.');
      if (!form.customerId) throw new Error('Choose the customer (add one under Customers first).');
      const kind = kindLabel(form.kind);
      const title = form.title.trim() || kind;
      const id = newId();
      await client.rpc('billing_save_estimate', {
        p_tenant_id: companyId,
        p_estimate: {
          id,
          kind: form.kind,
          project_id: form.projectId,
          customer_id: form.customerId,
          title,
          lines: [],
        },
      });
      setStarting(false);
      setForm({
        kind: 'estimate',
        projectId: '',
        customerId: '',
        title: '',
        customerChosen: false,
      });
      notify(`${kind} “${title}” started. Add the lines.`);
      go({ page: 'estimate', id });
    });
  }

  const today = calendar.today();
  const searching = search.trim() !== '';
  return (
    <section class="crm-page bill-list">
      <div class="bill-head">
        <h1>Estimates</h1>
        <Button variant="primary" onClick={() => setStarting(!starting)}>
          New estimate
        </Button>
      </div>

      {starting && (
        <form
          class="bill-start"
          aria-label="Start an estimate"
          onSubmit={(event) => {
            event.preventDefault();
            startDocument();
          }}
        >
          <Select
            label="Type"
            help="A change order adds work to an accepted estimate."
            value={form.kind}
            options={[
              { value: 'estimate', label: 'Estimate' },
              { value: 'change_order', label: 'Change order' },
            ]}
            onChange={(event) => setForm({ ...form, kind: event.currentTarget.value })}
          />
          <Select
            key={`Project-${lookups.projects.length}`}
            label="Project"
            value={form.projectId}
            options={[
              { value: '', label: 'Choose…' },
              ...lookups.projects.map((p) => ({ value: p.id, label: projectOptionLabel(p) })),
            ]}
            onChange={(event) => setForm({ ...form, projectId: event.currentTarget.value })}
          />
          <Select
            key={`Customer-${lookups.customers.length}`}
            label="Customer"
            value={form.customerId}
            options={[
              { value: '', label: 'Choose…' },
              ...lookups.customers.map((c) => ({ value: c.id, label: c.name })),
            ]}
            onChange={(event) =>
              setForm({ ...form, customerId: event.currentTarget.value, customerChosen: true })
            }
          />
          <TextInput
            label="Title"
            help="What the customer reads first."
            maxLength={200}
            placeholder="Framing package, 200 Fake Ave"
            value={form.title}
            onInput={(event) => setForm({ ...form, title: event.currentTarget.value })}
          />
          <div class="bill-actions">
            <Button type="submit" variant="primary" busy={busy}>
              Start
            </Button>
            <Button variant="quiet" onClick={() => setStarting(false)}>
              Cancel
            </Button>
          </div>
        </form>
      )}

      <div class="bill-toolbar">
        <SearchInput
          label="Search estimates"
          placeholder="Search by title"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
        <Tabs
          label="Status"
          tabs={ESTIMATE_CHIPS}
          value={chip}
          onChange={(next) => {
            setChip(next);
            setPage(0);
          }}
        />
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label="Estimates" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Estimate</th>
            <th scope="col">Project</th>
            <th scope="col">Status</th>
            <th scope="col" class="gx-num">
              Total
            </th>
            <th scope="col">Sent</th>
            <th scope="col">
              <span class="bill-hidden">Open</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {loading && rows.length === 0 ? (
            <LoadingRows columns={6} />
          ) : rows.length === 0 ? (
            <EmptyRow columns={6}>
              {searching ? (
                'No estimate matches that search.'
              ) : (
                <>
                  No estimates here.{' '}
                  <Button variant="link" onClick={() => setStarting(true)}>
                    New estimate
                  </Button>
                </>
              )}
            </EmptyRow>
          ) : (
            rows.map((row) => (
              <tr key={row.id}>
                <td>
                  <a href={`#/estimates/${row.id}`}>{row.title}</a>
                  <div class="bill-sub">
                    {[kindLabel(row.kind), row.number_text, customerName(row.customer_id)]
                      .filter(Boolean)
                      .join(' · ')}
                  </div>
                </td>
                <td>{projectName(row.project_id)}</td>
                <td>
                  <StatusPill status={estimateStatus(row.status, row.valid_until, today)} />
                </td>
                <td class="gx-num">{moneyWithCents(row.total_cents)}</td>
                <td>{row.sent_at ? dayLabel(calendar.dateOf(row.sent_at)) : '—'}</td>
                <td>
                  <Button size="small" onClick={() => go({ page: 'estimate', id: row.id })}>
                    Open
                  </Button>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </Table>
      <Pager
        page={page}
        shown={rows.length}
        hasNext={hasNext}
        onPage={setPage}
        disabled={loading}
      />
    </section>
  );
}
