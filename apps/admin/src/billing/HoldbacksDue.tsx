import { StatusBox } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { dayLabel, isRealDate } from '../core/dates';
import { moneyWithCents } from '../core/money';
import { routeHash } from '../core/shell/routes';

export interface HoldbackDue {
  project_id: string;
  name: string;
  held_cents: number;
  release_on: string;
}

/** The backend's list of holdbacks due, keeping only the rows that make sense. */
export function readHoldbacksDue(value: unknown): HoldbackDue[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (row): row is HoldbackDue =>
      row !== null &&
      typeof row === 'object' &&
      typeof row.project_id === 'string' &&
      typeof row.name === 'string' &&
      Number.isSafeInteger(row.held_cents) &&
      isRealDate(row.release_on),
  );
}

/**
 * The projects whose holdback is due for release and not released yet, each
 * a link to its project (the release is made on its Invoices tab). Nothing
 * when there are none or the list cannot be read: it is a reminder, not the
 * page's work.
 */
export function HoldbacksDue({ client, companyId }: { client: BackendClient; companyId: string }) {
  const [due, setDue] = useState<HoldbackDue[]>([]);
  useEffect(() => {
    let current = true;
    client.rpc('billing_holdbacks_due', { p_tenant_id: companyId }).then(
      (answer) => current && setDue(readHoldbacksDue(answer)),
      () => current && setDue([]),
    );
    return () => {
      current = false;
    };
  }, [client, companyId]);
  if (due.length === 0) return null;
  return (
    <StatusBox tone="warning" title="Holdbacks due for release">
      {due.map((row, index) => (
        <span key={row.project_id}>
          {index > 0 && ' · '}
          <a href={routeHash({ page: 'project', id: row.project_id })}>{row.name}</a>{' '}
          {moneyWithCents(row.held_cents)}, due since {dayLabel(row.release_on)}
        </span>
      ))}
      . Make the release invoice on the project’s Invoices tab.
    </StatusBox>
  );
}
