import { StatusBox } from '@gantrex/theme/controls';
import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { dayLabel } from '../core/dates';
import { moneyWithCents } from '../core/money';
import { routeHash } from '../core/shell/routes';
import { type HoldbackDue, loadHoldbacksDue } from './holdbackLedger';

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
    loadHoldbacksDue(client, companyId).then(
      (answer) => current && setDue(answer),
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
