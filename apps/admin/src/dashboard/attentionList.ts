// "Needs your attention": the cards that ask for work, in a fixed order,
// cut to what the window has room for, and the grid filled to a full row
// with "View all", information and all-clear tiles.
import { moneyWithCents } from '../core/money';
import type { Route } from '../core/shell/routes';
import { hoursDisplay } from '../hours/hoursCell';
import type { AttentionCard, CardKey } from './attentionCards';
import { plural, type HomeSummary } from './homeSummary';

export type ItemColour = 'amber' | 'blue' | 'accent';

export interface AttentionItem {
  key: CardKey;
  label: string;
  detail: string;
  /** 0 for an area that needs setting up rather than a count. */
  count: number;
  colour: ItemColour;
  link: Route;
  /** The button text of an item that is set up rather than counted. */
  action?: string;
}

export type FillTile =
  | { kind: 'view-all'; count: number }
  | { kind: 'info' | 'clear'; key: CardKey; label: string; detail: string; link: Route | null };

const ORDER: readonly CardKey[] = [
  'orientation',
  'unassigned',
  'reviews',
  'photos',
  'flha',
  'punches',
  'site',
  'sites',
  'hours',
  'overdue',
  'holdbacks',
  'followups',
  'bids',
  'won',
  'export',
];

const AMBER: ReadonlySet<CardKey> = new Set([
  'flha',
  'reviews',
  'photos',
  'sites',
  'hours',
  'followups',
  'bids',
]);
const BLUE: ReadonlySet<CardKey> = new Set(['export', 'won']);

const LABELS: Partial<Record<CardKey, string>> = {
  flha: 'Projects missing an FLHA',
  hours: 'Hours awaiting approval',
};

function detailOf(key: CardKey, summary: HomeSummary): string {
  switch (key) {
    case 'orientation':
      return 'Their phone stays locked until they sign';
    case 'unassigned':
      return 'They see nothing on the phone yet';
    case 'reviews':
      return 'Access ended while the form waited';
    case 'photos':
      return 'Declared on a form, not arrived or failed';
    case 'flha':
      return 'Staffed today, no form yet (offline forms arrive later)';
    case 'punches':
      return 'Missing clock-out, double clock-in or changed line';
    case 'site':
      return 'Outside the site, no location, fake GPS or no tag tap';
    case 'sites':
      return 'Crews see no address on the phone';
    case 'hours': {
      const hours = summary.hours;
      if (!hours) return 'Pay periods';
      const count = hours.unapproved_count;
      return `${count} line${plural(count)} · ${hoursDisplay(hours.unapproved_hours)} h · Pay periods`;
    }
    case 'overdue':
      return summary.billing
        ? `${moneyWithCents(summary.billing.overdue_cents)} past the due date`
        : 'Past the due date';
    case 'holdbacks':
      return summary.holdbacksDue
        ? `${moneyWithCents(summary.holdbacksDue.held_cents)} held past its release date`
        : 'Past the release date';
    case 'followups':
      return 'Due today or already late';
    case 'bids':
      return 'Upcoming bid deadlines';
    case 'won':
      return 'Open the lead and press Create project';
    case 'export':
      return 'Export when the pay period is finished';
    default:
      return '';
  }
}

/** Every item of the list, in its fixed order. */
export function attentionItems(
  cards: readonly AttentionCard[],
  summary: HomeSummary,
): AttentionItem[] {
  const byKey = new Map(cards.map((card) => [card.key, card]));
  const items: AttentionItem[] = [];
  for (const key of ORDER) {
    const card = byKey.get(key);
    if (!card?.link) continue;
    const colour: ItemColour = AMBER.has(key) ? 'amber' : BLUE.has(key) ? 'blue' : 'accent';
    if (key === 'orientation' && card.value === null) {
      items.push({
        key,
        label: 'No orientation published',
        detail: 'New workers cannot sign one yet',
        count: 0,
        colour,
        link: card.link,
        action: 'Open Library',
      });
      continue;
    }
    if (card.value === null || card.value <= 0) continue;
    items.push({
      key,
      label: LABELS[key] ?? card.label,
      detail: detailOf(key, summary),
      count: card.value,
      colour,
      link: card.link,
    });
  }
  return items;
}

/** How many items the window has room for: 14 in the wide layout, else 7 from 880 px high, else 5. */
export function itemsShown(wide: boolean, windowHeight: number): number {
  if (wide) return 14;
  return windowHeight >= 880 ? 7 : 5;
}

const CLEAR_ORDER: ReadonlyArray<[CardKey, string]> = [
  ['overdue', 'No overdue invoices'],
  ['hours', 'All hours approved'],
  ['punches', 'No clock-in problems'],
  ['reviews', 'No forms waiting'],
  ['flha', 'Every staffed project has an FLHA'],
  ['orientation', 'Every worker signed the orientation'],
  ['followups', 'No lead follow-ups due'],
  ['bids', 'No bids due this week'],
  ['unassigned', 'Every worker is on a project'],
  ['export', 'Nothing waiting to export'],
];

const INFO: ReadonlyArray<[CardKey, string, string]> = [
  ['hot-leads', 'New hot leads', 'City permits that match your work'],
  ['invites', 'Open invites', 'Not accepted yet'],
];

export interface AttentionGrid {
  shown: AttentionItem[];
  /** Every item, for the "View all" dialog and the badge. */
  all: AttentionItem[];
  fill: FillTile[];
  /** Items were cut and no "View all" tile found a slot: show the button instead. */
  viewAllButton: boolean;
}

/**
 * The grid: the first `limit` items, then fill tiles up to the end of the last
 * row (free slots = ceil(max(shown, 4) / columns) × columns − shown).
 */
export function attentionGrid(
  items: readonly AttentionItem[],
  cards: readonly AttentionCard[],
  limit: number,
  columns: number,
): AttentionGrid {
  const shown = items.slice(0, limit);
  const cut = items.length > shown.length;
  const width = Math.max(1, columns);
  const free = Math.ceil(Math.max(shown.length, 4) / width) * width - shown.length;

  const byKey = new Map(cards.map((card) => [card.key, card]));
  const listed = new Set(shown.map((item) => item.key));
  const candidates: FillTile[] = [];
  if (cut) candidates.push({ kind: 'view-all', count: items.length });
  for (const [key, label, detail] of INFO) {
    const card = byKey.get(key);
    if (card?.value !== null && card?.value !== undefined && card.value > 0) {
      candidates.push({ kind: 'info', key, label, detail, link: card.link });
    }
  }
  for (const [key, label] of CLEAR_ORDER) {
    const card = byKey.get(key);
    if (!listed.has(key) && card?.value === 0) {
      candidates.push({ kind: 'clear', key, label, detail: 'All clear', link: card.link });
    }
  }
  const fill = candidates.slice(0, Math.max(0, free));
  return {
    shown,
    all: [...items],
    fill,
    viewAllButton: cut && !fill.some((tile) => tile.kind === 'view-all'),
  };
}
