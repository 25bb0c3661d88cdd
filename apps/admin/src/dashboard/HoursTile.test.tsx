import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { signedInClient } from '../projects/testing/signedInClient';
import { sharedReads } from './homeReads';
import { HoursTile } from './HoursTile';
import { summaryFrom } from './homeSummary';

afterEach(cleanup);

const summary = summaryFrom(
  {
    modules: { time_hours: true, crm: false, billing: false, field_safety: false },
    projects: { active: 1, missing_site: 0 },
  },
  { unapproved_count: 0, unapproved_hours: 0, to_export_count: 0 },
  { safety: null, time: null },
);

describe('the hours tile', () => {
  it('steps back a pay period and never past the running one', async () => {
    const { client, requests } = await signedInClient((request) => {
      const start = (request.body as { p_period_start: string }).p_period_start;
      const total = start === '2026-12-06' ? 80 : 76.5;
      return {
        body: { period_start: start, people: [{ member_id: 'm1', name: 'Ana Silva', total }] },
      };
    });
    render(
      <HoursTile
        client={client}
        reads={sharedReads()}
        companyId="a1000000-0000-4000-8000-000000000000"
        summary={summary}
        settings={{ period_type: 'biweekly', anchor_date: '2026-01-04', overtime_rule: 'bc' }}
        today="2026-12-16"
        loadedAt={new Date()}
        go={vi.fn()}
      />,
    );
    // Ana's cell and the total.
    expect(await screen.findAllByText('80 h')).toHaveLength(2);
    expect(screen.getByText('Dec 6 – 19 · now')).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Next pay period' }) as HTMLButtonElement).disabled,
    ).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Previous pay period' }));
    expect(await screen.findAllByText('76.5 h')).toHaveLength(2);
    expect(screen.getByText('Nov 22 – Dec 5')).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Next pay period' }) as HTMLButtonElement).disabled,
    ).toBe(false);
    expect(requests.map((r) => (r.body as { p_period_start: string }).p_period_start)).toEqual([
      '2026-12-06',
      '2026-11-22',
    ]);
  });
});
