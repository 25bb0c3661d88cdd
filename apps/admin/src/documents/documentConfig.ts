import { isProvince } from '../core/address';

// What every printed document carries: its look (the configuration) and its
// wording (the content). Both arrive as JSON from template versions, from the
// document row or from an issued snapshot, so they are read field by field:
// a field that is missing or of the wrong kind takes its default.

export type DocumentFamily = 'estimate' | 'invoice' | 'hours_report' | 'safety_report';
export type Layout = 'reference' | 'clean' | 'compact';
export type DocumentFont = 'reference' | 'sans' | 'serif';
export type LogoPosition = 'left' | 'center';

export interface Milestone {
  label: string;
  description: string;
  /** As written, e.g. "33.33"; checked by contentProblem. */
  percent: string;
}

export interface DocumentContent {
  intro: string;
  included: string[];
  excluded: string[];
  terms: string[];
  closing: string;
  milestones: Milestone[];
}

export interface DocumentConfig {
  layout: Layout;
  accent: string;
  font: DocumentFont;
  logo_position: LogoPosition;
  show_logo: boolean;
  show_contact: boolean;
  show_acceptance: boolean;
  footer: string;
  claims: string;
  default_province: string;
  content: DocumentContent;
}

/** Paper colours and type; only the accent is the company's own. */
export const PALETTE = {
  paper: '#ffffff',
  bg: '#fbf8f3',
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
  sans: "-apple-system,'Segoe UI',Roboto,Helvetica,Arial,sans-serif",
  serif: "'Fraunces',Georgia,serif",
} as const;

export const ACCENT_PRESETS = [
  { label: 'Reference', accent: '#9c4a26' },
  { label: 'Petrol', accent: '#245D63' },
  { label: 'Ink', accent: '#241f1a' },
] as const;

export const STANDARD_TERMS = [
  'Payment due within [days] days of invoice date.',
  'Late payments may accrue 2% monthly interest.',
];
export const STANDARD_CLOSING = 'We look forward to working with you!';

export function emptyContent(): DocumentContent {
  return { intro: '', included: [], excluded: [], terms: [], closing: '', milestones: [] };
}

export function defaultConfig(): DocumentConfig {
  return {
    layout: 'reference',
    accent: PALETTE.accent,
    font: 'reference',
    logo_position: 'left',
    show_logo: true,
    show_contact: true,
    show_acceptance: true,
    footer: '',
    claims: '',
    default_province: '',
    content: emptyContent(),
  };
}

type Fields = Record<string, unknown>;

function fieldsOf(value: unknown): Fields | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Fields)
    : null;
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

function texts(value: unknown): string[] {
  return Array.isArray(value)
    ? value.filter((item): item is string => typeof item === 'string')
    : [];
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value)
    ? (value as T)
    : fallback;
}

function flag(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

/** Document content from stored JSON, or null when there is none. */
export function readContent(value: unknown): DocumentContent | null {
  const fields = fieldsOf(value);
  if (!fields) return null;
  const milestones = Array.isArray(fields.milestones) ? fields.milestones : [];
  return {
    intro: text(fields.intro),
    included: texts(fields.included),
    excluded: texts(fields.excluded),
    terms: texts(fields.terms),
    closing: text(fields.closing),
    milestones: milestones.flatMap((item) => {
      const milestone = fieldsOf(item);
      if (!milestone) return [];
      const percent = milestone.percent;
      return [
        {
          label: text(milestone.label),
          description: text(milestone.description),
          percent: typeof percent === 'number' ? String(percent) : text(percent),
        },
      ];
    }),
  };
}

/** A document configuration from stored JSON, or null when there is none. */
export function readConfig(value: unknown): DocumentConfig | null {
  const fields = fieldsOf(value);
  if (!fields) return null;
  const defaults = defaultConfig();
  const accent = text(fields.accent);
  const province = text(fields.default_province);
  return {
    layout: oneOf(fields.layout, ['reference', 'clean', 'compact'], defaults.layout),
    // An accent is drawn into a style attribute: only a plain colour passes.
    accent: ACCENT.test(accent) ? accent : defaults.accent,
    font: oneOf(fields.font, ['reference', 'sans', 'serif'], defaults.font),
    logo_position: oneOf(fields.logo_position, ['left', 'center'], defaults.logo_position),
    show_logo: flag(fields.show_logo, true),
    show_contact: flag(fields.show_contact, true),
    show_acceptance: flag(fields.show_acceptance, true),
    footer: text(fields.footer),
    claims: text(fields.claims),
    default_province: isProvince(province) ? province : '',
    content: readContent(fields.content) ?? emptyContent(),
  };
}

const ACCENT = /^#[0-9a-fA-F]{6}$/;

export const CONTENT_PROBLEMS = {
  texts: 'Introduction and closing: 2,000 characters at most.',
  lists: 'Lists: at most 50 items, 500 characters each.',
  milestones:
    'Payment lines need a label and a percentage above 0, up to 100, with at most two decimals.',
} as const;

export const CONFIG_PROBLEMS = {
  colour: 'Choose a document colour.',
  contrast: 'Choose a darker accent so white text is readable. Preview shows the exact colour.',
  lengths: 'Footer: 2,000 characters; company claims: 300 characters at most.',
} as const;

const length = (value: string) => Array.from(value).length;
const PERCENT = /^\d+(?:\.\d{1,2})?$/;

/** Milestone percent in hundredths of a percent, or null when it is not a number of at most two decimals. */
export function milestoneHundredths(percent: string): number | null {
  const trimmed = percent.trim();
  if (!PERCENT.test(trimmed)) return null;
  const [whole, decimals = ''] = trimmed.split('.');
  return Number(whole) * 100 + Number(decimals.padEnd(2, '0'));
}

export function contentProblem(content: DocumentContent): string {
  if (length(content.intro) > 2000 || length(content.closing) > 2000) return CONTENT_PROBLEMS.texts;
  const lists = [content.included, content.excluded, content.terms];
  if (lists.some((list) => list.length > 50 || list.some((item) => length(item) > 500))) {
    return CONTENT_PROBLEMS.lists;
  }
  const badMilestone = (milestone: Milestone) => {
    const label = milestone.label.trim();
    const hundredths = milestoneHundredths(milestone.percent);
    return (
      label === '' ||
      length(label) > 100 ||
      length(milestone.description) > 500 ||
      hundredths === null ||
      hundredths <= 0 ||
      hundredths > 10_000
    );
  };
  if (content.milestones.length > 20 || content.milestones.some(badMilestone)) {
    return CONTENT_PROBLEMS.milestones;
  }
  return '';
}

function channel(hex: string): number {
  const value = parseInt(hex, 16) / 255;
  return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
}

/** WCAG 2 contrast ratio of white text on a #rrggbb colour. */
export function whiteContrast(accent: string): number {
  const luminance =
    0.2126 * channel(accent.slice(1, 3)) +
    0.7152 * channel(accent.slice(3, 5)) +
    0.0722 * channel(accent.slice(5, 7));
  return 1.05 / (luminance + 0.05);
}

/** The configuration as typed in the template editor; the accent is checked as written. */
export function configProblem(config: Omit<DocumentConfig, 'accent'> & { accent: string }): string {
  if (!ACCENT.test(config.accent)) return CONFIG_PROBLEMS.colour;
  if (whiteContrast(config.accent) < 4.5) return CONFIG_PROBLEMS.contrast;
  if (length(config.footer) > 2000 || length(config.claims) > 300) return CONFIG_PROBLEMS.lengths;
  return contentProblem(config.content);
}
