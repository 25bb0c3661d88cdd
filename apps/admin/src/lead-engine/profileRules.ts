// The lead profile's form: how a stored profile becomes the form, and the
// changes the form makes, with the first problem as the user reads it.
// The database checks the same limits again.

export type Preset = 'framing' | 'concrete' | 'roofing' | 'general' | 'custom';

export const PRESETS: readonly { value: Preset; label: string }[] = [
  { value: 'framing', label: 'Framing' },
  { value: 'concrete', label: 'Concrete' },
  { value: 'roofing', label: 'Roofing' },
  { value: 'general', label: 'General contractor' },
  { value: 'custom', label: 'Custom (my own words)' },
];

export const PROFILE_COLUMNS =
  'preset,cities,min_value_cents,include_keywords,exclude_keywords,hot_at,warm_at,sender_name,reply_to,signature,mailing_address';

export interface PermitCity {
  id: string;
  city: string;
  applications: boolean;
  enabled: boolean;
}

export interface StoredProfile {
  preset: Preset;
  cities: string[];
  min_value_cents: Record<string, number>;
  include_keywords: Record<string, number>;
  exclude_keywords: string[];
  hot_at: number;
  warm_at: number;
  sender_name: string | null;
  reply_to: string | null;
  signature: string | null;
  mailing_address: string | null;
}

export interface ProfileForm {
  preset: Preset;
  cities: string[];
  /** Per chosen city, dollars as typed. */
  minimums: Record<string, string>;
  includeText: string;
  excludeText: string;
  hot: string;
  warm: string;
  senderName: string;
  replyTo: string;
  signature: string;
  mailingAddress: string;
}

function isPreset(value: unknown): value is Preset {
  return PRESETS.some((p) => p.value === value);
}

function numberMap(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (value && typeof value === 'object' && !Array.isArray(value))
    for (const [key, v] of Object.entries(value)) if (typeof v === 'number') out[key] = v;
  return out;
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** A stored `lead_profiles` row, checked; null when there is none. */
export function readProfile(value: unknown): StoredProfile | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  return {
    preset: isPreset(row.preset) ? row.preset : 'framing',
    cities: strings(row.cities),
    min_value_cents: numberMap(row.min_value_cents),
    include_keywords: numberMap(row.include_keywords),
    exclude_keywords: strings(row.exclude_keywords),
    hot_at: typeof row.hot_at === 'number' ? row.hot_at : 7,
    warm_at: typeof row.warm_at === 'number' ? row.warm_at : 4,
    sender_name: textOrNull(row.sender_name),
    reply_to: textOrNull(row.reply_to),
    signature: textOrNull(row.signature),
    mailing_address: textOrNull(row.mailing_address),
  };
}

export function readCities(value: unknown): PermitCity[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((r): r is Record<string, unknown> => Boolean(r) && typeof r === 'object')
    .filter((r) => typeof r.id === 'string')
    .map((r) => ({
      id: r.id as string,
      city: typeof r.city === 'string' ? r.city : (r.id as string),
      applications: r.applications === true,
      enabled: r.enabled !== false,
    }));
}

function dollarsText(cents: number | undefined): string {
  if (!cents) return '';
  return cents % 100 === 0 ? String(cents / 100) : (cents / 100).toFixed(2);
}

/** "word: points" lines, sorted by word. */
export function includeText(words: Record<string, number>): string {
  return Object.keys(words)
    .sort()
    .map((word) => `${word}: ${words[word]}`)
    .join('\n');
}

/** The form of a stored profile, or of a company that has none yet. */
export function formOf(stored: StoredProfile | null, cities: readonly PermitCity[]): ProfileForm {
  if (!stored)
    return {
      preset: 'framing',
      cities: cities.filter((c) => c.enabled).map((c) => c.id),
      minimums: {},
      includeText: '',
      excludeText: '',
      hot: '7',
      warm: '4',
      senderName: '',
      replyTo: '',
      signature: '',
      mailingAddress: '',
    };
  const minimums: Record<string, string> = {};
  for (const id of stored.cities) minimums[id] = dollarsText(stored.min_value_cents[id]);
  return {
    preset: stored.preset,
    cities: [...stored.cities],
    minimums,
    includeText: includeText(stored.include_keywords),
    excludeText: stored.exclude_keywords.join('\n'),
    hot: String(stored.hot_at),
    warm: String(stored.warm_at),
    senderName: stored.sender_name ?? '',
    replyTo: stored.reply_to ?? '',
    signature: stored.signature ?? '',
    mailingAddress: stored.mailing_address ?? '',
  };
}

