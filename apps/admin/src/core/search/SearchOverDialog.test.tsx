import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditProjectDialog } from '../../projects/EditProjectDialog';
import { signedInClient } from '../../projects/testing/signedInClient';
import type { ProjectRow } from '../../projects/types';
import { AppShell } from '../AppShell';
import type { UsableCompany } from '../companies';

const COMPANY: UsableCompany = {
  id: 'a1000000-0000-4000-8000-000000000000',
  name: 'Alder Ridge Builders',
  status: 'active',
  role: 'owner',
};

const PROJECT: ProjectRow = {
  id: 'a3000000-0000-4000-8000-000000000002',
  tenant_id: COMPANY.id,
  name: 'Maple Lane Renovation',
  status: 'active',
  created_at: '2026-12-01T00:00:00Z',
  customer_id: null,
  start_date: null,
  end_date: null,
  notes: null,
  color: null,
  permit_number: null,
  on_hold: false,
};

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  history.replaceState(null, '', location.pathname);
});

/** The shell with the project dialog open in its page, as the project page shows it. */
async function openDialogInShell() {
  const { client } = await signedInClient((request) => {
    if (request.path.includes('name=ilike.')) {
      return request.path.includes(encodeURIComponent('*map*'))
        ? { status: 403, body: { code: '42501', message: 'permission denied for table projects' } }
        : {
            body: [
              { id: 'a3000000-0000-4000-8000-000000000009', name: 'Maple Court', status: 'active' },
            ],
          };
    }
    return { body: [] };
  });
  const onClose = vi.fn();
  render(
    <div>
      <AppShell
        client={client}
        email="owner@example.test"
        company={COMPANY}
        companies={[COMPANY]}
        chooseCompany={() => {}}
        signOut={() => {}}
        firstNotice=""
        clearFirstNotice={() => {}}
      />
      <EditProjectDialog
        client={client}
        companyId={COMPANY.id}
        project={PROJECT}
        site={null}
        customers={[]}
        defaultProvince="BC"
        notify={() => {}}
        onClose={onClose}
        onSaved={() => {}}
      />
    </div>,
  );
  return { onClose };
}

const searchBox = () => screen.getByRole('textbox', { name: 'Search' }) as HTMLInputElement;
const searchDialog = () => screen.getByRole('dialog', { name: 'Search' });

describe('quick search over a dialog with unsaved edits', () => {
  it('takes Escape and Tab as the top layer and gives the edits back untouched', async () => {
    const user = userEvent.setup();
    const { onClose } = await openDialogInShell();
    const name = screen.getByLabelText('Project name') as HTMLInputElement;
    await user.type(name, ' phase 2');

    await user.keyboard('{Control>}k{/Control}');
    await waitFor(() => expect(document.activeElement).toBe(searchBox()));
    await user.type(searchBox(), 'ma');
    const result = await screen.findByRole('button', { name: /Maple Court/ });
    await user.tab();
    expect(document.activeElement).toBe(result);
    await user.tab();
    expect(document.activeElement).toBe(searchBox());
    await user.tab({ shift: true });
    expect(searchDialog().contains(document.activeElement)).toBe(true);

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog', { name: 'Search' })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(name.value).toBe('Maple Lane Renovation phase 2');
    expect(document.activeElement).toBe(name);

    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('asks before opening a result, and staying keeps the edits', async () => {
    const user = userEvent.setup();
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    await openDialogInShell();
    const name = screen.getByLabelText('Project name') as HTMLInputElement;
    await user.type(name, ' phase 2');
    await user.keyboard('{Control>}k{/Control}');
    await waitFor(() => expect(document.activeElement).toBe(searchBox()));
    await user.type(searchBox(), 'ma');
    await user.click(await screen.findByRole('button', { name: /Maple Court/ }));
    expect(confirm).toHaveBeenCalledWith('Leave without saving your changes?');
    expect(location.hash).not.toContain('a3000000-0000-4000-8000-000000000009');
    expect(name.value).toBe('Maple Lane Renovation phase 2');
  });

  it('drops a failed search once the term is too short to search', async () => {
    const user = userEvent.setup();
    await openDialogInShell();
    await user.keyboard('{Control>}k{/Control}');
    await waitFor(() => expect(document.activeElement).toBe(searchBox()));
    await user.type(searchBox(), 'map');
    // The search's own line: the page behind it (the dashboard) has its own.
    const search = searchDialog();
    expect((await within(search).findByRole('alert')).textContent).toBe(
      'Not allowed: permission denied for table projects',
    );
    await user.keyboard('{Backspace}{Backspace}');
    expect(within(search).queryByRole('alert')).toBeNull();
    await user.type(searchBox(), 'a');
    await screen.findByRole('button', { name: /Maple Court/ });
    expect(within(search).queryByRole('alert')).toBeNull();
  });
});
