import { describe, expect, it } from 'vitest';
import { cleanSearchTerm, idFilter, pageQuery, pageRows, pagerText } from './paging';

const A = '11111111-1111-4111-8111-111111111111';
const B = '22222222-2222-4222-8222-222222222222';

describe('list paging', () => {
  it.each([
    [0, '&order=name.asc,id.asc&limit=51&offset=0'],
    [2, '&order=name.asc,id.asc&limit=51&offset=100'],
    [-1, '&order=name.asc,id.asc&limit=51&offset=0'],
    [1.5, '&order=name.asc,id.asc&limit=51&offset=0'],
    [Number.NaN, '&order=name.asc,id.asc&limit=51&offset=0'],
    ['3', '&order=name.asc,id.asc&limit=51&offset=0'],
  ])('reads page %s', (page, query) => {
    expect(pageQuery('name', page)).toBe(query);
  });

  it('adds a cleaned, encoded search term', () => {
    expect(pageQuery('name', 1, { column: 'name', term: '  Smith & Sons, Ltd.  ' })).toBe(
      '&order=name.asc,id.asc&limit=51&offset=50&name=ilike.*Smith%20%26%20Sons%20Ltd.*',
    );
    expect(pageQuery('name', 0, { column: 'name', term: ' ,;() ' })).toBe(
      '&order=name.asc,id.asc&limit=51&offset=0',
    );
  });

  it.each([
    ['  O’Brien   (Birch)  ', 'O Brien Birch'],
    ["D'Arcy/Lee-Smith", "D'Arcy/Lee-Smith"],
    ['Cafe\u0301 Montréal', 'Café Montréal'],
    ['a%b_c*d,e', 'a b c d e'],
    ['x'.repeat(70), 'x'.repeat(60)],
    ['\t\n', ''],
  ])('cleans %j', (text, term) => {
    expect(cleanSearchTerm(text)).toBe(term);
  });

  it('shows 50 rows and knows about the next page from the 51st', () => {
    const rows = Array.from({ length: 51 }, (_, i) => i);
    expect(pageRows(rows)).toEqual({ rows: rows.slice(0, 50), hasNext: true });
    expect(pageRows(rows.slice(0, 50))).toEqual({ rows: rows.slice(0, 50), hasNext: false });
  });

  it.each([
    [0, 50, true, '1–50 of 50+'],
    [0, 12, false, '1–12 of 12'],
    [2, 7, false, '101–107 of 107'],
    [1, 0, false, ''],
  ])('page %d with %d rows (next: %s) reads %j', (page, shown, hasNext, text) => {
    expect(pagerText(page, shown, hasNext)).toBe(text);
  });
});

describe('id filter', () => {
  it('keeps well-formed ids once, in lower case', () => {
    expect(idFilter([A, B.toUpperCase(), A, 'x', '', null, `${A})`, 42])).toBe(`in.(${A},${B})`);
  });

  it('matches nothing without ids', () => {
    expect(idFilter([])).toBe('in.()');
  });
});
