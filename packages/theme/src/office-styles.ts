// Office styles, colour modes, density and company colours.
//
// The choice of style and mode belongs to this device only: it lives in local storage and on the
// root element, never in the backend. The head script applies the stored choice before the first
// paint; this module reads and changes it afterwards (the Appearance section of the account menu).

export type OfficeStyle = 'terracotta' | 'editorial' | 'concrete';
export type ColourMode = 'system' | 'light' | 'dark';
export type ResolvedMode = 'light' | 'dark';

export const THEME_KEY = 'gx.theme';
export const STYLE_KEY = 'gx.style';
export const DEFAULT_STYLE: OfficeStyle = 'terracotta';

/** The style switch, in menu order. */
export const STYLE_SWITCH_LABEL = 'Theme';
export const officeStyles: readonly { key: OfficeStyle; label: string }[] = [
  { key: 'terracotta', label: 'Terracotta' },
  { key: 'editorial', label: 'Warm editorial' },
  { key: 'concrete', label: 'Concrete' },
];

/** The mode switch, in menu order. */
export const MODE_SWITCH_LABEL = 'Light or dark mode';
export const colourModes: readonly { key: ColourMode; label: string }[] = [
  { key: 'system', label: 'System' },
  { key: 'light', label: 'Light' },
  { key: 'dark', label: 'Dark' },
];

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** The storage the choices live in, or null when the page may not use it at all. */
export type ChoiceStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function pageStorage(): ChoiceStorage | null {
  try {
    // Reading the property itself throws when storage is disabled for the origin.
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function readKey(storage: ChoiceStorage | null, key: string): string | null {
  if (!storage) return null;
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

// Remembering a choice is a convenience: when storage refuses, the choice still holds for this
// page's lifetime and nothing is reported.
function writeKey(storage: ChoiceStorage | null, key: string, value: string | null): void {
  if (!storage) return;
  try {
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
  } catch {
    // ignored on purpose, see above
  }
}

/** Any text to a style: unknown and retired names (such as `jobsite`) are the default style. */
export function styleFrom(value: string | null | undefined): OfficeStyle {
  return value === 'editorial' || value === 'concrete' ? value : DEFAULT_STYLE;
}

/** Any text to a mode: only `light` and `dark` are chosen modes; everything else follows the system. */
export function modeFrom(value: string | null | undefined): ColourMode {
  return value === 'light' || value === 'dark' ? value : 'system';
}

export function storedStyle(storage: ChoiceStorage | null = pageStorage()): OfficeStyle {
  return styleFrom(readKey(storage, STYLE_KEY));
}

export function storedMode(storage: ChoiceStorage | null = pageStorage()): ColourMode {
  return modeFrom(readKey(storage, THEME_KEY));
}

/** The style shown now, as the root element carries it. */
export function currentStyle(doc: Document = document): OfficeStyle {
  return styleFrom(doc.documentElement.getAttribute('data-style'));
}

/** The mode chosen now, as the root element carries it (`system` when it has no `data-theme`). */
export function currentMode(doc: Document = document): ColourMode {
  return modeFrom(doc.documentElement.getAttribute('data-theme'));
}

export function applyStyle(
  style: OfficeStyle,
  doc: Document = document,
  storage: ChoiceStorage | null = pageStorage(),
): void {
  doc.documentElement.setAttribute('data-style', style);
  writeKey(storage, STYLE_KEY, style === DEFAULT_STYLE ? null : style);
}

export function applyMode(
  mode: ColourMode,
  doc: Document = document,
  storage: ChoiceStorage | null = pageStorage(),
): void {
  if (mode === 'system') doc.documentElement.removeAttribute('data-theme');
  else doc.documentElement.setAttribute('data-theme', mode);
  writeKey(storage, THEME_KEY, mode === 'system' ? null : mode);
}

type MediaSource = Pick<Window, 'matchMedia'> | null | undefined;

function defaultMediaSource(): MediaSource {
  return typeof window === 'undefined' ? null : window;
}

function systemPrefersDark(media: MediaSource): boolean {
  try {
    return media?.matchMedia?.(DARK_QUERY).matches === true;
  } catch {
    return false;
  }
}

/** Light or dark as painted: a chosen mode wins, system mode follows the operating system. */
export function resolveMode(
  mode: ColourMode,
  media: MediaSource = defaultMediaSource(),
): ResolvedMode {
  if (mode !== 'system') return mode;
  return systemPrefersDark(media) ? 'dark' : 'light';
}

/**
 * Calls `listener` with the painted mode whenever the operating system switches between light and
 * dark (the tokens follow by themselves; this is for drawings that read token values, like charts).
 * Answers the function that stops listening.
 */
export function onSystemModeChange(
  listener: (prefersDark: boolean) => void,
  media: MediaSource = defaultMediaSource(),
): () => void {
  let query: MediaQueryList | undefined;
  try {
    query = media?.matchMedia?.(DARK_QUERY);
  } catch {
    query = undefined;
  }
  if (!query) return () => {};
  const handle = (event: MediaQueryListEvent) => listener(event.matches);
  query.addEventListener('change', handle);
  return () => query?.removeEventListener('change', handle);
}

export type DensityStep = 'compact' | 'standard' | 'wide';
export interface Density {
  step: DensityStep;
  rowHeight: number;
  cellPadding: number;
  pageX: number;
  pageY: number;
  gap: number;
}

const densities: Record<DensityStep, Density> = {
  compact: { step: 'compact', rowHeight: 38, cellPadding: 4, pageX: 16, pageY: 12, gap: 12 },
  standard: { step: 'standard', rowHeight: 44, cellPadding: 8, pageX: 24, pageY: 20, gap: 16 },
  wide: { step: 'wide', rowHeight: 44, cellPadding: 8, pageX: 40, pageY: 24, gap: 20 },
};

// The same thresholds as the media queries of tokens.css; keep the two in step.
export const COMPACT_BELOW_WIDTH = 1440;
export const COMPACT_BELOW_HEIGHT = 820;
export const WIDE_FROM_WIDTH = 2200;

/** The density step for a window of `width` × `height` CSS pixels, with its sizes in px. */
export function densityFor(width: number, height: number): Density {
  if (!(width >= COMPACT_BELOW_WIDTH) || !(height >= COMPACT_BELOW_HEIGHT))
    return densities.compact;
  if (width >= WIDE_FROM_WIDTH) return densities.wide;
  return densities.standard;
}

export const companyColours = [
  '#102a43',
  '#5b21b6',
  '#0f5132',
  '#0e7490',
  '#1e3a8a',
  '#701a75',
] as const;

/** The stable colour that marks a company, picked from its id. */
export function companyColour(companyId: string): string {
  let hash = 0;
  for (let i = 0; i < companyId.length; i += 1) {
    hash = (Math.imul(hash, 31) + companyId.charCodeAt(i)) >>> 0;
  }
  return companyColours[hash % companyColours.length] as string;
}

/** Colours and fonts of printed estimates and invoices: the same in every style and mode. */
export const documentPalette = {
  paper: '#ffffff',
  background: '#fbf8f3',
  text: '#241f1a',
  muted: '#6f665c',
  line: '#e9e1d5',
  border: '#ece4d8',
  accent: '#9c4a26',
  onAccent: '#ffffff',
  dark: '#241f1a',
  onDark: '#f4efe7',
  gold: '#e0a273',
  footerText: '#a99e91',
  sansFont: "-apple-system, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif",
  serifFont: "'Fraunces', Georgia, serif",
} as const;

/** The colours a document family can be branded with, in the order they are offered. */
export const documentColours: readonly { name: string; value: string }[] = [
  { name: 'Reference', value: documentPalette.accent },
  { name: 'Petrol', value: '#245D63' },
  { name: 'Ink', value: '#241f1a' },
];
