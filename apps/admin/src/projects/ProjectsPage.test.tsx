import { cleanup, render, screen, waitFor, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SentRequest } from '../core/testing/fakeFetch';
import { ProjectsPage } from './ProjectsPage';
import { signedInClient, writes } from './testing/signedInClient';

afterEach(() => {
  cleanup();
  gate = Promise.resolve();
  failReads = false;
});

const COMPANY = 'a1000000-0000-4000-8000-000000000000';
const id = (n: number) => `a3000000-0000-4000-8000-00000000000${n}`;

// One project per way a row can look.
const projects = [
  {
    id: id(1),
    name: 'Crewed, form in',
    status: 'active',
    address: '1 Main St',
    crew: 2,
    flha: true,
  },
  {
    id: id(2),
    name: 'Crewed, no form',
    status: 'active',
    address: '2 Main St',
    crew: 1,
    flha: false,
  },
  { id: id(3), name: 'No crew, no address', status: 'active', address: ' ', crew: 0, flha: true },
  { id: id(4), name: 'Closed, crewed', status: 'closed', address: '', crew: 3, flha: true },
];

// Lets a test hold back or fail the next reads of the list.
let gate: Promise<void> = Promise.resolve();
let failReads = false;
let createFailures = 0;

async function answer(request: SentRequest) {
  await gate;
  if (failReads && request.method === 'GET') {
    return { status: 503, body: { message: 'The backend is not reachable.' } };
  }
  const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
  if (request.method === 'PATCH') return { body: [{ id: id(1) }] };
  if (table === 'rpc/project_create') {
    if (createFailures-- > 0)
      return { status: 503, body: { message: 'The backend is not reachable.' } };
    return { body: { created: true } };
  }
  // Each project with its site, crew rows and today's forms, as the backend embeds them.
  if (table === 'projects') {
    return {
      body: projects.map((p) => ({
        id: p.id,
        tenant_id: COMPANY,
        name: p.name,
        status: p.status,
        created_at: '',
        project_sites: { site_address: p.address },
        project_assignments: Array.from({ length: p.crew }, (_, n) => ({ member_id: `m${n}` })),
        field_records: p.flha ? [{ id: `f-${p.id}` }] : [],
      })),
    };
  }
  return { status: 404, body: { message: 'no such table' } };
}

async function open() {
  const { client, requests } = await signedInClient(answer);
  const notify = vi.fn();
  const go = vi.fn();
  render(<ProjectsPage client={client} companyId={COMPANY} go={go} notify={notify} fieldOn />);
  await screen.findByText('Crewed, form in');
  return { requests, notify, go };
}

const reads = (requests: SentRequest[], table: string) =>
  requests.filter(
    (request) => request.method === 'GET' && request.path.startsWith(`/rest/v1/${table}?`),
  );

