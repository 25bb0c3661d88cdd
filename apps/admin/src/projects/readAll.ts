// Lists whose totals must count every row: read a page at a time until the
// last page comes back short, so no cut-off hides a row from a sum.
import type { BackendClient } from '../core/api';

export const READ_PAGE = 1000;

/**
 * Every row of a query (which must order by a unique key last, so pages do
 * not overlap), read `pageSize` at a time.
 */
export async function selectAll<Row>(
  client: BackendClient,
  table: string,
  query: string,
  pageSize = READ_PAGE,
): Promise<Row[]> {
  const rows: Row[] = [];
  for (let offset = 0; ; offset += pageSize) {
    const page = await client.select<Row>(table, `${query}&limit=${pageSize}&offset=${offset}`);
    rows.push(...page);
    if (page.length < pageSize) return rows;
  }
}
