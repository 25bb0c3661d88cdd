import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../api';
import { ApiError } from '../apiError';
import type { Route } from '../shell/routes';
import { QuickSearch } from './QuickSearch';

const COMPANY = 'a1000000-0000-4000-8000-000000000000';

type Rows = Record<string, unknown[]>;
interface Read {
  table: string;
  query: string;
}

let reads: Read[];
let answer: (read: Read) => Promise<unknown[]>;
let go: ReturnType<typeof vi.fn<(route: Route) => void>>;
let setOpen: (open: boolean) => void;

function tables(rows: Rows) {
  return async (read: Read) => rows[read.table] ?? [];
}

const client = {
  select: (table: string, query: string) => {
    const read = { table, query };
    reads.push(read);
    return answer(read);
  },
} as unknown as BackendClient;

function Harness({ crmOn, billingOn }: { crmOn?: boolean; billingOn?: boolean }) {
  const [open, setOpenState] = useState(true);
  setOpen = setOpenState;
  return (
    <QuickSearch
      client={client}
      companyId={COMPANY}
      open={open}
      close={() => setOpenState(false)}
      go={go}
      {...(crmOn === undefined ? {} : { crmOn })}
      {...(billingOn === undefined ? {} : { billingOn })}
    />
  );
}

const box = () => screen.getByRole('textbox', { name: 'Search' }) as HTMLInputElement;

function type(text: string) {
  act(() => {
    fireEvent.input(box(), { target: { value: text } });
  });
}