describe('the projects list', () => {
  it('draws each row from its site, crew and today’s forms', async () => {
    const { requests } = await open();
    const cells = (name: string) =>
      within(screen.getByText(name).closest('tr')!)
        .getAllByRole('cell')
        .map((cell) => cell.textContent);
    expect(cells('Crewed, form in').slice(1, 4)).toEqual(['1 Main St', '2', 'received']);
    expect(cells('Crewed, no form').slice(1, 4)).toEqual(['2 Main St', '1', 'none yet']);
    expect(cells('No crew, no address').slice(1, 4)).toEqual(['⚠ no address', '0', '—']);
    expect(cells('Closed, crewed').slice(0, 4)).toEqual(['Closed, crewedclosed', '—', '3', '—']);
    expect(screen.getByText('Closed, crewed').closest('tr')!.className).toBe('inactive');

    // One read for the whole page.
    expect(requests.filter((request) => request.method === 'GET')).toHaveLength(1);
    const [list] = reads(requests, 'projects');
    expect(decodeURIComponent(list!.path)).toMatch(
      new RegExp(
        '^/rest/v1/projects\\?select=id,tenant_id,name,status,created_at,' +
          'project_sites\\(site_address\\),project_assignments\\(member_id\\),field_records\\(id\\)' +
          `&tenant_id=eq\\.${COMPANY}&status=eq\\.active` +
          '&field_records\\.record_type=eq\\.flha&field_records\\.received_at=gte\\.\\d{4}-\\d\\d-\\d\\dT[^&]*Z' +
          '&order=name\\.asc,id\\.asc&limit=51&offset=0$',
      ),
    );
  });

  it('searches once, 300 ms after the last key, from the first page', async () => {
    const { requests } = await open();
    requests.length = 0;
    await userEvent.type(screen.getByRole('searchbox', { name: 'Search projects' }), 'Harb*');
    expect(reads(requests, 'projects')).toEqual([]);
    await waitFor(() => expect(reads(requests, 'projects')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 350));
    const searched = reads(requests, 'projects');
    expect(searched).toHaveLength(1);
    expect(searched[0]!.path).toContain('&offset=0&name=ilike.*Harb*');
  });

  it('closes a project with Undo that opens it again and reloads', async () => {
    const { requests, notify } = await open();
    requests.length = 0;
    const row = screen.getByText('Crewed, form in').closest('tr')!;
    await userEvent.click(within(row).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]![0]).toBe(
      '“Crewed, form in” closed. Crews keep their forms; nobody new can be put on it.',
    );
    expect(writes(requests)).toEqual([['PATCH', 'projects', { status: 'closed' }]]);
    await waitFor(() => expect(reads(requests, 'projects')).toHaveLength(1));

    requests.length = 0;
    await notify.mock.calls[0]![1]();
    expect(writes(requests)).toEqual([
      ['PATCH', 'projects', { name: 'Crewed, form in', status: 'active' }],
    ]);
    await waitFor(() => expect(reads(requests, 'projects')).toHaveLength(1));
  });

  it('creates the project and its site in one call, with the same ids when Create is pressed again', async () => {
    createFailures = 1;
    const { requests, notify, go } = await open();
    const box = screen.getByRole('textbox', { name: 'New project name' }) as HTMLInputElement;
    await userEvent.type(box, '  Cedar Lane Duplex ');
    await userEvent.click(screen.getByRole('button', { name: 'Create project' }));
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('The backend is not reachable.'),
    );
    expect(box.value).toBe('  Cedar Lane Duplex ');
    await userEvent.click(screen.getByRole('button', { name: 'Create project' }));
    await waitFor(() => expect(go).toHaveBeenCalled());

    const sent = writes(requests) as Array<[string, string, Record<string, unknown>]>;
    expect(sent.map(([method, path]) => [method, path])).toEqual([
      ['POST', 'rpc/project_create'],
      ['POST', 'rpc/project_create'],
    ]);
    const [first, second] = sent.map(([, , body]) => body);
    expect(first).toEqual({
      p_tenant_id: COMPANY,
      p_project_id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      p_site_id: expect.stringMatching(/^[0-9a-f-]{36}$/),
      p_name: 'Cedar Lane Duplex',
    });
    expect(first!.p_site_id).not.toBe(first!.p_project_id);
    expect(second).toEqual(first);
    expect(go).toHaveBeenCalledWith({ page: 'project', id: first!.p_project_id });
    expect(notify).toHaveBeenCalledWith(
      'Project “Cedar Lane Duplex” created. Add the site address and put crew on it.',
    );
    expect(box.value).toBe('');

    // A new name is a new project.
    await userEvent.type(box, 'Birch Street');
    await userEvent.click(screen.getByRole('button', { name: 'Create project' }));
    await waitFor(() => expect(go).toHaveBeenCalledTimes(2));
    const third = (writes(requests)[2] as [string, string, Record<string, unknown>])[2];
    expect(third.p_project_id).not.toBe(first!.p_project_id);
  });

  it('keeps a check message when a slower load ends, and keeps the rows when a load fails', async () => {
    let release = () => {};
    gate = new Promise((resolve) => (release = resolve));
    const { client } = await signedInClient(answer);
    render(
      <ProjectsPage client={client} companyId={COMPANY} go={vi.fn()} notify={vi.fn()} fieldOn />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Create project' }));
    expect(screen.getByRole('alert').textContent).toBe('Type a project name.');
    release();
    await screen.findByText('Crewed, form in');
    expect(screen.getByRole('alert').textContent).toBe('Type a project name.');

    failReads = true;
    await userEvent.click(screen.getByRole('tab', { name: 'All' }));
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('The backend is not reachable.'),
    );
    expect(screen.getByText('Crewed, form in')).toBeTruthy();

    failReads = false;
    await userEvent.click(screen.getByRole('tab', { name: 'Active' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});
