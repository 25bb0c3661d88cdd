// List pages read 51 rows to learn whether a next page exists, and show 50.

export const PAGE_SIZE = 50;

/** A page number that is not a whole number of 0 or more counts as 0. */
export function pageNumber(page: unknown): number {
  return typeof page === 'number' && Number.isSafeInteger(page) && page >= 0 ? page : 0;
}

/** Letters, marks, digits, spaces and . - ' & / only; one space between words; at most 60 characters. */
export function cleanSearchTerm(text: string): string {
  const cleaned = text
    .normalize('NFC')
    .replace(/[^\p{L}\p{M}\p{Nd} .\-'&/]/gu, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return Array.from(cleaned).slice(0, 60).join('');
}

/**
 * The paging part of a list query, beginning with "&": order, limit and
 * offset, and the search filter when a cleaned term is left.
 */
export function pageQuery(
  orderColumn: string,
  page: unknown,
  search?: { column: string; term: string },
): string {
  let query = `&order=${orderColumn}.asc,id.asc&limit=${PAGE_SIZE + 1}&offset=${pageNumber(page) * PAGE_SIZE}`;
  const term = search ? cleanSearchTerm(search.term) : '';
  if (search && term !== '') query += `&${search.column}=ilike.${encodeURIComponent(`*${term}*`)}`;
  return query;
}

/** The rows to show from what a paged read gave, and whether a next page exists. */
export function pageRows<Row>(rows: Row[]): { rows: Row[]; hasNext: boolean } {
  return { rows: rows.slice(0, PAGE_SIZE), hasNext: rows.length > PAGE_SIZE };
}

/** "1–50 of 50+", or "" for an empty page. */
export function pagerText(page: unknown, shown: number, hasNext: boolean): string {
  if (shown <= 0) return '';
  const first = pageNumber(page) * PAGE_SIZE + 1;
  const last = first + shown - 1;
  return `${first}–${last} of ${last}${hasNext ? '+' : ''}`;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** `in.(…)` of the well-formed ids, each once. */
export function idFilter(ids: Iterable<unknown>): string {
  const kept = new Set<string>();
  for (const id of ids) {
    if (typeof id !== 'string') continue;
    const lower = id.trim().toLowerCase();
    if (UUID.test(lower)) kept.add(lower);
  }
  return `in.(${[...kept].join(',')})`;
}
