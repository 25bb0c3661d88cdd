import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PAGE_FAILED, PageErrorBoundary } from './PageErrorBoundary';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let breakOnDraw = true;

// A page that throws while it draws once a field is cleared, as a date sum did.
function Fragile() {
  const [date, setDate] = useState('2026-03-01');
  if (date === '' && breakOnDraw) throw new RangeError('Invalid time value');
  return (
    <section>
      <h1>Invoice</h1>
      <button type="button" onClick={() => setDate('')}>
        Clear the date
      </button>
    </section>
  );
}

describe('a page that fails while drawing', () => {
  it('is closed on its own, with the error on the console and the rest of the frame kept', () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(
      <div>
        <nav>Main menu</nav>
        <PageErrorBoundary page="invoice">
          <Fragile />
        </PageErrorBoundary>
      </div>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Clear the date' }));
    expect(screen.getByRole('alert').textContent).toContain(PAGE_FAILED);
    expect(screen.getByText('Main menu')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Invoice' })).toBeNull();
    expect(logged.mock.calls.some((call) => call.some((part) => part instanceof RangeError))).toBe(
      true,
    );
    expect(screen.getByRole('link', { name: 'Go to the dashboard' }).getAttribute('href')).toBe(
      '#/home',
    );

    // Opened again, the page starts afresh.
    breakOnDraw = false;
    fireEvent.click(screen.getByRole('button', { name: 'Open it again' }));
    expect(screen.getByRole('heading', { name: 'Invoice' })).toBeTruthy();
  });
});
