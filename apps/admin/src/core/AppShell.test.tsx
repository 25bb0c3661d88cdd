import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { useEffect } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { BackendClient } from './api';
import { ApiError } from './apiError';
import { AppShell } from './AppShell';
import type { Role, UsableCompany } from './companies';
import { companyToday, useCompanyCalendar } from './companyCalendar';
import { useUnsavedGuard } from './shell/guard';
import type { PageProps } from './shell/pages';
import { pageLoaders } from './shell/pages';
import type { ShellProps } from './shellProps';

const ALDER: UsableCompany = {
  id: 'a1000000-0000-4000-8000-000000000000',
  name: 'Alder Ridge Builders',
  status: 'active',
  role: 'owner',
};
const BIRCH: UsableCompany = {
  id: 'b1000000-0000-4000-8000-000000000000',
  name: 'Birchwood Contracting',
  status: 'active',
  role: 'owner',
};
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// A real feature page is compiled on its first import in the test run, which
// takes longer than one second on a busy machine.
const LAZY_PAGE = { timeout: 10_000 };

type Answer = unknown[] | ApiError | Promise<unknown[]>;
let answers: Record<string, (query: string) => Answer>;
let reads: string[];

function modules(on: Record<string, boolean>) {
  return () => Object.entries(on).map(([module, enabled]) => ({ module, enabled }));
}

const client = {
  mode: 'test',
  session: () => ({ userId: 'u-1' }),
  select: async (table: string, query: string) => {
    reads.push(table);
    const answer = answers[table]?.(query) ?? [];
    if (answer instanceof ApiError) throw answer;
    return answer;
  },
  rpc: async (name: string) => {
    reads.push(name);
    return { time_zone: 'America/Vancouver', now: new Date().toISOString() };
  },
} as unknown as BackendClient;

function shell(overrides: Partial<ShellProps> & { role?: Role } = {}) {
  const company = { ...ALDER, role: overrides.role ?? 'owner' };
  const props: ShellProps = {
    client,
    email: 'jane.doe@example.test',
    company,
    companies: [company],
    chooseCompany: vi.fn(),
    signOut: vi.fn(),
    firstNotice: '',
    clearFirstNotice: vi.fn(),
    ...overrides,
  };
  render(<AppShell {...props} />);
  return props;
}

const realLoaders = { ...pageLoaders };

const heading = () => screen.queryByRole('heading', { level: 1 })?.textContent ?? null;

function stubConfirm(answer: boolean) {
  const confirm = vi.fn(() => answer);
  vi.stubGlobal('confirm', confirm);
  return confirm;
}

beforeEach(() => {
  reads = [];
  answers = {
    tenant_modules: modules({ time_hours: true, crm: true, billing: true, field_safety: true }),
  };
  history.replaceState(null, '', '#/');
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  // Tests put their own views in the page table: put the real table back.
  for (const key of Object.keys(pageLoaders)) delete pageLoaders[key as keyof typeof pageLoaders];
  Object.assign(pageLoaders, realLoaders);
});

