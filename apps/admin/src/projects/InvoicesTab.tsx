import { EmptyRow, LoadingRows, Panel, Pill, StatusBox, Table } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { moneyWithCents } from '../core/money';
import { routeHash } from '../core/shell/routes';
import type { InvoiceRow } from './projectSummary';
import { invoiceGroups, readInvoices, voidCountText } from './projectSummary';

export const INVOICE_COLUMNS = 'id,status,number_text,issue_date,due_date,total_cents,paid_cents';

export function invoicesQuery(
  companyId: string,
  projectId: string,
  order: string,
  limit: number | null,
): string {
  return (
    `select=${INVOICE_COLUMNS}&tenant_id=eq.${encodeURIComponent(companyId)}` +
    `&project_id=eq.${encodeURIComponent(projectId)}&order=${order}` +
    (limit === null ? '' : `&limit=${limit}`)
  );
}

export interface InvoicesTabProps {
  client: BackendClient;
  companyId: string;
  projectId: string;
  today: string;
}

/** The project's invoices in three groups: drafts, sent and waiting, paid. */
export function InvoicesTab({ client, companyId, projectId, today }: InvoicesTabProps) {
  const [invoices, setInvoices] = useState<InvoiceRow[] | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let current = true;
    setInvoices(null);
    client.select('invoices', invoicesQuery(companyId, projectId, 'created_at.desc', 500)).then(
      (rows) => current && setInvoices(readInvoices(rows)),
      (failure: unknown) => {
        if (!current) return;
        setError(errorText(failure));
        setInvoices([]);
      },
    );
    return () => {
      current = false;
    };
  }, [client, companyId, projectId]);

  const loading = invoices === null;
  const groups = invoiceGroups(invoices ?? [], today);
  const voided = voidCountText(groups.voided);
  return (
    <div class="pj-tab">
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <Panel title={`Pending (drafts) (${groups.drafts.length})`}>
        <InvoiceTable
          label="Pending (drafts)"
          rows={groups.drafts}
          loading={loading}
          empty="No draft invoices."
        />
      </Panel>
      <Panel title={`Sent (not fully paid) (${groups.sent.length})`}>
        <InvoiceTable
          label="Sent (not fully paid)"
          rows={groups.sent}
          loading={loading}
          empty="Nothing waiting for payment."
          owing
        />
      </Panel>
      <Panel title={`Paid (${groups.paid.length})`}>
        <InvoiceTable
          label="Paid"
          rows={groups.paid}
          loading={loading}
          empty="No fully paid invoices yet."
        />
      </Panel>
      {voided && <p class="pj-muted">{voided}</p>}
    </div>
  );
}

interface InvoiceTableProps {
  label: string;
  rows: Array<InvoiceRow & { overdue?: boolean; owing_cents?: number }>;
  loading: boolean;
  empty: string;
  owing?: boolean;
}

function InvoiceTable({ label, rows, loading, empty, owing = false }: InvoiceTableProps) {
  const calendar = useCompanyCalendar();
  const columns = owing ? 6 : 5;
  return (
    <Table label={label} busy={loading}>
      <thead>
        <tr>
          <th scope="col">Invoice</th>
          <th scope="col">Date</th>
          <th scope="col">Due</th>
          <th scope="col" class="gx-num">
            Total
          </th>
          <th scope="col" class="gx-num">
            Paid
          </th>
          {owing && (
            <th scope="col" class="gx-num">
              Owing
            </th>
          )}
        </tr>
      </thead>
      <tbody>
        {loading ? (
          <LoadingRows columns={columns} rows={1} />
        ) : rows.length === 0 ? (
          <EmptyRow columns={columns}>{empty}</EmptyRow>
        ) : (
          rows.map((invoice) => (
            <tr key={invoice.id}>
              <td>
                <a href={routeHash({ page: 'invoice', id: invoice.id })}>
                  {invoice.number_text ?? 'Draft'}
                </a>
              </td>
              <td>{invoice.issue_date ? calendar.dayLabel(invoice.issue_date) : '—'}</td>
              <td>
                {invoice.due_date ? calendar.dayLabel(invoice.due_date) : '—'}{' '}
                {invoice.overdue && <Pill tone="wait">overdue</Pill>}
              </td>
              <td class="gx-num">{moneyWithCents(invoice.total_cents)}</td>
              <td class="gx-num">{moneyWithCents(invoice.paid_cents)}</td>
              {owing && (
                <td class="gx-num">
                  {invoice.overdue ? (
                    <strong>{moneyWithCents(invoice.owing_cents)}</strong>
                  ) : (
                    moneyWithCents(invoice.owing_cents)
                  )}
                </td>
              )}
            </tr>
          ))
        )}
      </tbody>
    </Table>
  );
}
