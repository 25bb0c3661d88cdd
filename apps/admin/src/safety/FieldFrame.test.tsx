import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FieldData } from './fieldData';
import { FieldFrame, MODULE_OFF } from './FieldFrame';
import { COMPANY, fieldBackend, held } from './testing/fieldBackend';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const form = (task: string) => ({
  id: 'f1000000-0000-4000-8000-000000000001',
  received_at: '2026-12-15T10:00:00Z',
  payload: { task },
});

function Section({ data }: { data: FieldData }) {
  return <p>Forms: {data.records.map((r) => (r.payload as { task: string }).task).join(',')}</p>;
}

async function flush() {
  await vi.advanceTimersByTimeAsync(0);
}

describe('the refresh', () => {
  it('loads at once and every 10 s while ticked; unticking stops it, ticking starts it again', async () => {
    const backend = await fieldBackend(() => ({ body: [] }));
    vi.useFakeTimers();
    render(
      <FieldFrame client={backend.client} company={COMPANY}>
        {() => <p>section</p>}
      </FieldFrame>,
    );
    await flush();
    expect(backend.loads()).toBe(1);
    expect(backend.requests.every((r) => r.path.includes(`tenant_id=eq.${COMPANY}`))).toBe(true);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(backend.loads()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.loads()).toBe(2);

    const box = screen.getByRole('checkbox', { name: 'refresh every 10 s' });
    expect(box).toHaveProperty('checked', true);
    fireEvent.click(box);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backend.loads()).toBe(2);

    fireEvent.click(box);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(backend.loads()).toBe(3);

    fireEvent.click(screen.getByRole('button', { name: 'Refresh now' }));
    await flush();
    expect(backend.loads()).toBe(4);
  });

  it('stops when the page is left', async () => {
    const backend = await fieldBackend(() => ({ body: [] }));
    vi.useFakeTimers();
    const view = render(
      <FieldFrame client={backend.client} company={COMPANY}>
        {() => <p>section</p>}
      </FieldFrame>,
    );
    await flush();
    view.unmount();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backend.loads()).toBe(1);
  });

  it('shows what the last load to finish answered, even when it started first', async () => {
    const first = held();
    let started = 0;
    const backend = await fieldBackend(async (table) => {
      if (table !== 'field_records') return { body: [] };
      started += 1;
      if (started === 1) {
        await first.promise;
        return { body: [form('first')] };
      }
      return { body: [form('second')] };
    });
    render(
      <FieldFrame client={backend.client} company={COMPANY}>
        {(data) => <Section data={data} />}
      </FieldFrame>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Refresh now' }));
    expect(await screen.findByText('Forms: second')).toBeTruthy();
    first.release();
    expect(await screen.findByText('Forms: first')).toBeTruthy();
  });

  it('keeps the last data on a failed load, and a later load clears the error', async () => {
    let fail = false;
    const backend = await fieldBackend((table) =>
      fail
        ? { status: 503, body: { message: 'The backend is not reachable.' } }
        : { body: table === 'field_records' ? [form('Roofing')] : [] },
    );
    render(
      <FieldFrame client={backend.client} company={COMPANY}>
        {(data) => <Section data={data} />}
      </FieldFrame>,
    );
    expect(await screen.findByText('Forms: Roofing')).toBeTruthy();
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh now' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The backend is not reachable.');
    expect(screen.getByText('Forms: Roofing')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh now' }));
    await vi.waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('the module warning', () => {
  it.each([
    [[{ module: 'field_safety', enabled: false }], true],
    [[{ module: 'field_safety', enabled: true }], false],
    [[{ module: 'billing', enabled: false }], false],
  ])('module rows %j show the warning: %s', async (modules, warned) => {
    const backend = await fieldBackend((table) => ({
      body: table === 'tenant_modules' ? modules : [],
    }));
    render(
      <FieldFrame client={backend.client} company={COMPANY}>
        {() => <p>section</p>}
      </FieldFrame>,
    );
    await screen.findByText('section');
    expect(screen.queryByText(MODULE_OFF) !== null).toBe(warned);
  });
});
