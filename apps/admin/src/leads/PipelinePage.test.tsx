import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { signedInClient, writes } from '../projects/testing/signedInClient';
import PipelinePage from './PipelinePage';

afterEach(cleanup);

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const PROJECT_LEAD = 'e6000000-0000-4000-8000-000000000001';
const OPEN_LEAD = 'e6000000-0000-4000-8000-000000000002';

function rows(stages: Record<string, string>) {
  return [
    {
      id: PROJECT_LEAD,
      name: 'Won with project',
      status: stages[PROJECT_LEAD],
      bid_cents: 4_000_000,
      est_value_cents: 5_000_000,
      probability_pct: 100,
    },
    {
      id: OPEN_LEAD,
      name: 'Open duplex',
      status: stages[OPEN_LEAD],
      bid_cents: null,
      est_value_cents: 100_002,
      probability_pct: 25,
      contact_email: 'pat@example.test',
      contact_phone: null,
      next_action: 'Call',
      follow_up_on: '2026-03-12',
    },
  ];
}

async function openBoard() {
  const stages: Record<string, string> = { [PROJECT_LEAD]: 'won', [OPEN_LEAD]: 'new' };
  const { client, requests } = await signedInClient((request: SentRequest) => {
    if (request.method === 'GET') return { body: rows(stages) };
    const id = /id=eq\.([0-9a-f-]+)/.exec(request.path)![1]!;
    if (id === PROJECT_LEAD) {
      return {
        status: 400,
        body: { code: '23514', message: 'this lead became a project, so it stays Won.' },
      };
    }
    stages[id] = (request.body as { status: string }).status;
    return { body: [{ id }] };
  });
  const notify = vi.fn();
  render(<PipelinePage client={client} companyId={COMPANY} go={vi.fn()} notify={notify} />);
  await screen.findByRole('link', { name: 'Open duplex' });
  return { requests, notify };
}

const column = (name: RegExp) => screen.getByRole('region', { name });

describe('pipeline board', () => {
  it('shows the open columns with their totals, and won and lost on request', async () => {
    await openBoard();
    expect(screen.getByText('Open: $1,000.02 · weighted by chance to win: $250.01')).toBeTruthy();
    expect(within(column(/^New \(1\)/)).getByText('$1,000.02 · $250.01 weighted')).toBeTruthy();
    expect(
      within(column(/^New \(1\)/)).getByText('$1,000.02 · 25% · Call · 2026-03-12'),
    ).toBeTruthy();
    expect(
      within(column(/^New \(1\)/)).getByRole('img', { name: 'Email on the lead' }),
    ).toBeTruthy();
    expect(screen.queryByRole('region', { name: /^Won/ })).toBeNull();
    fireEvent.click(screen.getByLabelText('Show won and lost'));
    expect(within(column(/^Won \(1\)/)).getByText('$40,000 · $40,000 weighted')).toBeTruthy();
  });

  it('moves a card by its menu with an Undo that puts the stage back', async () => {
    const { requests, notify } = await openBoard();
    const menu = screen.getByLabelText('Move Open duplex');
    expect(
      within(menu)
        .getAllByRole('option')
        .map((option) => option.textContent),
    ).toEqual(['Move to…', 'Contacted', 'Quoted', 'Won', 'Lost']);
    fireEvent.change(menu, { target: { value: 'quoted' } });
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe('“Open duplex” moved to Quoted.');
    await within(await screen.findByRole('region', { name: /^Quoted \(1\)/ })).findByRole('link', {
      name: 'Open duplex',
    });
    await notify.mock.calls[0]![1]();
    expect(writes(requests).map(([, , body]) => body)).toEqual([
      { status: 'quoted' },
      { status: 'new' },
    ]);
    await within(await screen.findByRole('region', { name: /^New \(1\)/ })).findByRole('link', {
      name: 'Open duplex',
    });
  });

  it('takes a card dropped on another column, and leaves a refused one where it was', async () => {
    const { notify } = await openBoard();
    fireEvent.click(screen.getByLabelText('Show won and lost'));
    const drop = (id: string, target: RegExp) =>
      fireEvent.drop(column(target), { dataTransfer: { getData: () => id } });

    drop(PROJECT_LEAD, /^Lost/);
    await screen.findByText(
      'Blocked by a safety rule: this lead became a project, so it stays Won.',
    );
    expect(
      within(column(/^Won \(1\)/)).getByRole('link', { name: 'Won with project' }),
    ).toBeTruthy();
    expect(notify).not.toHaveBeenCalled();

    drop(OPEN_LEAD, /^Contacted/);
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith(
        '“Open duplex” moved to Contacted.',
        expect.any(Function),
      ),
    );
    await within(await screen.findByRole('region', { name: /^Contacted \(1\)/ })).findByRole(
      'link',
      { name: 'Open duplex' },
    );
  });
});
