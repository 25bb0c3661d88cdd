import type { ComponentChildren } from 'preact';
import { Panel } from '@gantrex/theme/controls';
import { moneyWithCents } from '../core/money';
import type { Route } from '../core/shell/routes';
import { sectionState, type HomeSummary } from './homeSummary';

type Go = (route: Route) => void;

interface TileProps {
  label: string;
  value: string;
  badge?: { text: string; tone: 'ok' | 'warn' } | null;
  link: Route | null;
  go: Go;
  children?: ComponentChildren;
}

/** One figure of the snapshot; a button when it opens a page. */
function Tile({ label, value, badge, link, go }: TileProps) {
  const body = (
    <>
      <span class="dash-tile-label">{label}</span>
      <span class="dash-tile-value gx-num">{value}</span>
      {badge && <span class={`dash-badge dash-badge-${badge.tone}`}>{badge.text}</span>}
    </>
  );
  return link ? (
    <button type="button" class="dash-tile dash-tile-link" onClick={() => go(link)}>
      {body}
    </button>
  ) : (
    <div class="dash-tile">{body}</div>
  );
}

const MISSING = { hidden: 'Not visible', off: 'Off', shown: '' } as const;

/** "Company snapshot": active projects, active people and today's forms. */
export function SnapshotTiles({
  summary,
  onSite,
  go,
}: {
  summary: HomeSummary;
  onSite: number | null;
  go: Go;
}) {
  const { people, field, modules } = summary;
  return (
    <Panel title="Company snapshot">
      <div class="dash-tiles">
        <Tile
          label="Active projects"
          value={String(summary.projects.active)}
          link={{ page: 'projects' }}
          go={go}
        />
        <Tile
          label="Active people"
          value={people ? String(people.members_active) : 'Not visible'}
          badge={people && onSite !== null ? { text: `${onSite} on site`, tone: 'ok' } : null}
          link={people ? { page: 'people' } : null}
          go={go}
        />
        <Tile
          label="Forms today"
          value={
            field ? String(field.forms_today) : MISSING[sectionState(field, modules.field_safety)]
          }
          badge={
            field && field.flha_missing_today > 0
              ? { text: `${field.flha_missing_today} FLHA missing`, tone: 'warn' }
              : null
          }
          link={field ? { page: 'forms' } : null}
          go={go}
        />
      </div>
    </Panel>
  );
}

/** "Invoice balance": what sent invoices still owe, split into not yet due and overdue. */
export function BalanceTile({ summary, go }: { summary: HomeSummary; go: Go }) {
  const { billing } = summary;
  let body: ComponentChildren;
  if (!billing) {
    body = (
      <p class="dash-muted">
        {summary.modules.billing
          ? 'Not visible for your role.'
          : 'Billing is off for this company.'}
      </p>
    );
  } else {
    const { unpaid_cents: unpaid, overdue_cents: overdue } = billing;
    const whole = (n: number) => Number.isSafeInteger(n) && n >= 0;
    if (!whole(unpaid) || !whole(overdue) || overdue > unpaid) {
      body = <p class="dash-muted">Could not split the balance</p>;
    } else if (unpaid === 0) {
      body = (
        <p class="dash-balance">
          <span class="dash-tile-value gx-num">{moneyWithCents(0)}</span> every sent invoice is paid
        </p>
      );
    } else {
      const notDue = unpaid - overdue;
      const label = `Unpaid invoices: ${moneyWithCents(notDue)} not yet due and ${moneyWithCents(overdue)} overdue`;
      body = (
        <div class="dash-balance" role="group" aria-label={label}>
          <span class="dash-tile-value gx-num">{moneyWithCents(unpaid)}</span>
          <span class="dash-balance-sub gx-num">· {moneyWithCents(overdue)} overdue</span>
          <span class="dash-split" aria-hidden="true">
            <span class="dash-split-overdue" style={{ width: `${(overdue / unpaid) * 100}%` }} />
          </span>
        </div>
      );
    }
  }
  return (
    <Panel
      title="Invoice balance"
      actions={
        billing && (
          <button type="button" class="dash-link" onClick={() => go({ page: 'invoices' })}>
            Invoices
          </button>
        )
      }
    >
      {body}
    </Panel>
  );
}
