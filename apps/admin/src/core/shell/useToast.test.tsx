import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../apiError';
import { ToastLine } from './ToastLine';
import type { Notify } from './useToast';
import { TOAST_MS, useToast } from './useToast';

let notify: Notify;

function Harness() {
  const [error, setError] = useState('');
  const control = useToast(setError);
  notify = control.notify;
  return (
    <div>
      {error && <p role="alert">{error}</p>}
      <ToastLine control={control} />
    </div>
  );
}

function message(): string | null {
  return screen.queryByRole('status')?.querySelector('.shell-toast-text')?.textContent ?? null;
}

beforeEach(() => {
  vi.useFakeTimers();
  render(<Harness />);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function flush() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

describe('the message line', () => {
  it('goes away after ten seconds', () => {
    act(() => notify('Project saved.'));
    act(() => {
      vi.advanceTimersByTime(TOAST_MS - 1);
    });
    expect(message()).toBe('Project saved.');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(message()).toBe(null);
  });

  it('is replaced by a newer message, whose time the older timer does not cut short', () => {
    act(() => notify('First.'));
    act(() => {
      vi.advanceTimersByTime(6_000);
    });
    act(() => notify('Second.'));
    expect(screen.getAllByRole('status')).toHaveLength(1);
    expect(message()).toBe('Second.');
    act(() => {
      vi.advanceTimersByTime(4_000);
    }); // the first one's timer ends here
    expect(message()).toBe('Second.');
    act(() => {
      vi.advanceTimersByTime(6_000);
    });
    expect(message()).toBe(null);
  });

  it('keeps two messages of the same millisecond apart', () => {
    vi.setSystemTime(1_000_000);
    act(() => notify('One.'));
    act(() => {
      vi.advanceTimersByTime(5_000);
    });
    vi.setSystemTime(1_000_000);
    act(() => notify('Two.'));
    act(() => {
      vi.advanceTimersByTime(5_000);
    });
    expect(message()).toBe('Two.');
  });

  it('closes with its close button', () => {
    act(() => notify('Saved.'));
    fireEvent.click(screen.getByRole('button', { name: 'Close message' }));
    expect(message()).toBe(null);
  });

  it('runs Undo once and says "Undone." when it worked', async () => {
    const undo = vi.fn().mockResolvedValue(undefined);
    act(() => notify('Hours saved.', undo));
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(message()).toBe(null);
    await flush();
    expect(undo).toHaveBeenCalledTimes(1);
    expect(message()).toBe('Undone.');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows a failed Undo on the error line, with the toast already gone', async () => {
    const undo = vi.fn().mockRejectedValue(new ApiError('hours are locked', '42501', 403));
    act(() => notify('Hours saved.', undo));
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await flush();
    expect(message()).toBe(null);
    expect(screen.getByRole('alert').textContent).toBe(
      'Undo failed: Not allowed: hours are locked',
    );
  });

  it('offers one action, which removes the message and runs', () => {
    const run = vi.fn();
    act(() => notify('Invite sent.', undefined, { label: 'Copy link', run }));
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Copy link' }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(message()).toBe(null);
  });
});
