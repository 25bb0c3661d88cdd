import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  FILE_PART_BYTES,
  KEPT_TIME_LIMIT_MS,
  KEPT_TIMED_OUT,
  NOT_KEPT,
  NOT_SAVED,
  UNEXPECTED_ANSWER,
  checkKeptSignIn,
  checkSaveAnswer,
  forgetKeptSignIn,
  hasBridge,
  initBridge,
  installPrintListeners,
  keepSignIn,
  loadKeptSignIn,
  printChoices,
  resultSentence,
  saveCsv,
  saveJson,
  savePdf,
  base64Of,
  startZipSave,
} from './bridge';

type Command = (name: string, args?: Record<string, unknown>) => unknown;

function desktop(command: Command) {
  const invoke = vi.fn(async (name: string, args?: Record<string, unknown>) => command(name, args));
  initBridge({ gxDesktop: { invoke } });
  return invoke;
}

afterEach(() => {
  initBridge({});
  document.documentElement.removeAttribute('data-theme');
});

describe('finding the desktop program', () => {
  it.each([
    ['no interface', {}, false],
    ['an interface without invoke', { gxDesktop: {} }, false],
    ['invoke that is not a function', { gxDesktop: { invoke: 'yes' } }, false],
    ['an invoke function', { gxDesktop: { invoke: () => Promise.resolve() } }, true],
  ])('%s', (_case, host, present) => {
    initBridge(host);
    expect(hasBridge()).toBe(present);
    expect(printChoices().map((choice) => choice.label)).toEqual(
      present ? ['Save as PDF', 'Print'] : ['Print / Save as PDF'],
    );
  });
});

describe('save answers', () => {
  it.each([
    [{ saved: false }, { how: 'cancelled' }],
    [
      { saved: true, path: 'C:\\Users\\a\\pay.csv' },
      { how: 'saved', path: 'C:\\Users\\a\\pay.csv' },
    ],
  ])('accepts %j', (answer, result) => {
    expect(checkSaveAnswer(answer)).toEqual(result);
  });

  it.each([
    [{ saved: true }],
    [{ saved: true, path: '' }],
    [{ saved: 'false' }],
    [null],
    ['saved'],
  ])('refuses %j', (answer) => {
    expect(() => checkSaveAnswer(answer)).toThrow(UNEXPECTED_ANSWER);
  });

  it.each([
    [{ how: 'saved', path: 'C:\\a.pdf' }, 'The PDF is saved: C:\\a.pdf'],
    [{ how: 'downloaded' }, 'The PDF is in your Downloads folder.'],
    [{ how: 'cancelled' }, 'The PDF was not saved (the save window was closed).'],
  ] as const)('words %j', (result, sentence) => {
    expect(resultSentence(result, 'The PDF')).toBe(sentence);
  });
});

describe('saving CSV', () => {
  it('hands a safe name and one byte-order mark to the save dialog', async () => {
    const invoke = desktop(() => ({ saved: true, path: 'C:\\pay.csv' }));
    expect(await saveCsv('Pay: week 1', 'a,b\r\n')).toEqual({ how: 'saved', path: 'C:\\pay.csv' });
    await saveCsv('x', '\uFEFFa,b\r\n');
    expect(invoke.mock.calls).toEqual([
      [
        'save_text_file',
        { suggestedName: 'Pay- week 1.csv', contents: '\uFEFFa,b\r\n', kind: 'csv' },
      ],
      ['save_text_file', { suggestedName: 'x.csv', contents: '\uFEFFa,b\r\n', kind: 'csv' }],
    ]);
  });

  it.each([
    ['a sentence', 'The disk is full.', 'The disk is full.'],
    ['an error object', new Error('Access denied.'), 'Access denied.'],
    ['nothing', undefined, NOT_SAVED],
    ['blank text', '  ', NOT_SAVED],
  ])('passes on a failure with %s', async (_case, reason, message) => {
    desktop(() => {
      throw reason;
    });
    await expect(saveCsv('pay', 'a')).rejects.toThrow(message);
  });

  it('downloads the file in a browser', async () => {
    vi.useFakeTimers();
    const created = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:csv');
    const revoked = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clicks: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicks.push(this);
    });
    const result = await saveCsv('CON', 'a,b');
    expect(result).toEqual({ how: 'downloaded' });
    expect(resultSentence(result, 'The CSV file')).toBe(
      'The CSV file is in your Downloads folder.',
    );
    const blob = created.mock.calls[0]![0] as Blob;
    expect(blob.type).toBe('text/csv;charset=utf-8');
    expect(await blob.text()).toBe('\uFEFFa,b');
    expect(clicks[0]!.download).toBe('export.csv');
    expect(document.querySelector('a[download]')).toBeNull();
    expect(revoked).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(revoked).toHaveBeenCalledWith('blob:csv');
    vi.useRealTimers();
  });
});

