import {
  Button,
  EmptyRow,
  LoadingRows,
  RowActions,
  SearchInput,
  Select,
  StatusBox,
  Table,
  Tabs,
  TextInput,
} from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';
import { Pager } from '../core/Pager';
import type { PageProps } from '../core/shell/pages';
import { useAction } from '../core/useAction';
import { newId } from '../projects/newId';
import { loadCustomers, type CustomerPage, type TypeFilter } from './customerList';
import {
  CUSTOMER_TYPES,
  contactSummary,
  customerProblem,
  hasDuplicate,
  NAME_MAX,
  newCustomerForm,
  storedRow,
  typeLabel,
} from './customerRules';
import './customers.css';

/** The list waits this long after the last key before it searches. */
export const SEARCH_WAIT_MS = 300;

export const SAME_NAME_QUESTION =
  'A customer with this name already exists in this company. Create another anyway?';
export const NO_MATCH = 'No customer matches.';

const FILTERS: { value: TypeFilter; label: string }[] = [
  { value: 'all', label: 'All' },
  ...CUSTOMER_TYPES.map((type) => ({ value: type.value, label: type.label })),
];

type CustomersPageProps = Pick<PageProps, 'client' | 'companyId' | 'go' | 'notify' | 'crmOn'>;

/** The Customers list: search, type chips, one page of customers and the quick "New customer" form. */
export function CustomersPage({ client, companyId, go, notify, crmOn }: CustomersPageProps) {
  const [type, setType] = useState<TypeFilter>('all');
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [list, setList] = useState<CustomerPage | null>(null);
  const [loading, setLoading] = useState(true);
  const [adding, setAdding] = useState(false);
  const [newName, setNewName] = useState('');
  const [newType, setNewType] = useState<string>('general_contractor');
  const { error, setError, busy, run } = useAction();
  // Answers of an older read (another chip, page or search) are dropped.
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    const start = () => {
      setLoading(true);
      loadCustomers(client, companyId, type, page, search, crmOn)
        .then((answer) => {
          if (ticket === latest.current) setList(answer);
        })
        .catch((failure: unknown) => {
          if (ticket === latest.current) setError(errorText(failure));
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
  }, [client, companyId, type, page, search, crmOn, setError]);

  function add(): void {
    void run(async () => {
      const form = newCustomerForm(newName, newType);
      const problem = customerProblem(form);
      if (problem) throw new Error(problem);
      if (
        (await hasDuplicate(client, companyId, { name: form.name })) &&
        !window.confirm(SAME_NAME_QUESTION)
      ) {
        return;
      }
      const id = newId();
      const row = storedRow(form);
      await client.insert('customers', { id, tenant_id: companyId, ...row });
      setNewName('');
      setNewType('general_contractor');
      setAdding(false);
      notify(`Customer “${row.name}” added. Add the contact and billing details.`);
      go({ page: 'customer', id });
    });
  }

  const rows = list?.rows ?? [];
  const filtered = search.trim() !== '' || type !== 'all';
  const columns = crmOn ? 5 : 4;
  const emptyText = filtered
    ? NO_MATCH
    : crmOn
      ? 'No customers yet. Add the companies you bid for.'
      : 'No customers yet. Add the companies you bill.';

  return (
    <section class="crm-page">
      <div class="crm-head">
        <h1>Customers</h1>
        <Button variant="primary" aria-expanded={adding} onClick={() => setAdding(!adding)}>
          New customer
        </Button>
      </div>

      {adding && (
        <form
          class="crm-quick-form"
          aria-label="New customer"
          onSubmit={(event) => {
            event.preventDefault();
            add();
          }}
        >
          <TextInput
            label="Company name"
            help="Fake names only in dev."
            placeholder="Fake GC Ltd"
            maxLength={NAME_MAX}
            autoFocus
            value={newName}
            onInput={(event) => setNewName(event.currentTarget.value)}
          />
          <Select
            label="Customer type"
            options={CUSTOMER_TYPES}
            value={newType}
            onChange={(event) => setNewType(event.currentTarget.value)}
          />
          <div class="crm-actions">
            <Button type="submit" variant="primary" busy={busy}>
              Add customer
            </Button>
            <Button onClick={() => setAdding(false)}>Cancel</Button>
          </div>
        </form>
      )}

      <div class="crm-toolbar">
        <SearchInput
          label="Search customers"
          fieldClass="crm-search"
          placeholder="Search customers by name"
          value={search}
          onInput={(event) => {
            setSearch(event.currentTarget.value);
            setPage(0);
          }}
        />
        <Tabs
          label="Customer type"
          tabs={FILTERS}
          value={type}
          onChange={(next) => {
            setType(next);
            setPage(0);
          }}
        />
      </div>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <Table label="Customers" busy={loading}>
        <thead>
          <tr>
            <th scope="col">Customer</th>
            <th scope="col">Type</th>
            <th scope="col">Email</th>
            {crmOn && (
              <th scope="col" class="gx-num">
                Open leads
              </th>
            )}
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {list === null ? (
            loading ? (
              <LoadingRows columns={columns} rows={1} />
            ) : null
          ) : rows.length === 0 ? (
            <EmptyRow columns={columns}>
              {emptyText}
              {!filtered && (
                <>
                  {' '}
                  <Button variant="link" onClick={() => setAdding(true)}>
                    New customer
                  </Button>
                </>
              )}
            </EmptyRow>
          ) : (
            rows.map((customer) => {
              const summary = contactSummary(customer);
              const href = `#/customers/${customer.id}`;
              return (
                <tr key={customer.id}>
                  <td>
                    <a href={href}>{customer.name}</a>
                    <div class="crm-sub">{summary || 'No contact yet'}</div>
                  </td>
                  <td>{typeLabel(customer.customer_type)}</td>
                  <td>{customer.contact_email ?? '—'}</td>
                  {crmOn && <td class="gx-num">{list.openLeads.get(customer.id) ?? 0}</td>}
                  <RowActions>
                    <Button size="small" onClick={() => go({ page: 'customer', id: customer.id })}>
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

export default CustomersPage;
