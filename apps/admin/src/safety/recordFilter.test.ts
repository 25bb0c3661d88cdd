import { describe, expect, it } from 'vitest';
import type { RecordFilter } from './recordFilter';
import { DEFAULT_FILTER, filterProblem, INCIDENTS_FILTER, recordsQuery } from './recordFilter';

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';

function filters(
  filter: Partial<RecordFilter>,
  page = 0,
  timeZone = 'America/Vancouver',
): string[] {
  const query = recordsQuery(COMPANY, { ...DEFAULT_FILTER, ...filter }, page, timeZone);
  return query
    .split('&')
    .filter((part) => !part.startsWith('select=') && !part.startsWith('tenant_id='));
}

const PAGE_ONE = ['order=received_at.desc,id.asc', 'limit=51', 'offset=0'];

describe('the list query', () => {
  it.each<[string, Partial<RecordFilter>, string[]]>([
    [
      'everything listed',
      {},
      ['record_type=in.(flha,toolbox,incident,inspection,doc_ack)', ...PAGE_ONE],
    ],
    [
      'not reviewed, all types: never a sign-off',
      { status: 'unreviewed' },
      ['record_type=in.(flha,incident,inspection,toolbox)', 'field_reviews=is.null', ...PAGE_ONE],
    ],
    [
      'sign-offs not reviewed: every sign-off without a review row',
      { type: 'doc_ack', status: 'unreviewed' },
      ['record_type=eq.doc_ack', 'field_reviews=is.null', ...PAGE_ONE],
    ],
    [
      'reviewed',
      { status: 'reviewed' },
      [
        'record_type=in.(flha,toolbox,incident,inspection,doc_ack)',
        'field_reviews=not.is.null',
        ...PAGE_ONE,
      ],
    ],
    [
      'a project and a to-date: up to the end of that local day',
      { type: 'incident', projectId: PROJECT, to: '2025-03-31' },
      [
        'record_type=eq.incident',
        `project_id=eq.${PROJECT}`,
        'received_at=lt.2025-04-01T07%3A00%3A00.000Z',
        ...PAGE_ONE,
      ],
    ],
    [
      'a from-date across the change to winter time, and a project id that is not one',
      { from: '2025-11-02', to: '2025-11-02', projectId: 'Harbourview' },
      [
        'record_type=in.(flha,toolbox,incident,inspection,doc_ack)',
        'received_at=gte.2025-11-02T07%3A00%3A00.000Z',
        'received_at=lt.2025-11-03T08%3A00%3A00.000Z',
        ...PAGE_ONE,
      ],
    ],
  ])('%s', (_, filter, expected) => {
    expect(filters(filter)).toEqual(expected);
  });

  it("counts days in the company's own zone, whatever the computer's", () => {
    expect(filters({ from: '2025-07-01' }, 0, 'America/Halifax')[1]).toBe(
      'received_at=gte.2025-07-01T03%3A00%3A00.000Z',
    );
    expect(filters({ from: '2025-03-09', to: '2025-03-09' }).slice(1, 3)).toEqual([
      'received_at=gte.2025-03-09T08%3A00%3A00.000Z',
      'received_at=lt.2025-03-10T07%3A00%3A00.000Z',
    ]);
  });

  it('pages by 50 and reads one more to know of a next page', () => {
    expect(filters({}, 2).slice(-2)).toEqual(['limit=51', 'offset=100']);
  });

  it('the incidents view starts on incidents not reviewed', () => {
    expect(filters(INCIDENTS_FILTER)).toEqual([
      'record_type=eq.incident',
      'field_reviews=is.null',
      ...PAGE_ONE,
    ]);
  });
});

describe('the filter checks', () => {
  it.each<[Partial<RecordFilter>, string]>([
    [{ from: '2025-03-01', to: '2025-03-31' }, ''],
    [{ from: '2025-03-31', to: '2025-03-31' }, ''],
    [{ from: '2025-3-1' }, 'Pick a start date.'],
    [{ from: '2025-02-30' }, 'Pick a start date.'],
    [{ to: 'yesterday' }, 'Pick an end date.'],
    [{ from: '2025-04-01', to: '2025-03-31' }, 'The start date is after the end date.'],
  ])('%j: %j', (filter, problem) => {
    expect(filterProblem({ ...DEFAULT_FILTER, ...filter })).toBe(problem);
  });
});
