// The attention cards: every area of the summary as one card with its
// value, tone, link and note, sorted so that what needs the user comes first.
import { moneyWithCents } from '../core/money';
import type { Route } from '../core/shell/routes';
import { hoursDisplay } from '../hours/hoursCell';
import { plural, sectionState, type HomeSummary } from './homeSummary';

export type CardTone = 'danger' | 'alert' | 'info' | 'clear' | 'off';

export type CardKey =
  | 'reviews'
  | 'photos'
  | 'flha'
  | 'incidents'
  | 'orientation'
  | 'punches'
  | 'site'
  | 'sites'
  | 'unassigned'
  | 'invites'
  | 'hot-leads'
  | 'followups'
  | 'bids'
  | 'won'
  | 'hours'
  | 'export'
  | 'overdue'
  | 'unpaid'
  | 'holdbacks'
  | 'field-off'
  | 'crm-off'
  | 'hours-off'
  | 'billing-off';

export interface AttentionCard {
  key: CardKey;
  label: string;
  /** The count (cents for `unpaid`); null when the card has no number. */
  value: number | null;
  /** The value as the card shows it. */
  shown: string;
  tone: CardTone;
  link: Route | null;
  note: string;
}

const TONE_ORDER: readonly CardTone[] = ['danger', 'alert', 'info', 'clear', 'off'];

interface Counting {
  key: CardKey;
  label: string;
  value: number;
  link: Route;
  problem: string;
  fine: string;
  /** The tone above 0; `alert` unless said. */
  raised?: CardTone;
}

function counting({ key, label, value, link, problem, fine, raised = 'alert' }: Counting) {
  return {
    key,
    label,
    value,
    shown: String(value),
    tone: value > 0 ? raised : 'clear',
    link,
    note: value > 0 ? problem : fine,
  } satisfies AttentionCard;
}

function offCard(key: CardKey, label: string, hidden: boolean, offNote: string): AttentionCard {
  return {
    key,
    label,
    value: null,
    shown: '',
    tone: 'off',
    link: null,
    note: hidden ? 'Not visible for your role.' : offNote,
  };
}