async function wait(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function key(name: string) {
  act(() => {
    fireEvent.keyDown(box(), { key: name });
  });
}

function shown(): string[] {
  return screen.queryAllByRole('button').map((button) => {
    const mark = button.classList.contains('is-selected') ? '> ' : '';
    return `${mark}${button.textContent}`;
  });
}

const ROWS: Rows = {
  projects: [
    { id: 'p1', name: 'Harbourview Duplex', status: 'active' },
    { id: 'p2', name: 'Harbour Garage', status: 'closed' },
  ],
  profiles: [{ member_id: 'm1', display_name: 'Harriet Oak' }],
  leads: [{ id: 'l1', name: 'Harbour St addition', status: 'quoted' }],
  customers: [{ id: 'c1', name: 'Harbour Holdings' }],
  invoices: [
    { id: 'i2', number_text: 'INV-0102', status: 'void' },
    { id: 'i1', number_text: 'INV-0101', status: 'sent' },
  ],
};

beforeEach(() => {
  vi.useFakeTimers();
  reads = [];
  answer = tables(ROWS);
  go = vi.fn<(route: Route) => void>();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('quick search', () => {
  it('waits for 2 characters and 250 ms of quiet, then sends one search for the last text', async () => {
    render(<Harness crmOn billingOn />);
    type('h');
    await wait(1000);
    expect(reads).toEqual([]);
    expect(shown()).toEqual([]);
    expect(screen.queryByText('No match.')).toBeNull();

    type('ha');
    await wait(200);
    type('har');
    await wait(249);
    expect(reads).toEqual([]);
    await wait(1);
    const pattern = encodeURIComponent('*har*');
    expect(reads).toEqual([
      {
        table: 'projects',
        query: `select=id,name,status&tenant_id=eq.${COMPANY}&name=ilike.${pattern}&order=status.asc,name.asc&limit=6`,
      },
      {
        table: 'project_sites',
        query: `select=site_address,projects(id,name,status)&tenant_id=eq.${COMPANY}&site_address=ilike.${pattern}&order=site_address.asc&limit=6`,
      },
      {
        table: 'profiles',
        query: `select=member_id,display_name&tenant_id=eq.${COMPANY}&display_name=ilike.${pattern}&order=display_name.asc&limit=6`,
      },
      {
        table: 'leads',
        query: `select=id,name,status&tenant_id=eq.${COMPANY}&name=ilike.${pattern}&order=name.asc&limit=6`,
      },
      {
        table: 'customers',
        query: `select=id,name&tenant_id=eq.${COMPANY}&name=ilike.${pattern}&order=name.asc&limit=6`,
      },
      {
        table: 'customers',
        query: `select=id,name,billing_address&tenant_id=eq.${COMPANY}&billing_address=ilike.${pattern}&order=name.asc&limit=6`,
      },
      {
        table: 'invoices',
        query: `select=id,number_text,status&tenant_id=eq.${COMPANY}&number_text=ilike.${pattern}&order=number.desc&limit=6`,
      },
    ]);
    expect(shown()).toEqual([
      '> Harbourview DuplexProject',
      'Harbour GarageProject (closed)',
      'Harriet OakPerson · opens the crew list',
      'Harbour St additionLead (quoted)',
      'Harbour HoldingsCustomer',
      'INV-0102Invoice (void)',
      'INV-0101Invoice',
    ]);
  });

  it('finds projects by their site’s address and customers by their billing address, once each', async () => {
    answer = async (read) => {
      if (read.table === 'project_sites') {
        return [
          { site_address: '1450 Kingsway\nVancouver BC', projects: ROWS.projects![0] },
          {
            site_address: '2210 Kingsway',
            projects: { id: 'p3', name: 'Kingsway Infill', status: 'active' },
          },
        ];
      }
      if (read.table === 'customers' && read.query.includes('billing_address=ilike')) {
        return [{ id: 'c2', name: 'Fraserview Properties', billing_address: '88 Kingsway Ave' }];
      }
      return read.table === 'projects' ? [ROWS.projects![0]] : [];
    };
    render(<Harness billingOn />);
    type('kingsway');
    await wait(250);
    expect(shown()).toEqual([
      '> Harbourview DuplexProject',
      'Kingsway InfillProject · 2210 Kingsway',
      'Fraserview PropertiesCustomer · 88 Kingsway Ave',
    ]);
  });

  it('turns pattern characters into spaces before searching', async () => {
    render(<Harness />);
    type(' 50%_off*, ');
    await wait(250);
    expect(reads[0]!.query).toContain(`&name=ilike.${encodeURIComponent('*50 off*')}&`);
    type('%_*,');
    await wait(250);
    expect(reads).toHaveLength(3); // projects by name and address, and people, once
  });

  it.each<[string, { crmOn?: boolean; billingOn?: boolean }, string[], string]>([
    [
      'no modules',
      {},
      ['projects', 'project_sites', 'profiles'],
      'Search projects and people… (Esc to close)',
    ],
    [
      'only Billing',
      { billingOn: true },
      ['projects', 'project_sites', 'profiles', 'customers', 'customers', 'invoices'],
      'Search projects and people… (Esc to close)',
    ],
    [
      'only Leads',
      { crmOn: true },
      ['projects', 'project_sites', 'profiles', 'leads', 'customers', 'customers'],
      'Search projects, people, leads and customers… (Esc to close)',
    ],
  ])('searches by module: %s', async (_, modules, searched, placeholder) => {
    render(<Harness {...modules} />);
    expect(box().placeholder).toBe(placeholder);
    type('oak');
    await wait(250);
    expect(reads.map((read) => read.table)).toEqual(searched);
  });

  it('moves the selection within the list and opens the chosen result', async () => {
    render(<Harness />);
    type('har');
    await wait(250);
    key('ArrowUp');
    expect(shown()[0]).toBe('> Harbourview DuplexProject');
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    expect(shown()[2]).toBe('> Harriet OakPerson · opens the crew list');
    key('ArrowUp');
    key('Enter');
    expect(go).toHaveBeenCalledWith({ page: 'project', id: 'p2' });
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => setOpen(true));
    expect(box().value).toBe('');
  });

  it('selects on mouse over and opens a person on the crew list when clicked', async () => {
    render(<Harness />);
    type('har');
    await wait(250);
    const person = screen.getByRole('button', { name: /Harriet Oak/ });
    act(() => {
      fireEvent.mouseMove(person);
    });
    expect(shown()[2]).toMatch(/^> Harriet/);
    act(() => {
      fireEvent.click(person);
    });
    expect(go).toHaveBeenCalledWith({ page: 'crew' });
  });

  it('drops the answer of a search that was overtaken', async () => {
    const late: ((rows: unknown[]) => void)[] = [];
    answer = (read) =>
      read.query.includes('ilike.%2Aha%2A')
        ? new Promise((resolve) => late.push(resolve))
        : tables({ projects: [{ id: 'p3', name: 'Hart House', status: 'active' }] })(read);
    render(<Harness />);
    type('ha');
    await wait(250);
    type('hart');
    await wait(250);
    expect(shown()).toEqual(['> Hart HouseProject']);
    for (const resolve of late)
      resolve([{ id: 'p1', name: 'Harbourview Duplex', status: 'active' }]);
    await wait(0);
    expect(shown()).toEqual(['> Hart HouseProject']);
  });

  it('shows a failed read and keeps the results it had', async () => {
    render(<Harness />);
    type('har');
    await wait(250);
    answer = async () => {
      throw new ApiError('permission denied for table projects', '42501', 403);
    };
    type('harb');
    await wait(250);
    expect(screen.getByRole('alert').textContent).toBe(
      'Not allowed: permission denied for table projects',
    );
    expect(shown()).toHaveLength(3);
  });

  it('says "No match." only for a searched term with nothing found', async () => {
    answer = tables({});
    render(<Harness />);
    type('zz');
    await wait(250);
    expect(screen.getByText('No match.')).toBeTruthy();
    type('z');
    expect(screen.queryByText('No match.')).toBeNull();
  });

  it('finds nothing of a kind whose table the backend does not have yet', async () => {
    answer = async (read) => {
      if (read.table === 'leads' || read.table === 'invoices') {
        throw new ApiError("Could not find the table 'public.leads'", 'PGRST205', 404);
      }
      return ROWS[read.table] ?? [];
    };
    render(<Harness crmOn billingOn />);
    type('har');
    await wait(250);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(shown()).toHaveLength(4);
  });

  it('closes on Escape or a press outside the box, keeps the text and searches it again', async () => {
    render(<Harness />);
    type('har');
    await wait(250);
    act(() => {
      fireEvent.mouseDown(box());
    });
    expect(screen.getByRole('dialog', { name: 'Search' })).toBeTruthy();
    key('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => setOpen(true));
    expect(box().value).toBe('har');
    await wait(250);
    expect(reads).toHaveLength(6);
    expect(document.activeElement).toBe(box());

    act(() => {
      fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
