import {
  Button,
  EmptyRow,
  LoadingRows,
  SearchInput,
  Select,
  StatusBox,
  Table,
  Tabs,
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
import { HoldbacksDue } from './HoldbacksDue';
import {
  INVOICE_CHIPS,
  type InvoiceChip,
  type InvoiceRow,
  invoicesQuery,
  invoiceStatus,
} from './invoiceRules';
import { projectOptionLabel, useLookups, useProjectCustomer } from './lookups';
import { StatusPill } from './StatusPill';

export const SEARCH_WAIT_MS = 300;

/** The Invoices list, for the company or one project, with the start form. */
export default function InvoicesPage({ client, companyId, go, notify, route }: PageProps) {
  const project = route.project ?? '';
  const [chip, setChip] = useState<InvoiceChip>('sent');
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<InvoiceRow[]>([]);
  const [hasNext, setHasNext] = useState(false);
  const [loading, setLoading] = useState(true);
  const [starting, setStarting] = useState(Boolean(route.create));
  const [form, setForm] = useState({
    projectId: route.create ? project : '',
    customerId: '',
    customerChosen: false,
  });
  const { error, setError, busy, run } = useAction();
  const { lookups } = useLookups(client, companyId, setError);
  const calendar = useCompanyCalendar();
  // The project's customer, else its accepted estimate's, goes in the form.
  useProjectCustomer(client, companyId, form.projectId, (customerId) =>
    setForm((now) => (now.customerChosen ? now : { ...now, customerId })),
  );
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const start = () => {
      setLoading(true);
      client
        .select<InvoiceRow>('invoices', invoicesQuery(companyId, chip, project, page, search))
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
  }, [client, companyId, chip, project, page, search, setError]);

  const projectName = (id: string) => lookups.projects.find((p) => p.id === id)?.name ?? '';
  const customerName = (invoice: InvoiceRow) =>
    (typeof invoice.bill_to?.name === 'string' ? invoice.bill_to.name : '') ||
    lookups.customers.find((c) => c.id === invoice.customer_id)?.name ||
    '—';

  function startInvoice(): void {
    void run(async () => {
      if (!form.projectId) throw new Error('Choose the project.');
      if (!form.customerId) throw new Error('Choose the customer.');
      const id = newId();
      await client.rpc('billing_save_invoice', {
        p_tenant_id: companyId,
        p_invoice: { id, project_id: form.projectId, customer_id: form.customerId, lines: [] },
      });
      setStarting(false);
      notify('Invoice started. Fill in the % complete or add lines.');
      go({ page: 'invoice', id });
    });
  }

  const today = calendar.today();
  const searching = search.trim() !== '';
  return (
    <section class="crm-page bill-list">
      <div class="bill-head">
        <h1>Invoices</h1>
        <Button variant="primary" onClick={() => setStarting(!starting)}>
          New invoice
        </Button>
      </div>
      <HoldbacksDue client={client} companyId={companyId} />

      {/* The menus are drawn again once the lists arrive, so a value chosen before shows. */}
      {starting && (
        <form
          class="bill-start"
          aria-label="Start an invoice"
          onSubmit={(event) => {
            event.preventDefault();
            startInvoice();
          }}
        >
          <Select
            key={`Project-${lookups.projects.length}`}
            label="Project"
            help="Its contract lines show on the invoice."
            value={form.projectId}
            options={[
              { value: '', label: 'Choose…' },
              ...lookups.projects.map((p) => ({ value: p.id, label: projectOptionLabel(p) })),
            ]}
            onChange={(event) => setForm({ ...form, projectId: event.currentTarget.value })}
          />
          <Select
            key={`Customer (bill to)-${lookups.customers.length}`}
            label="Customer (bill to)"
            value={form.customerId}
            options={[
              { value: '', label: 'Choose…' },
              ...lookups.customers.map((c) => ({ value: c.id, label: c.name })),
            ]}
            onChange={(event) =>
              setForm({ ...form, customerId: event.currentTarget.value, customerChosen: true })
            }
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
          label="Search invoices"
          placeholder="Search by invoice number"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
        <Select
          key={`filter-${lookups.projects.length}`}
          label="Project filter"
          hideLabel
          value={project}
          options={[
            { value: '', label: 'All projects' },
            ...lookups.projects.map((p) => ({ value: p.id, label: projectOptionLabel(p) })),
          ]}
          onChange={(event) => {
            const chosen = event.currentTarget.value;
            go(chosen ? { page: 'invoices', project: chosen } : { page: 'invoices' });
          }}
        />
        <Tabs
          label="Status"
          tabs={INVOICE_CHIPS}
          value={chip}
          onChange={(next) => {
            setChip(next);
            setPage(0);
          }}
        />
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label="Invoices" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Invoice</th>
            <th scope="col">Customer</th>
            <th scope="col">Date</th>
            <th scope="col">Due</th>
            <th scope="col">Status</th>
            <th scope="col" class="gx-num">
              Total
            </th>
            <th scope="col" class="gx-num">
              Balance
            </th>
            <th scope="col">
              <span class="bill-hidden">Open</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {loading && rows.length === 0 ? (
            <LoadingRows columns={8} />
          ) : rows.length === 0 ? (
            <EmptyRow columns={8}>
              {searching ? (
                'No invoice matches that number.'
              ) : (
                <>
                  {chip === 'sent' ? 'No sent invoices yet.' : 'No invoices here.'}{' '}
                  <Button variant="link" onClick={() => setStarting(true)}>
                    New invoice
                  </Button>
                </>
              )}
            </EmptyRow>
          ) : (
            rows.map((row) => (
              <tr key={row.id}>
                <td>
                  <a href={`#/invoices/${row.id}`}>{row.number_text ?? 'Draft'}</a>
                  <div class="bill-sub">{projectName(row.project_id)}</div>
                </td>
                <td>{customerName(row)}</td>
                <td>{row.issue_date ? dayLabel(row.issue_date) : '—'}</td>
                <td>{row.due_date ? dayLabel(row.due_date) : '—'}</td>
                <td>
                  <StatusPill status={invoiceStatus(row, today)} />
                </td>
                <td class="gx-num">{moneyWithCents(row.total_cents)}</td>
                <td class="gx-num">
                  {row.status === 'issued' ? moneyWithCents(row.total_cents - row.paid_cents) : '—'}
                </td>
                <td>
                  <Button size="small" onClick={() => go({ page: 'invoice', id: row.id })}>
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