/** Every card of the summary in build order (before sorting). */
export function buildCards(summary: HomeSummary): AttentionCard[] {
  const { modules, field, safety, punches, people, crm, hours, billing } = summary;
  const cards: AttentionCard[] = [];

  if (field) {
    cards.push(
      counting({
        key: 'reviews',
        label: 'Forms waiting for office review',
        value: field.reviews_pending,
        link: { page: 'review' },
        problem: 'From people whose access ended while the form waited on their phone.',
        fine: 'Nothing to review.',
      }),
      counting({
        key: 'photos',
        label: 'Photos late (over 15 min)',
        value: field.photos_late,
        link: { page: 'photos' },
        problem: 'Declared on a form but not arrived or failed the check.',
        fine: 'Every photo has arrived.',
      }),
      counting({
        key: 'flha',
        label: 'Projects with crew and no FLHA today',
        value: field.flha_missing_today,
        link: { page: 'projects' },
        problem: 'No FLHA received yet today. Forms made offline arrive when the phone has signal.',
        fine: 'Every staffed project has an FLHA today.',
      }),
    );
  } else {
    cards.push(
      offCard(
        'field-off',
        'Field Safety',
        sectionState(field, modules.field_safety) === 'hidden',
        'Field Safety is off for this company. Its forms are hidden, not deleted.',
      ),
    );
  }

  if (safety) {
    cards.push(
      counting({
        key: 'incidents',
        label: 'New incidents / near misses',
        value: safety.incidents_unreviewed,
        link: { page: 'records', view: 'incidents' },
        problem: 'Not marked reviewed yet. Open, read, call if needed, then Mark reviewed.',
        fine: 'No incident waiting for review.',
        raised: 'danger',
      }),
      safety.orientation_published
        ? counting({
            key: 'orientation',
            label: 'Crew without a signed orientation',
            value: safety.orientation_missing,
            link: { page: 'onboarding' },
            problem: 'Their phone stays locked (no clock-in, no forms) until they sign it.',
            fine: 'Every foreman and worker signed the orientation.',
          })
        : {
            key: 'orientation',
            label: 'No orientation published',
            value: null,
            shown: '',
            tone: 'alert',
            link: { page: 'library' },
            note: 'Write your company orientation under Library. New workers sign it on the phone.',
          },
    );
  }

  if (punches) {
    cards.push(
      counting({
        key: 'punches',
        label: 'Clock-in problems this pay period',
        value: punches.punch_problems,
        link: { page: 'hours', problems: true },
        problem:
          'Missing clock-out, double clock-in or a changed grid line. Fix the hours under Weekly hours.',
        fine: 'No clock-in problems this pay period.',
      }),
    );
    if (punches.site_unverified !== 0) {
      cards.push(
        counting({
          key: 'site',
          label: 'Clock-ins not verified on site',
          value: punches.site_unverified,
          link: { page: 'hours', problems: true, siteOnly: true },
          problem:
            'Outside the site, no location, fake GPS or no valid tag tap. The office can still approve.',
          fine: '',
        }),
      );
    }
  }

  cards.push(
    counting({
      key: 'sites',
      label: 'Active projects without a site address',
      value: summary.projects.missing_site,
      link: { page: 'projects' },
      problem: 'Crews see no address on the phone. Add it on the project page.',
      fine: 'Every active project has a site address.',
    }),
  );

  if (people) {
    cards.push(
      counting({
        key: 'unassigned',
        label: 'Crew on no project',
        value: people.crew_unassigned,
        link: { page: 'crew' },
        problem: 'They see nothing on the phone until they are put on a project.',
        fine: 'Every foreman and worker is on a project.',
      }),
      counting({
        key: 'invites',
        label: 'Open invites',
        value: people.invites_open,
        link: { page: 'people' },
        problem: 'Waiting for the person to join.',
        fine: 'No open invites.',
        raised: 'info',
      }),
    );
  }

  if (crm) {
    if (summary.hotLeads !== undefined) {
      cards.push(
        counting({
          key: 'hot-leads',
          label: 'New hot leads',
          value: summary.hotLeads,
          link: { page: 'lead-inbox' },
          problem: 'Hot city permits waiting in the lead inbox.',
          fine: 'No hot permit waiting.',
          raised: 'info',
        }),
      );
    }
    cards.push(
      counting({
        key: 'followups',
        label: 'Lead follow-ups due',
        value: crm.follow_ups_due,
        link: { page: 'leads' },
        problem: 'Open leads whose next follow-up is today or late.',
        fine: 'No follow-up is due today.',
      }),
      counting({
        key: 'bids',
        label: 'Bids due within 7 days',
        value: crm.bids_due_soon,
        link: { page: 'leads' },
        problem: 'Open leads with a bid due date in the next 7 days.',
        fine: 'No bid is due this week.',
      }),
      counting({
        key: 'won',
        label: 'Won leads without a project',
        value: crm.won_no_project,
        link: { page: 'leads' },
        problem: 'Open the lead and press Create project.',
        fine: 'Every won lead has its project.',
      }),
    );
  } else {
    cards.push(
      offCard(
        'crm-off',
        'CRM',
        sectionState(crm, modules.crm) === 'hidden',
        'CRM is off for this company. Its customers and leads are hidden, not deleted.',
      ),
    );
  }

  if (hours) {
    const count = hours.unapproved_count;
    cards.push(
      counting({
        key: 'hours',
        label: 'Hours waiting for approval',
        value: count,
        link: { page: 'pay-periods' },
        problem: `${hoursDisplay(hours.unapproved_hours)} h on ${count} line${plural(count)}. Approve them under Pay periods.`,
        fine: 'All entered hours are approved.',
      }),
      counting({
        key: 'export',
        label: 'Approved hours not exported',
        value: hours.to_export_count,
        link: { page: 'pay-periods' },
        problem: 'Export them when the pay period is finished.',
        fine: 'Nothing waiting to export.',
        raised: 'info',
      }),
    );
  } else {
    cards.push(
      offCard(
        'hours-off',
        'Time & Hours',
        sectionState(hours, modules.time_hours) === 'hidden',
        'Time & Hours is off for this company. Its hours are hidden, not deleted.',
      ),
    );
  }

  if (billing) {
    cards.push(
      counting({
        key: 'overdue',
        label: 'Overdue invoices',
        value: billing.overdue_count,
        link: { page: 'invoices' },
        problem: `${moneyWithCents(billing.overdue_cents)} past the due date. Call the customer or record the cheque.`,
        fine: 'No invoice is past its due date.',
      }),
      {
        ...counting({
          key: 'unpaid',
          label: 'Unpaid total',
          value: billing.unpaid_cents,
          link: { page: 'invoices' },
          problem: 'Owed to you on sent invoices, overdue included.',
          fine: 'Every sent invoice is paid.',
          raised: 'info',
        }),
        shown: moneyWithCents(billing.unpaid_cents),
      },
    );
    // Only while one is due: most companies keep no holdback at all.
    const holdbacks = summary.holdbacksDue;
    if (holdbacks && holdbacks.count > 0) {
      cards.push(
        counting({
          key: 'holdbacks',
          label: 'Holdbacks due for release',
          value: holdbacks.count,
          link: { page: 'invoices' },
          problem: `${moneyWithCents(holdbacks.held_cents)} held on jobs completed 55 days ago or more. Make the release invoice on the project’s Invoices tab.`,
          fine: '',
        }),
      );
    }
  } else {
    cards.push(
      offCard(
        'billing-off',
        'Billing',
        sectionState(billing, modules.billing) === 'hidden',
        'Billing is off for this company. Its invoices are hidden, not deleted.',
      ),
    );
  }

  return cards;
}

/** The cards by tone, danger first and off last; build order within a tone. */
export function sortedCards(cards: readonly AttentionCard[]): AttentionCard[] {
  return cards
    .map((card, at) => ({ card, at }))
    .sort(
      (a, b) => TONE_ORDER.indexOf(a.card.tone) - TONE_ORDER.indexOf(b.card.tone) || a.at - b.at,
    )
    .map(({ card }) => card);
}
