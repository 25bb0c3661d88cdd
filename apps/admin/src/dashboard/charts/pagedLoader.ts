// Every row of a filtered read, page by page in id order, or a failure: a
// trend is drawn from all of its rows or not at all, never from a part.
import type { BackendClient } from '../../core/api';

export const PAGE_ROWS = 500;
export const MAX_ROWS = 50_000;
export const INCOMPLETE = 'The records could not be loaded completely. Refresh to try again.';
export const TOO_MANY =
  'There are too many records to display a complete trend here. No partial total is shown.';

export interface Keyed {
  id: string;
}

/**
 * All rows of `table` that match `filters` (already URL-encoded), read in
 * pages of 500 after the last id seen, until a page comes back short (an
 * empty one included): a short page means no row after it matched when it
 * was read, just as an empty next page would, one round trip sooner. A page
 * that starts at or before the last id kept means the rows moved under the
 * read (one was inserted or the order changed), so the load fails instead of
 * counting twice. Answers null once `cancelled()` says the answer is no
 * longer wanted.
 */
export async function loadAllRows<Row extends Keyed>(
  client: BackendClient,
  table: string,
  columns: string,
  filters: string,
  cancelled: () => boolean = () => false,
): Promise<Row[] | null> {
  const rows: Row[] = [];
  let lastId: string | null = null;
  for (;;) {
    const after: string = lastId === null ? '' : `&id=gt.${encodeURIComponent(lastId)}`;
    const page = await client.select<Row>(
      table,
      `select=${columns}&${filters}${after}&order=id.asc&limit=${PAGE_ROWS}`,
    );
    if (cancelled()) return null;
    if (page.length === 0) return rows;
    const first = page[0]!;
    if (typeof first.id !== 'string' || (lastId !== null && !(first.id > lastId))) {
      throw new Error(INCOMPLETE);
    }
    rows.push(...page);
    if (rows.length > MAX_ROWS) throw new Error(TOO_MANY);
    if (page.length < PAGE_ROWS) return rows;
    lastId = page[page.length - 1]!.id;
  }
}
