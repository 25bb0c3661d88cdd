import { pdfFileName, safeFileName } from './safeName';

// The page's side of the desktop program. Every feature reaches the native
// commands only through these functions; in a plain browser they take the
// browser's own way (downloads, the print dialog) or do nothing.

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface BridgeHost {
  gxDesktop?: { invoke?: unknown };
}

let invoke: Invoke | null = null;
// The kept sign-in's commands, one after the other (see keptCommand).
let keptQueue: Promise<unknown> = Promise.resolve();

/** Looks the desktop program up once, when the page starts. */
export function initBridge(host: BridgeHost): void {
  const desktop = host.gxDesktop;
  const candidate = desktop?.invoke;
  invoke =
    typeof candidate === 'function'
      ? (command, args) => Promise.resolve((candidate as Invoke).call(desktop, command, args))
      : null;
  keptQueue = Promise.resolve();
}

export function hasBridge(): boolean {
  return invoke !== null;
}

export type SaveResult =
  { how: 'saved'; path: string } | { how: 'cancelled' } | { how: 'downloaded' };

export const UNEXPECTED_ANSWER =
  'The office app gave an unexpected answer. The file may not be saved.';
export const NOT_SAVED = 'The file could not be saved.';
export const NOT_KEPT = 'The sign-in could not be kept on this PC.';
export const KEPT_TIME_LIMIT_MS = 15_000;
export const KEPT_TIMED_OUT = 'The PC did not answer in time about the kept sign-in.';

export function checkSaveAnswer(answer: unknown): SaveResult {
  if (answer && typeof answer === 'object') {
    const { saved, path } = answer as { saved?: unknown; path?: unknown };
    if (saved === false) return { how: 'cancelled' };
    if (saved === true && typeof path === 'string' && path !== '') return { how: 'saved', path };
  }
  throw new Error(UNEXPECTED_ANSWER);
}

/** A rejected native command as an error: its own sentence when it gave one. */
export function commandFailure(reason: unknown, fallback: string): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string' && reason.trim() !== '') return new Error(reason);
  return new Error(fallback);
}

async function command(name: string, args: Record<string, unknown> | undefined, fallback: string) {
  if (!invoke) throw new Error(fallback);
  try {
    return await invoke(name, args);
  } catch (reason) {
    throw commandFailure(reason, fallback);
  }
}

const BOM = '\uFEFF';

export function withByteOrderMark(text: string): string {
  return text.startsWith(BOM) ? text : BOM + text;
}

/** Saves CSV text through the save dialog, or as a download in a browser. */
export async function saveCsv(wantedName: string, csv: string): Promise<SaveResult> {
  return saveText(safeFileName(wantedName, 'csv'), withByteOrderMark(csv), 'csv');
}

/**
 * Saves CSV text byte for byte, without the byte-order mark: a file another
 * program imports (a payroll service) must start with its first column's name.
 */
export async function saveImportCsv(wantedName: string, csv: string): Promise<SaveResult> {
  return saveText(safeFileName(wantedName, 'csv'), csv, 'csv');
}

/** Saves JSON text (an export meant to be read back) the same way as CSV. */
export async function saveJson(wantedName: string, json: string): Promise<SaveResult> {
  return saveText(safeFileName(wantedName, 'json'), json, 'json');
}

const DOWNLOAD_TYPE = { csv: 'text/csv;charset=utf-8', json: 'application/json;charset=utf-8' };

async function saveText(name: string, contents: string, kind: 'csv' | 'json'): Promise<SaveResult> {
  if (invoke) {
    const answer = await command(
      'save_text_file',
      { suggestedName: name, contents, kind },
      NOT_SAVED,
    );
    return checkSaveAnswer(answer);
  }
  download(name, new Blob([contents], { type: DOWNLOAD_TYPE[kind] }));
  return { how: 'downloaded' };
}

function download(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** A large file being saved in parts, as its bytes arrive. */
export interface FileSave {
  write(bytes: Uint8Array): Promise<void>;
  /** Keeps the file (true) or throws away what was written (false). */
  finish(keep: boolean): Promise<SaveResult>;
}

/** Parts go to the desktop program in pieces of about this size. */
export const FILE_PART_BYTES = 4 * 1024 * 1024;

export function base64Of(bytes: Uint8Array): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(text);
}

function checkStarted(answer: unknown): { handle: string } | null {
  if (answer && typeof answer === 'object') {
    const { saved, handle } = answer as { saved?: unknown; handle?: unknown };
    if (saved === false) return null;
    if (typeof handle === 'string' && /^[0-9a-f]{32}$/.test(handle)) return { handle };
  }
  throw new Error(UNEXPECTED_ANSWER);
}

/**
 * Opens a ZIP file for saving in parts: the save dialog first in the desktop
 * program (null when it was closed), a download at the end in a browser.
 */
