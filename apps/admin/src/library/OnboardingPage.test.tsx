import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { COMPANY, fieldBackend } from '../safety/testing/fieldBackend';
import OnboardingPage from './OnboardingPage';

afterEach(cleanup);

const tables: Record<string, unknown[]> = {
  memberships: [{ id: 'm-wes', role: 'worker', status: 'active', worker_id: 'w-wes' }],
  profiles: [{ member_id: 'm-wes', display_name: 'Wes Worker' }],
  workers: [{ id: 'w-wes', trade: 'Labourer' }],
  library_templates: [
    {
      id: 's1',
      template_key: 'swp.lifting',
      record_type: 'swp',
      version: 1,
      title: 'Lifting',
      body: { required: false, trades: ['labourer'] },
      is_current: true,
      created_at: '2026-11-01T00:00:00Z',
    },
  ],
  member_acks: [],
};

describe('the onboarding page', () => {
  it('says phones are not locked while no orientation is published, and links to the library', async () => {
    let failing = false;
    const backend = await fieldBackend((table) =>
      failing && table === 'member_acks'
        ? { status: 503, body: { message: 'The database is not reachable.' } }
        : { body: tables[table] ?? [] },
    );
    const go = vi.fn();
    render(<OnboardingPage client={backend.client} companyId={COMPANY} go={go} />);
    await screen.findByText('Wes Worker');
    expect(screen.getByRole('status').textContent).toBe(
      'No orientation is published yet, so phones are not locked. Write it under Library',
    );
    expect(screen.getByText('Crew (worker) · Labourer')).toBeTruthy();
    expect(screen.getByRole('row', { name: /Wes Worker/ }).textContent).toContain('—');
    fireEvent.click(screen.getByRole('link', { name: 'Write it under Library' }));
    expect(go).toHaveBeenCalledWith({ page: 'library' });

    // A failed refresh shows why and keeps the rows it had.
    failing = true;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await screen.findByText('The database is not reachable.');
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'Refresh' }) as HTMLButtonElement).disabled).toBe(
        false,
      ),
    );
    expect(screen.getByText('Wes Worker')).toBeTruthy();
  });
});