describe('the app shell', () => {
  it('shows the page of the address and follows the address when it changes', async () => {
    history.replaceState(null, '', '#/pay-periods');
    shell();
    await screen.findByRole('heading', { name: 'Pay periods' }, LAZY_PAGE);
    act(() => {
      history.replaceState(null, '', '#/projects');
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(heading()).not.toBe('Pay periods');
    await screen.findByRole('heading', { level: 1, name: 'Projects' }, LAZY_PAGE);
    expect(screen.getByRole('link', { name: 'Projects' }).getAttribute('aria-current')).toBe(
      'page',
    );
  });

  it('gives a foreman weekly hours on every address, no search and no Ctrl+K', async () => {
    history.replaceState(null, '', '#/estimates');
    shell({ role: 'foreman' });
    await screen.findByRole('heading', { name: 'Weekly hours' }, LAZY_PAGE);
    expect(screen.getAllByRole('link').map((link) => link.textContent)).toEqual(['Weekly hours']);
    expect(screen.queryByRole('button', { name: /Search/ })).toBeNull();
    const event = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['k', { ctrlKey: true }],
    ['K', { ctrlKey: true, shiftKey: true }],
    ['k', { metaKey: true }],
  ])('opens quick search on %s with %o and keeps the key from the page', (key, mods) => {
    shell();
    const event = new KeyboardEvent('keydown', { key, ...mods, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(screen.getByRole('dialog', { name: 'Search' })).toBeTruthy();
  });

  it('opens quick search from the top bar’s Search button', () => {
    shell();
    const button = screen.getByRole('button', { name: /^Search/ });
    expect(button.title).toBe('Search (Ctrl+K)');
    fireEvent.click(button);
    expect(screen.getByRole('dialog', { name: 'Search' })).toBeTruthy();
  });

  it('hides module pages until the modules are known, then shows the page or its notice', async () => {
    let arrive: (rows: unknown[]) => void = () => {};
    answers.tenant_modules = () => new Promise((resolve) => (arrive = resolve));
    history.replaceState(null, '', '#/hours');
    shell();
    await waitFor(() => expect(reads).toContain('tenant_modules'));
    expect(heading()).toBe(null);
    expect(screen.queryByText(/is off for this company/)).toBeNull();
    expect(screen.getByRole('link', { name: 'Dashboard' })).toBeTruthy();
    await act(async () => arrive([{ module: 'crm', enabled: true }]));
    expect((await screen.findByText('Time & Hours is off for this company.')).tagName).toBe(
      'STRONG',
    );
    expect(screen.getByText(/Hours and exports are hidden, not deleted\./)).toBeTruthy();
  });

  it.each([
    [{ crm: true, billing: false }, '#/customers', 'heading'],
    [{ crm: false, billing: false }, '#/customers', 'CRM is off for this company.'],
    [{ crm: false, billing: false }, `#/customers/${PROJECT}`, 'CRM is off for this company.'],
    [{ crm: true, billing: false }, `#/invoices/${PROJECT}`, 'Billing is off for this company.'],
    [
      { crm: true },
      '#/library',
      'Field Safety is off for this company. Its records are hidden, not deleted.',
    ],
    [{}, '#/projects', 'heading'],
  ])('with modules %o, %s shows %s', async (on, address, expected) => {
    answers.tenant_modules = modules(on);
    history.replaceState(null, '', address);
    shell();
    if (expected === 'heading') {
      await screen.findByRole('heading', { level: 1 }, LAZY_PAGE);
    } else {
      await screen.findByText(expected);
      expect(heading()).toBe(null);
    }
  });

  it('shows a failed module read on its error line until closed', async () => {
    answers.tenant_modules = () => new ApiError('permission denied', '42501', 403);
    history.replaceState(null, '', '#/estimates');
    shell();
    const line = await screen.findByRole('alert');
    expect(line.textContent).toContain('Not allowed: permission denied');
    expect(heading()).toBe(null);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('reads the modules again when the page changes, keeping the old ones meanwhile', async () => {
    history.replaceState(null, '', '#/hours');
    shell();
    await screen.findByRole('heading', { name: 'Weekly hours' }, LAZY_PAGE);
    let arrive: (rows: unknown[]) => void = () => {};
    answers.tenant_modules = () => new Promise((resolve) => (arrive = resolve));
    act(() => {
      history.replaceState(null, '', '#/pay-periods');
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    await screen.findByRole('heading', { name: 'Pay periods' }, LAZY_PAGE);
    await act(async () => arrive([]));
    await screen.findByText('Time & Hours is off for this company.');
  });

  it('shows a valid stored logo, and the company dot for anything else', async () => {
    answers.tenant_branding = () => [{ logo_png: PNG }];
    shell();
    const logo = await screen.findByRole('img', { name: 'Alder Ridge Builders logo' });
    expect(logo.getAttribute('src')).toBe(`data:image/png;base64,${PNG}`);
    cleanup();
    answers.tenant_branding = () => [{ logo_png: '<svg onload=alert(1)>' }];
    shell();
    await waitFor(() => expect(reads.filter((t) => t === 'tenant_branding')).toHaveLength(2));
    expect(screen.queryByRole('img')).toBeNull();
    expect(document.querySelector('.topbar-dot')).toBeTruthy();
  });

  it('shows the first notice of the sign-in as its first message', async () => {
    const props = shell({
      firstNotice: 'This PC stays signed in for 30 days. Sign out to forget it.',
    });
    // The page's own loading line may be a status too while its code arrives.
    const toast = screen
      .getAllByRole('status')
      .find((status) => status.classList.contains('shell-toast'));
    expect(toast?.textContent).toContain('This PC stays signed in for 30 days.');
    expect(props.clearFirstNotice).toHaveBeenCalled();
  });

  it('asks before switching company with unsaved changes, and stays when declined', async () => {
    const props = shell({ companies: [ALDER, BIRCH] });
    const switcher = screen.getByRole('combobox', { name: 'Switch company' }) as HTMLSelectElement;
    fireEvent.change(switcher, { target: { value: BIRCH.id } });
    expect(props.chooseCompany).toHaveBeenCalledWith(BIRCH.id);

    document.documentElement.dataset.unsaved = 'true';
    const confirm = stubConfirm(false);
    fireEvent.change(switcher, { target: { value: BIRCH.id } });
    expect(confirm).toHaveBeenCalledWith('Switch company without saving your changes?');
    expect(props.chooseCompany).toHaveBeenCalledTimes(1);
    expect(switcher.value).toBe(ALDER.id);
    delete document.documentElement.dataset.unsaved;
  });

  it('opens the account menu with the person, the appearance switches and sign-out', async () => {
    const props = shell({ role: 'office' });
    const button = screen.getByRole('button', { name: 'Account: jane.doe@example.test, office' });
    expect(button.textContent).toBe('JDOffice');
    fireEvent.click(button);
    const menu = screen.getByRole('group', { name: 'Account' });
    expect(menu.querySelector('strong')?.textContent).toBe('jane.doe@example.test');
    fireEvent.click(screen.getByRole('button', { name: 'Concrete' }));
    expect(document.documentElement.dataset.style).toBe('concrete');
    expect(localStorage.getItem('gx.style')).toBe('concrete');
    fireEvent.click(screen.getByRole('button', { name: 'Dark' }));
    expect(document.documentElement.dataset.theme).toBe('dark');
    fireEvent.click(screen.getByRole('button', { name: 'System' }));
    expect(document.documentElement.dataset.theme).toBeUndefined();
    expect(localStorage.getItem('gx.theme')).toBeNull();

    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('group', { name: 'Account' })).toBeNull();
    fireEvent.click(button);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('group', { name: 'Account' })).toBeNull();
    fireEvent.click(button);
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(props.signOut).toHaveBeenCalled();
  });
});

describe('pages in the page table', () => {
  function Project(props: PageProps) {
    useEffect(() => {
      mounts.push(props.id);
    }, []);
    useUnsavedGuard(props.id === 'dirty');
    const calendar = useCompanyCalendar();
    return (
      <section>
        <h1>Project {props.id}</h1>
        <p>
          Today {calendar.today()} in {calendar.timeZone}
        </p>
        <p>
          {props.companyId} {props.tenantName} {props.myRole} {String(props.crmOn)}
        </p>
        <button type="button" onClick={() => props.go({ page: 'projects' })}>
          Back to projects
        </button>
        <button type="button" onClick={() => props.notify('Saved.', async () => {})}>
          Save
        </button>
      </section>
    );
  }
  let mounts: string[];

  beforeEach(() => {
    mounts = [];
    pageLoaders.project = async () => ({ default: Project });
  });

  it('gives the page the company calendar on the backend clock', async () => {
    // The backend's clock is four days ahead of this PC's and the company
    // is in Toronto: the page's today is the backend's day there.
    const backendNow = new Date(Date.now() + 4 * 86_400_000);
    const usual = client.rpc;
    onTestFinished(() => {
      client.rpc = usual;
    });
    client.rpc = (async () => ({
      time_zone: 'America/Toronto',
      now: backendNow.toISOString(),
    })) as BackendClient['rpc'];
    history.replaceState(null, '', `#/projects/${PROJECT}`);
    shell();
    await screen.findByText(
      `Today ${companyToday('America/Toronto', backendNow)} in America/Toronto`,
      {},
      LAZY_PAGE,
    );
  });

  it('loads the page, hands it the company, and starts it afresh for another id', async () => {
    history.replaceState(null, '', `#/projects/${PROJECT}`);
    shell();
    await screen.findByRole('heading', { name: `Project ${PROJECT}` });
    await screen.findByText(`${ALDER.id} Alder Ridge Builders owner true`);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getByRole('button', { name: 'Undo' })).toBeTruthy();

    const other = PROJECT.replace(/1$/, '2');
    act(() => {
      history.replaceState(null, '', `#/projects/${other}`);
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    await screen.findByRole('heading', { name: `Project ${other}` });
    expect(mounts).toEqual([PROJECT, other]);

    fireEvent.click(screen.getByRole('button', { name: 'Back to projects' }));
    expect(location.hash).toBe('#/projects');
    await screen.findByRole('heading', { level: 1, name: 'Projects' }, LAZY_PAGE);
  });

  it('stays on the page when leaving unsaved changes is declined', async () => {
    pageLoaders.home = async () => ({
      default: (props: PageProps) => <Project {...props} id="dirty" />,
    });
    shell();
    await screen.findByRole('heading', { name: 'Project dirty' });
    await waitFor(() => expect(document.documentElement.dataset.unsaved).toBe('true'));
    const confirm = stubConfirm(false);
    fireEvent.click(screen.getByRole('button', { name: 'Back to projects' }));
    expect(confirm).toHaveBeenCalledWith('Leave without saving your changes?');
    fireEvent.click(screen.getByRole('button', { name: /^Operations/ }));
    expect(fireEvent.click(screen.getByRole('link', { name: 'Projects' }))).toBe(false);
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(heading()).toBe('Project dirty');
    expect(location.hash).toBe('#/');
  });

  it('asks before the browser’s back leaves unsaved changes, and staying keeps the page and its address', async () => {
    pageLoaders.home = async () => ({
      default: (props: PageProps) => <Project {...props} id="dirty" />,
    });
    pageLoaders.projects = async () => ({
      default: () => <h1>Projects list</h1>,
    });
    shell();
    await screen.findByRole('heading', { name: 'Project dirty' });
    await waitFor(() => expect(document.documentElement.dataset.unsaved).toBe('true'));
    // What back does: the address is already another one when the page hears of it.
    const back = () =>
      act(() => {
        history.replaceState(null, '', '#/projects');
        window.dispatchEvent(new HashChangeEvent('hashchange'));
      });

    const confirm = stubConfirm(false);
    back();
    expect(confirm).toHaveBeenCalledWith('Leave without saving your changes?');
    expect(heading()).toBe('Project dirty');
    expect(location.hash).toBe('#/');

    stubConfirm(true);
    back();
    await screen.findByRole('heading', { name: 'Projects list' });
    expect(location.hash).toBe('#/projects');
  });

  it('asks once when a menu link is followed', async () => {
    pageLoaders.home = async () => ({
      default: (props: PageProps) => <Project {...props} id="dirty" />,
    });
    pageLoaders.projects = async () => ({
      default: () => <h1>Projects list</h1>,
    });
    shell();
    await screen.findByRole('heading', { name: 'Project dirty' });
    await waitFor(() => expect(document.documentElement.dataset.unsaved).toBe('true'));
    const confirm = stubConfirm(true);
    fireEvent.click(screen.getByRole('button', { name: /^Operations/ }));
    fireEvent.click(screen.getByRole('link', { name: 'Projects' }));
    act(() => {
      history.replaceState(null, '', '#/projects');
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    await screen.findByRole('heading', { name: 'Projects list' });
    expect(confirm).toHaveBeenCalledTimes(1);
  });
});