describe('saving JSON', () => {
  it('asks for the JSON kind and sends the text as it is, with no byte-order mark', async () => {
    const invoke = desktop(() => ({ saved: true, path: 'C:\\library.json' }));
    expect(await saveJson('Library: 2026.JSON', '{"templates":[]}')).toEqual({
      how: 'saved',
      path: 'C:\\library.json',
    });
    expect(invoke.mock.calls).toEqual([
      [
        'save_text_file',
        { suggestedName: 'Library- 2026.json', contents: '{"templates":[]}', kind: 'json' },
      ],
    ]);
  });

  it('downloads it as JSON in a browser', async () => {
    const created = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:json');
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    expect(await saveJson('Library', '{}')).toEqual({ how: 'downloaded' });
    const blob = created.mock.calls[0]![0] as Blob;
    expect(blob.type).toBe('application/json;charset=utf-8');
    expect(await blob.text()).toBe('{}');
  });
});

describe('saving a PDF', () => {
  it.each([
    ['succeeds', () => ({ saved: true, path: 'C:\\inv.pdf' })],
    ['fails', () => Promise.reject('Printing failed.')],
  ])('prints light colours and puts dark back when it %s', async (_case, answer) => {
    document.documentElement.setAttribute('data-theme', 'dark');
    const seen: (string | null)[] = [];
    const invoke = desktop((name) => {
      seen.push(document.documentElement.getAttribute('data-theme'));
      return answer();
    });
    await savePdf(' Invoice INV-7 ').catch(() => undefined);
    expect(seen).toEqual(['light']);
    expect(invoke).toHaveBeenCalledWith('save_pdf', { suggestedName: 'Invoice INV-7.pdf' });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('removes the mode again when there was none', async () => {
    desktop(() => ({ saved: false }));
    expect(await savePdf('x')).toEqual({ how: 'cancelled' });
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
  });
});

describe('the print dialog', () => {
  it('prints light colours and restores the mode afterwards', () => {
    const root = document.documentElement;
    installPrintListeners(window);
    root.setAttribute('data-theme', 'dark');
    window.dispatchEvent(new Event('beforeprint'));
    window.dispatchEvent(new Event('beforeprint'));
    expect(root.getAttribute('data-theme')).toBe('light');
    window.dispatchEvent(new Event('afterprint'));
    expect(root.getAttribute('data-theme')).toBe('dark');

    root.removeAttribute('data-theme');
    window.dispatchEvent(new Event('beforeprint'));
    window.dispatchEvent(new Event('afterprint'));
    expect(root.hasAttribute('data-theme')).toBe(false);
  });
});

describe('the kept sign-in', () => {
  it.each([
    [{ email: 'owner@example.test', refreshToken: 'abcDEF12._-' }, true],
    [{ email: 'owner@example.test', refreshToken: 'x'.repeat(1024) }, true],
    [{ email: 'owner@example.test', refreshToken: 'x'.repeat(1025) }, false],
    [{ email: 'owner@example.test', refreshToken: 'abc+defgh' }, false],
    [{ email: 'owner@example.test', refreshToken: 'abcdefg' }, false],
    [{ email: 'owner example.test', refreshToken: 'abcdefgh' }, false],
    [{ email: 'a@b@c', refreshToken: 'abcdefgh' }, false],
    [{ email: 'owner@example.test', refreshToken: 12345678 }, false],
    [null, false],
    ['owner@example.test abcdefgh', false],
  ])('%j counts: %s', (answer, counts) => {
    expect(checkKeptSignIn(answer) !== null).toBe(counts);
  });

  it('loads, keeps and forgets through the desktop program', async () => {
    const invoke = desktop((name) =>
      name === 'trusted_session_load' ? { email: 'a@b.ca', refreshToken: 'token123' } : null,
    );
    expect(await loadKeptSignIn()).toEqual({ email: 'a@b.ca', refreshToken: 'token123' });
    await keepSignIn('a@b.ca', 'token456', true);
    expect(await forgetKeptSignIn()).toBe(true);
    expect(invoke.mock.calls.map(([name, args]) => [name, args])).toEqual([
      ['trusted_session_load', {}],
      ['trusted_session_save', { email: 'a@b.ca', refreshToken: 'token456', fresh: true }],
      ['trusted_session_clear', {}],
    ]);
  });

  it('reports failures the way the sign-in needs them', async () => {
    desktop(() => {
      throw undefined;
    });
    expect(await loadKeptSignIn()).toBeNull();
    await expect(keepSignIn('a@b.ca', 'token456', true)).rejects.toThrow(NOT_KEPT);
    expect(await forgetKeptSignIn()).toBe(false);
    desktop(() => Promise.reject('Windows refused the credential.'));
    await expect(keepSignIn('a@b.ca', 'token456', false)).rejects.toThrow(
      'Windows refused the credential.',
    );
  });

  it('sends each command only once the one before it has answered', async () => {
    const pending: Array<() => void> = [];
    const invoke = desktop(() => new Promise((resolve) => pending.push(() => resolve(null))));
    const keep = keepSignIn('a@b.ca', 'token456', false);
    const forget = forgetKeptSignIn();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(invoke.mock.calls.map(([name]) => name)).toEqual(['trusted_session_save']);
    pending.shift()!();
    await keep;
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
    expect(invoke.mock.calls[1]![0]).toBe('trusted_session_clear');
    pending.shift()!();
    expect(await forget).toBe(true);
  });

  it('gives up on a desktop that does not answer, and goes on with the next command', async () => {
    vi.useFakeTimers();
    try {
      const invoke = desktop((name) =>
        name === 'trusted_session_clear' ? null : new Promise(() => {}),
      );
      const load = loadKeptSignIn();
      const keep = keepSignIn('a@b.ca', 'token456', false).catch((e: unknown) => e);
      const forget = forgetKeptSignIn();
      await vi.advanceTimersByTimeAsync(KEPT_TIME_LIMIT_MS);
      expect(await load).toBeNull();
      await vi.advanceTimersByTimeAsync(KEPT_TIME_LIMIT_MS);
      expect(await keep).toMatchObject({ message: KEPT_TIMED_OUT });
      expect(await forget).toBe(true);
      expect(invoke.mock.calls.map(([name]) => name)).toEqual([
        'trusted_session_load',
        'trusted_session_save',
        'trusted_session_clear',
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('does nothing in a browser', async () => {
    expect(await loadKeptSignIn()).toBeNull();
    await expect(keepSignIn('a@b.ca', 'token456', true)).resolves.toBeUndefined();
    expect(await forgetKeptSignIn()).toBe(true);
  });
});

describe('saving a large file in parts', () => {
  const handle = '0123456789abcdef0123456789abcdef';

  it('asks for the place first, then sends the parts in order, joined into pieces', async () => {
    const written: Uint8Array[] = [];
    const invoke = desktop((name, args) => {
      if (name === 'save_file_start') return { handle, path: 'C:\\Exports\\Alder.zip' };
      if (name === 'save_file_write') {
        written.push(new Uint8Array(Buffer.from(String(args?.data), 'base64')));
        return { written: 0 };
      }
      return { saved: true, path: 'C:\\Exports\\Alder.zip' };
    });
    const save = await startZipSave('Alder: data');
    expect(invoke).toHaveBeenCalledWith('save_file_start', {
      suggestedName: 'Alder- data.zip',
      kind: 'zip',
    });
    const big = new Uint8Array(FILE_PART_BYTES);
    for (let i = 0; i < big.length; i++) big[i] = i % 251;
    await save!.write(Uint8Array.of(0x50, 0x4b));
    await save!.write(big);
    await save!.write(Uint8Array.of(0xff, 0x00));
    expect(written).toHaveLength(1);
    expect(await save!.finish(true)).toEqual({ how: 'saved', path: 'C:\\Exports\\Alder.zip' });
    expect(written).toHaveLength(2);
    const all = new Uint8Array(written.reduce((n, part) => n + part.length, 0));
    let at = 0;
    for (const part of written) {
      all.set(part, at);
      at += part.length;
    }
    const expected = new Uint8Array(big.length + 4);
    expected.set([0x50, 0x4b]);
    expected.set(big, 2);
    expected.set([0xff, 0x00], big.length + 2);
    // Compared as buffers: an element-by-element diff of megabytes is slow.
    expect(Buffer.compare(Buffer.from(all), Buffer.from(expected))).toBe(0);
    expect(invoke).toHaveBeenLastCalledWith('save_file_finish', { handle, keep: true });
  });

  it('sends nothing more when the file is thrown away', async () => {
    const invoke = desktop((name) =>
      name === 'save_file_start' ? { handle, path: 'C:\\x.zip' } : { saved: false, path: null },
    );
    const save = await startZipSave('x');
    await save!.write(Uint8Array.of(1, 2, 3));
    expect(await save!.finish(false)).toEqual({ how: 'cancelled' });
    expect(invoke.mock.calls.map(([name]) => name)).toEqual([
      'save_file_start',
      'save_file_finish',
    ]);
  });

  it.each([
    ['the dialog closed', { saved: false, path: null }, null],
    ['an odd handle', { handle: '../x', path: 'C:\\x.zip' }, UNEXPECTED_ANSWER],
  ])('%s', async (_case, answer, outcome) => {
    desktop(() => answer);
    if (outcome === null) expect(await startZipSave('x')).toBeNull();
    else await expect(startZipSave('x')).rejects.toThrow(outcome);
  });

  it('turns bytes into base64 the way the desktop program reads it', () => {
    expect(base64Of(Uint8Array.of(0, 255, 80, 75))).toBe('AP9QSw==');
    const long = new Uint8Array(100_000).map((_, i) => i % 256);
    expect(atob(base64Of(long)).length).toBe(100_000);
  });
});