export async function startZipSave(wantedName: string): Promise<FileSave | null> {
  const name = safeFileName(wantedName, 'zip');
  if (!invoke) {
    const parts: Uint8Array<ArrayBuffer>[] = [];
    return {
      write: async (bytes) => {
        parts.push(bytes.slice());
      },
      finish: async (keep) => {
        if (!keep) return { how: 'cancelled' };
        download(name, new Blob(parts, { type: 'application/zip' }));
        return { how: 'downloaded' };
      },
    };
  }
  const started = checkStarted(
    await command('save_file_start', { suggestedName: name, kind: 'zip' }, NOT_SAVED),
  );
  if (!started) return null;
  const { handle } = started;
  let held: Uint8Array[] = [];
  let heldBytes = 0;
  const send = async () => {
    if (heldBytes === 0) return;
    const joined = new Uint8Array(heldBytes);
    let at = 0;
    for (const part of held) {
      joined.set(part, at);
      at += part.length;
    }
    held = [];
    heldBytes = 0;
    await command('save_file_write', { handle, data: base64Of(joined) }, NOT_SAVED);
  };
  return {
    write: async (bytes) => {
      held.push(bytes.slice());
      heldBytes += bytes.length;
      if (heldBytes >= FILE_PART_BYTES) await send();
    },
    finish: async (keep) => {
      if (keep) await send();
      return checkSaveAnswer(await command('save_file_finish', { handle, keep }, NOT_SAVED));
    },
  };
}

/** Runs `work` with the document in light colours, then puts the mode back. */
async function inLightColours<T>(work: () => Promise<T>): Promise<T> {
  const root = document.documentElement;
  const before = root.getAttribute('data-theme');
  root.setAttribute('data-theme', 'light');
  try {
    return await work();
  } finally {
    if (before === null) root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', before);
  }
}

/** Saves the page as a PDF file; only inside the desktop program. */
export async function savePdf(name: string): Promise<SaveResult> {
  if (!invoke) throw new Error(NOT_SAVED);
  const answer = await inLightColours(() =>
    command('save_pdf', { suggestedName: pdfFileName([name]) }, NOT_SAVED),
  );
  return checkSaveAnswer(answer);
}

/** The browser's print dialog always prints light colours. Added once at start. */
export function installPrintListeners(target: Window): void {
  let remembered: string | null | undefined;
  target.addEventListener('beforeprint', () => {
    const root = target.document.documentElement;
    if (remembered === undefined) remembered = root.getAttribute('data-theme');
    root.setAttribute('data-theme', 'light');
  });
  target.addEventListener('afterprint', () => {
    const root = target.document.documentElement;
    if (remembered === undefined) return;
    if (remembered === null) root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', remembered);
    remembered = undefined;
  });
}

export interface PrintChoice {
  label: string;
  action: 'pdf' | 'print';
}

export function printChoices(): PrintChoice[] {
  if (invoke) {
    return [
      { label: 'Save as PDF', action: 'pdf' },
      { label: 'Print', action: 'print' },
    ];
  }
  return [{ label: 'Print / Save as PDF', action: 'print' }];
}

/** What the person reads after a save, e.g. for "The PDF" or "The CSV file". */
export function resultSentence(result: SaveResult, thing: string): string {
  switch (result.how) {
    case 'saved':
      return `${thing} is saved: ${result.path}`;
    case 'downloaded':
      return `${thing} is in your Downloads folder.`;
    case 'cancelled':
      return `${thing} was not saved (the save window was closed).`;
  }
}

export interface KeptSignIn {
  email: string;
  refreshToken: string;
}

const KEPT_EMAIL = /^[^@\s]+@[^@\s]+$/;
const KEPT_TOKEN = /^[A-Za-z0-9._-]{8,1024}$/;

export function checkKeptSignIn(answer: unknown): KeptSignIn | null {
  if (!answer || typeof answer !== 'object') return null;
  const { email, refreshToken } = answer as { email?: unknown; refreshToken?: unknown };
  if (typeof email !== 'string' || typeof refreshToken !== 'string') return null;
  if (!KEPT_EMAIL.test(email) || !KEPT_TOKEN.test(refreshToken)) return null;
  return { email, refreshToken };
}

/**
 * Sends a kept sign-in command once the one before it has settled, within a
 * time limit. The desktop runs commands on worker threads, so a keep and a
 * forget sent together could land in either order, and a keep landing last
 * would outlive a sign-out. The time limit means a credential store that
 * never answers holds up neither the start screen nor the next command.
 */
function keptCommand(name: string, args: Record<string, unknown>): Promise<unknown> {
  const send = invoke;
  const sent = keptQueue.then(() => {
    if (!send) throw new Error(NOT_KEPT);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(KEPT_TIMED_OUT)), KEPT_TIME_LIMIT_MS);
    });
    return Promise.race([send(name, args), late]).finally(() => clearTimeout(timer));
  });
  keptQueue = sent.catch(() => undefined);
  return sent;
}

/** The sign-in kept on this PC, or null (also when loading it failed). */
export async function loadKeptSignIn(): Promise<KeptSignIn | null> {
  if (!invoke) return null;
  try {
    return checkKeptSignIn(await keptCommand('trusted_session_load', {}));
  } catch {
    return null;
  }
}

export async function keepSignIn(email: string, refreshToken: string, fresh: boolean) {
  if (!invoke) return;
  try {
    await keptCommand('trusted_session_save', { email, refreshToken, fresh });
  } catch (reason) {
    throw commandFailure(reason, NOT_KEPT);
  }
}

/** Forgets the kept sign-in; answers whether that worked (callers may ignore it). */
export async function forgetKeptSignIn(): Promise<boolean> {
  if (!invoke) return true;
  try {
    await keptCommand('trusted_session_clear', {});
    return true;
  } catch {
    return false;
  }
}
