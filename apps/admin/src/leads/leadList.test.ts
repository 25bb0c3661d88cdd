import { afterEach, describe, expect, it } from 'vitest';
import { leadsQuery, readSort, SORT_KEY, writeSort, type ListChoice } from './leadList';

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const choice = (patch: Partial<ListChoice> = {}): ListChoice => ({
  stage: 'open',
  source: undefined,
  sort: 'name',
  page: 0,
  search: '',
  ...patch,
});

afterEach(() => localStorage.clear());

describe('the Leads list read', () => {
  it.each([
    [{}, '&status=in.(new,contacted,quoted)&order=name.asc,id.asc&limit=51&offset=0'],
    [{ stage: 'won', page: 2 }, '&status=eq.won&order=name.asc,id.asc&limit=51&offset=100'],
    [{ stage: 'all', source: 'none' }, '&source=is.null&order=name.asc,id.asc'],
    [
      { stage: 'all', source: 'repeat_gc', sort: 'newest' },
      '&source=eq.repeat_gc&order=created_at.desc,id.asc',
    ],
    [{ sort: 'value_high' }, '&order=est_value_cents.desc.nullslast,id.asc'],
    [{ sort: 'value_low' }, '&order=est_value_cents.asc.nullslast,id.asc'],
    [{ search: '  50%_off, Lane  ' }, '&name=ilike.*50%20off%20Lane*&order=name.asc'],
  ])('%j reads …%s', (patch, part) => {
    const query = leadsQuery(COMPANY, choice(patch as Partial<ListChoice>));
    expect(query.startsWith(`select=id,tenant_id,name,status,`)).toBe(true);
    expect(query).toContain(`&tenant_id=eq.${COMPANY}`);
    expect(query).toContain(part);
  });

  it('keeps the sort on this PC; a missing or unknown one is by name', () => {
    expect(readSort()).toBe('name');
    writeSort('value_high');
    expect(localStorage.getItem(SORT_KEY)).toBe('value_high');
    expect(readSort()).toBe('value_high');
    localStorage.setItem(SORT_KEY, 'cheapest');
    expect(readSort()).toBe('name');
  });
});
