import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { PageProps } from '../core/shell/pages';
import { fieldBackend, COMPANY } from './testing/fieldBackend';
import TeamPage from './TeamPage';

afterEach(cleanup);

const WES = 'a0000000-0000-4000-8000-000000000004';
const GONE = 'e0000000-0000-4000-8000-000000000001';
const tables: Record<string, unknown[]> = {
  memberships: [
    { id: 'm-gone', user_id: GONE, role: 'worker', status: 'removed', inactive_since: null },
    { id: 'm-wes', user_id: WES, role: 'worker', status: 'active', inactive_since: null },
  ],
  profiles: [{ user_id: WES, member_id: 'm-wes', display_name: 'Wes Worker' }],
  projects: [
    { id: 'p-cedar', name: 'Cedar Street' },
    { id: 'p-main', name: 'Main Street' },
  ],
  project_assignments: [{ member_id: 'm-wes', project_id: 'p-main' }],
};

async function openPage() {
  const backend = await fieldBackend((table) => ({ body: tables[table] ?? [] }));
  render(<TeamPage {...({ client: backend.client, companyId: COMPANY } as PageProps)} />);
  const rows = (await screen.findAllByRole('row')).slice(1);
  return { backend, rows };
}

describe('the team helper', () => {
  it('lists active people first, dims the others and locks their projects', async () => {
    const { rows } = await openPage();
    expect(rows.map((row) => row.querySelector('td')?.textContent)).toEqual([
      'Wes Worker',
      'person e0000000',
    ]);
    expect(rows[1]!.className).toContain('inactive');
    expect(
      within(rows[1]!)
        .getAllByRole('checkbox')
        .every((box) => (box as HTMLInputElement).disabled),
    ).toBe(true);
    expect(
      within(rows[0]!)
        .getAllByRole('checkbox')
        .map((box) => (box as HTMLInputElement).checked),
    ).toEqual([false, true]);
  });

  it.each([
    [
      'Cedar Street',
      0,
      'admin_assign',
      { p_member_id: 'm-wes', p_project_id: 'p-cedar', p_assigned: true },
      '✓ Wes Worker put on Cedar Street',
    ],
    [
      'Main Street',
      0,
      'admin_assign',
      { p_member_id: 'm-wes', p_project_id: 'p-main', p_assigned: false },
      '✓ Wes Worker taken off Main Street',
    ],
    [
      'Remove access',
      0,
      'admin_set_membership',
      { p_member_id: 'm-wes', p_role: null, p_status: 'removed' },
      '✓ Wes Worker removed',
    ],
    [
      'Give access back',
      1,
      'admin_set_membership',
      { p_member_id: 'm-gone', p_role: null, p_status: 'active' },
      '✓ person e0000000 has access again',
    ],
  ])('%s on row %i calls %s and reports it', async (control, row, name, body, line) => {
    const { backend, rows } = await openPage();
    const inRow = within(rows[row]!);
    fireEvent.click(
      inRow.queryByRole('button', { name: control }) ??
        inRow.getByRole('checkbox', { name: control }),
    );
    expect((await screen.findByText(line)).getAttribute('role')).toBe('status');
    expect(backend.calls()).toEqual([[name, { p_tenant_id: COMPANY, ...body }]]);
  });
});
