import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasUnsavedMark, LEAVE_QUESTION, mayLeave, useUnsavedGuard } from './guard';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function Form({ name }: { name: string }) {
  const [dirty, setDirty] = useState(false);
  useUnsavedGuard(dirty);
  return (
    <div>
      <button type="button" onClick={() => setDirty(true)}>
        Edit {name}
      </button>
      <button type="button" onClick={() => setDirty(false)}>
        Save {name}
      </button>
    </div>
  );
}

function Page({ showB = true }: { showB?: boolean }) {
  return (
    <div>
      <Form name="A" />
      {showB && <Form name="B" />}
      <a href="#/projects">Projects</a>
    </div>
  );
}

// The browser's own question; the test page has none, so each test answers it.
function stubConfirm() {
  const confirm = vi.fn<(question?: string) => boolean>();
  vi.stubGlobal('confirm', confirm);
  return confirm;
}

function press(name: string) {
  fireEvent.click(screen.getByRole('button', { name }));
}

function beforeUnloadAsks(): boolean {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('the unsaved-changes guard', () => {
  it('keeps the mark until the last of two holders lets go', () => {
    render(<Page />);
    expect(hasUnsavedMark()).toBe(false);
    press('Edit A');
    press('Edit B');
    expect(document.documentElement.dataset.unsaved).toBe('true');
    press('Save A');
    expect(hasUnsavedMark()).toBe(true);
    expect(beforeUnloadAsks()).toBe(true);
    press('Save B');
    expect(hasUnsavedMark()).toBe(false);
    expect(beforeUnloadAsks()).toBe(false);
  });

  it('lets go when a holding page goes away', () => {
    const { rerender } = render(<Page />);
    press('Edit B');
    rerender(<Page showB={false} />);
    expect(hasUnsavedMark()).toBe(false);
  });

  it('asks before a link is followed, and a declined click goes no further', () => {
    const confirm = stubConfirm().mockReturnValue(false);
    const pageHandler = vi.fn();
    render(<Page />);
    const link = screen.getByRole('link', { name: 'Projects' });
    link.addEventListener('click', pageHandler);

    fireEvent.click(link);
    expect(confirm).not.toHaveBeenCalled();
    expect(pageHandler).toHaveBeenCalledTimes(1);

    press('Edit A');
    const declined = fireEvent.click(link);
    expect(confirm).toHaveBeenCalledWith(LEAVE_QUESTION);
    expect(declined).toBe(false); // the default (following the link) was cancelled
    expect(pageHandler).toHaveBeenCalledTimes(1);

    confirm.mockReturnValue(true);
    expect(fireEvent.click(link)).toBe(true);
    expect(pageHandler).toHaveBeenCalledTimes(2);
  });

  it('asks nothing about clicks that are not on a link', () => {
    const confirm = stubConfirm().mockReturnValue(false);
    render(<Page />);
    press('Edit A');
    press('Save A');
    expect(confirm).not.toHaveBeenCalled();
  });

  it('lets navigation ask only while the mark is set', () => {
    const confirm = stubConfirm().mockReturnValue(false);
    render(<Page />);
    expect(mayLeave()).toBe(true);
    press('Edit A');
    expect(mayLeave()).toBe(false);
    confirm.mockReturnValue(true);
    expect(mayLeave('Switch company without saving your changes?')).toBe(true);
    expect(confirm).toHaveBeenLastCalledWith('Switch company without saving your changes?');
  });
});
