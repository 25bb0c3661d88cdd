import { cleanup, render, screen, waitFor } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initBridge } from '../core/bridge';
import { holdUnsaved } from '../core/shell/guard';
import { useAction } from '../core/useAction';
import { BRANDING_LOADING, PrintButtons, UNSAVED_PRINT_QUESTION } from './PrintButtons';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  initBridge({});
  document.documentElement.removeAttribute('data-print-marked');
});

function Page({
  notify,
  ready = true,
  problem,
  revision = false,
}: {
  notify: (text: string) => void;
  ready?: boolean;
  problem?: string;
  revision?: boolean;
}) {
  const { run, busy, error } = useAction();
  return (
    <main>
      <nav>Menu</nav>
      <PrintButtons
        fileName="Invoice - INV-1001 - Birch: Homes"
        run={run}
        busy={busy}
        notify={notify}
      />
      {error && <p role="alert">{error}</p>}
      <div class="pane">
        <article
          class="print-doc"
          data-print-ready={ready ? 'true' : 'false'}
          data-print-problem={problem}
        >
          Invoice
        </article>
      </div>
      {revision && (
        <section class="history" data-print-only>
          <article class="print-doc">Revision 1</article>
        </section>
      )}
    </main>
  );
}

function desktop(answer: () => Promise<unknown>) {
  const invoke = vi.fn(async (name: string, args?: Record<string, unknown>) => {
    // While the PDF is made, only the way to the document is marked for paper.
    expect(document.documentElement.hasAttribute('data-print-marked')).toBe(true);
    expect(document.querySelector('.pane')?.hasAttribute('data-print-path')).toBe(true);
    expect(document.querySelector('nav')?.hasAttribute('data-print-path')).toBe(false);
    void name;
    void args;
    return answer();
  });
  initBridge({ gxDesktop: { invoke } });
  return invoke;
}

describe('print buttons', () => {
  it('offers one button in a browser and opens the print dialog', async () => {
    const print = vi.fn();
    vi.stubGlobal('print', print);
    render(<Page notify={() => undefined} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Print / Save as PDF',
    ]);
    await userEvent.click(screen.getByRole('button', { name: 'Print / Save as PDF' }));
    await waitFor(() => expect(print).toHaveBeenCalledOnce());
  });

  it('saves a PDF under a safe name in the desktop program and reports where', async () => {
    const invoke = desktop(async () => ({ saved: true, path: 'C:\\Docs\\Invoice.pdf' }));
    const notify = vi.fn();
    render(<Page notify={notify} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Save as PDF',
      'Print',
    ]);
    await userEvent.click(screen.getByRole('button', { name: 'Save as PDF' }));
    await waitFor(() =>
      expect(notify).toHaveBeenCalledWith('The PDF is saved: C:\\Docs\\Invoice.pdf'),
    );
    expect(invoke).toHaveBeenCalledWith('save_pdf', {
      suggestedName: 'Invoice - INV-1001 - Birch- Homes.pdf',
    });
    expect(document.documentElement.hasAttribute('data-print-marked')).toBe(false);
  });

  it('shows a failed save in the error line and unmarks the page', async () => {
    desktop(async () => Promise.reject('The disk is full.'));
    render(<Page notify={() => undefined} />);
    await userEvent.click(screen.getByRole('button', { name: 'Save as PDF' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The disk is full.');
    expect(document.documentElement.hasAttribute('data-print-marked')).toBe(false);
  });

  it('asks before printing over unsaved changes, and stops when declined', async () => {
    const invoke = desktop(async () => ({ saved: false }));
    const confirm = vi.fn(() => false);
    vi.stubGlobal('confirm', confirm);
    const release = holdUnsaved();
    try {
      render(<Page notify={() => undefined} />);
      await userEvent.click(screen.getByRole('button', { name: 'Save as PDF' }));
      expect(confirm).toHaveBeenCalledWith(UNSAVED_PRINT_QUESTION);
      expect(invoke).not.toHaveBeenCalled();
    } finally {
      release();
    }
  });

  it('refuses a sent copy that would print a bracket, with the document’s reason', async () => {
    const invoke = desktop(async () => ({ saved: false }));
    render(<Page notify={() => undefined} problem="Printing stopped: it still shows “[days]”." />);
    await userEvent.click(screen.getByRole('button', { name: 'Save as PDF' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Printing stopped: it still shows “[days]”.',
    );
    expect(invoke).not.toHaveBeenCalled();
  });

  it('puts only a chosen older copy on paper, not the current document beside it', async () => {
    const invoke = vi.fn(async () => {
      expect(document.querySelector('.history')?.hasAttribute('data-print-path')).toBe(true);
      expect(document.querySelector('.pane')?.hasAttribute('data-print-path')).toBe(false);
      return { saved: false };
    });
    initBridge({ gxDesktop: { invoke } });
    render(<Page notify={() => undefined} revision />);
    await userEvent.click(screen.getByRole('button', { name: 'Save as PDF' }));
    await waitFor(() => expect(invoke).toHaveBeenCalledOnce());
  });

  it('refuses while a report is not ready', async () => {
    const invoke = desktop(async () => ({ saved: false }));
    render(<Page notify={() => undefined} ready={false} />);
    await userEvent.click(screen.getByRole('button', { name: 'Save as PDF' }));
    expect((await screen.findByRole('alert')).textContent).toBe(BRANDING_LOADING);
    expect(invoke).not.toHaveBeenCalled();
  });
});