const KEYWORD = /^[a-z0-9]([a-z0-9 '/-]*[a-z0-9])?$/;

/** Whether a word is a keyword: 2 to 40 letters, digits, spaces or - / ' inside. */
export function isKeyword(word: string): boolean {
  return word.length >= 2 && word.length <= 40 && KEYWORD.test(word);
}

function cleanWord(text: string): string {
  return text.trim().toLowerCase().replace(/\s+/g, ' ');
}

type Parsed<T> = { value: T; problem: '' } | { value: null; problem: string };

const WORD_PROBLEM = "2–40 letters, digits, spaces or - / ' only.";

/** The words that add points, one "word: points" (or "word", 1 point) a line. */
export function parseIncludeWords(text: string): Parsed<Record<string, number>> {
  const words: Record<string, number> = {};
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line) continue;
    const match = /^(.*?)(?::\s*(\d{1,2}))?$/.exec(line);
    const word = cleanWord(match?.[1] ?? line);
    const pointsText = match?.[2];
    if (!isKeyword(word))
      return { value: null, problem: `Words that add points: “${line}”: ${WORD_PROBLEM}` };
    const points = pointsText === undefined ? 1 : Number(pointsText);
    if (points < 1 || points > 10)
      return { value: null, problem: `Words that add points: “${line}”: points 1 to 10.` };
    delete words[word];
    words[word] = points;
  }
  if (Object.keys(words).length > 60)
    return { value: null, problem: 'Words that add points: At most 60 words.' };
  return { value: words, problem: '' };
}

/** The words that hide a permit, split at line breaks and commas. */
export function parseExcludeWords(text: string): Parsed<string[]> {
  const words: string[] = [];
  for (const part of text.split(/[\n,]/)) {
    const word = cleanWord(part);
    if (!word || words.includes(word)) continue;
    if (!isKeyword(word))
      return { value: null, problem: `Words that hide a permit: “${word}”: ${WORD_PROBLEM}` };
    words.push(word);
  }
  if (words.length > 60)
    return { value: null, problem: 'Words that hide a permit: At most 60 words.' };
  return { value: words, problem: '' };
}

const WHOLE = /^\d+$/;

/** The changes the form makes to the stored profile, or the first problem. */
export function profileChanges(
  form: ProfileForm,
  stored: StoredProfile | null,
): { changes: Record<string, unknown>; problem: '' } | { changes: null; problem: string } {
  if (form.cities.length === 0) return { changes: null, problem: 'Choose at least one city.' };
  const minimums: Record<string, number> = {};
  for (const id of form.cities) {
    const text = (form.minimums[id] ?? '').replace(/[$,\s]/g, '');
    const dollars = text === '' ? 0 : Number(text);
    if (
      !/^\d+(\.\d+)?$/.test(text || '0') ||
      !Number.isFinite(dollars) ||
      dollars < 0 ||
      dollars > 1_000_000_000
    )
      return { changes: null, problem: 'Minimum values: dollars, like 100000 (empty = show all).' };
    minimums[id] = Math.round(dollars * 100);
  }
  const replyTo = form.replyTo.trim().toLowerCase();
  if (replyTo && !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(replyTo))
    return { changes: null, problem: 'Reply-to: a full email address.' };
  const mailing = form.mailingAddress.trim();
  if (mailing && (mailing.length < 10 || mailing.length > 300))
    return {
      changes: null,
      problem: 'Mailing address: street, city, province and postal code (10–300 characters).',
    };
  const changes: Record<string, unknown> = {
    cities: form.cities,
    min_value_cents: minimums,
    sender_name: form.senderName.trim() || null,
    reply_to: replyTo || null,
    signature: form.signature.trim() || null,
    mailing_address: mailing || null,
  };
  if (!stored) {
    changes.preset = form.preset === 'custom' ? 'framing' : form.preset;
    return { changes, problem: '' };
  }
  if (form.preset !== stored.preset && form.preset !== 'custom') {
    changes.preset = form.preset;
    return { changes, problem: '' };
  }
  const include = parseIncludeWords(form.includeText);
  if (include.problem) return { changes: null, problem: include.problem };
  const exclude = parseExcludeWords(form.excludeText);
  if (exclude.problem) return { changes: null, problem: exclude.problem };
  const hot = form.hot.trim();
  const warm = form.warm.trim();
  if (!WHOLE.test(hot) || !WHOLE.test(warm) || !(1 <= +warm && +warm < +hot && +hot <= 50))
    return { changes: null, problem: 'Hot and warm: whole numbers, 1 ≤ warm < hot ≤ 50.' };
  changes.hot_at = Number(hot);
  changes.warm_at = Number(warm);
  const storedForm = formOf(stored, []);
  if (form.includeText !== storedForm.includeText || form.excludeText !== storedForm.excludeText) {
    changes.include_keywords = include.value;
    changes.exclude_keywords = exclude.value;
  } else {
    changes.preset = form.preset;
  }
  return { changes, problem: '' };
}

/** The preview line of an answer. */
export function previewText(answer: {
  days: number;
  hot: number;
  warm: number;
  cold: number;
  hidden: number;
}): string {
  return `With these settings, the last ${answer.days} days give ${answer.hot} hot, ${answer.warm} warm and ${answer.cold} cold permits (${answer.hidden} hidden).`;
}

export const TEMPLATE_FIELDS = [
  'builder',
  'contact',
  'address',
  'permit_number',
  'my_name',
  'my_company',
];

/** The first field in braces a template may not use, or empty. */
export function unknownTemplateField(...texts: string[]): string {
  for (const text of texts)
    for (const match of text.matchAll(/\{([^{}]*)\}/g))
      if (!TEMPLATE_FIELDS.includes(match[1]!)) return match[1]!;
  return '';
}

export function unknownFieldProblem(field: string): string {
  return `Unknown field {${field}}. Use {builder} {contact} {address} {permit_number} {my_name} {my_company}.`;
}
