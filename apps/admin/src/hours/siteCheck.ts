// The jobsite check as the office sees it: the company setting and its
// summary, the texts of the check's results and of the other clock-in
// problems, and how tags are shown.

export type SiteCheckMode = 'off' | 'gps' | 'tag' | 'gps_or_tag';
export type SiteCheckEnforcement = 'flag' | 'block';

export interface SiteCheckSettings {
  mode: SiteCheckMode;
  enforcement: SiteCheckEnforcement;
  default_radius_m: number;
}

export const DEFAULT_SITE_CHECK: SiteCheckSettings = {
  mode: 'off',
  enforcement: 'flag',
  default_radius_m: 150,
};

export const SITE_CHECK_METHODS: readonly {
  mode: Exclude<SiteCheckMode, 'off'>;
  label: string;
  help: string;
}[] = [
  {
    mode: 'gps',
    label: 'GPS location',
    help: 'The phone checks its location once, at clock-in and clock-out.',
  },
  {
    mode: 'tag',
    label: 'NFC tag',
    help: 'The worker taps the jobsite tag with the phone (Android crew app).',
  },
  {
    mode: 'gps_or_tag',
    label: 'Either (GPS or tag)',
    help: 'Passes when the location OR the tag tap is right.',
  },
];

export const SITE_CHECK_PROBLEMS = {
  mode: 'Choose a method.',
  enforcement: 'Choose what happens when the check fails.',
  radius: 'Radius: a whole number from 50 to 1000 metres.',
} as const;

/** "Off", or "GPS location · Block · 150 m". */
export function siteCheckSummary(settings: SiteCheckSettings): string {
  if (settings.mode === 'off') return 'Off';
  const method =
    SITE_CHECK_METHODS.find((entry) => entry.mode === settings.mode)?.label ?? settings.mode;
  const enforcement = settings.enforcement === 'block' ? 'Block' : 'Flag';
  return `${method} · ${enforcement} · ${settings.default_radius_m} m`;
}

/** Digits only, as the form counts a radius; null otherwise. */
export function radiusNumber(text: string): number | null {
  return /^\d+$/.test(text.trim()) ? Number(text.trim()) : null;
}

/** The company form's values, or its first problem. */
export function siteCheckFormProblem(
  mode: string,
  enforcement: string,
  radiusText: string,
): string {
  if (!['off', 'gps', 'tag', 'gps_or_tag'].includes(mode)) return SITE_CHECK_PROBLEMS.mode;
  if (!['flag', 'block'].includes(enforcement)) return SITE_CHECK_PROBLEMS.enforcement;
  const radius = radiusNumber(radiusText);
  if (radius === null || radius < 50 || radius > 1000) return SITE_CHECK_PROBLEMS.radius;
  return '';
}

/** 950 m, 1.3 km, 12 km. */
export function distanceText(metres: number): string {
  if (metres < 1000) return `${Math.round(metres)} m`;
  if (metres < 10_000) return `${(Math.round(metres / 100) / 10).toFixed(1)} km`;
  return `${Math.round(metres / 1000)} km`;
}

// Maps, so that a code such as "toString" never finds an object's own member.
const SITE_CHECK_TEXTS: ReadonlyMap<string, string> = new Map([
  ['site_outside', 'Outside site'],
  ['site_no_location', 'No location'],
  ['site_mocked', 'Fake GPS'],
  ['site_no_tag', 'No tag tap'],
  ['site_bad_tag', 'Tag not valid'],
  ['site_old_tag', 'Old tag scan'],
  ['site_no_location_set', 'Site has no location'],
]);

const CLOCK_IN_TEXTS: ReadonlyMap<string, string> = new Map([
  ['no_out', 'Clocked in, no clock-out for over 16 h — not counted'],
  ['out_without_in', 'Clocked out without a clock-in'],
  ['double_in', 'Clocked in twice — the first one counts'],
  ['changed_line', 'The grid line was changed or approved — clock-in hours not applied'],
  ['hours_limit', 'Over 24 h in the day — clock-in hours not applied'],
  ['orientation_missing', 'Orientation not signed (hours still counted)'],
  ['device_clock', 'Phone clock ahead of the server by over 5 min'],
]);

export function isSiteCheckCode(code: string): boolean {
  return SITE_CHECK_TEXTS.has(code);
}

/** A clock-in fails the jobsite check when any of its problems is a site-check code. */
export function notVerifiedOnSite(codes: readonly string[]): boolean {
  return codes.some(isSiteCheckCode);
}

/** The text of one clock-in problem; an unknown code shows as itself. */
export function clockInProblemText(code: string, distanceMetres?: number | null): string {
  if (
    code === 'site_outside' &&
    typeof distanceMetres === 'number' &&
    Number.isFinite(distanceMetres)
  ) {
    return `Outside site (${distanceText(distanceMetres)})`;
  }
  return SITE_CHECK_TEXTS.get(code) ?? CLOCK_IN_TEXTS.get(code) ?? code;
}

export type TagStatus = 'active' | 'pending' | 'retired';

export const TAG_STATUS: Readonly<
  Record<TagStatus, { label: string; tone: 'ok' | 'wait' | 'off' }>
> = {
  active: { label: 'Active', tone: 'ok' },
  pending: { label: 'Not finished', tone: 'wait' },
  retired: { label: 'Retired', tone: 'off' },
};

/** 04:a1:b2; "—" without a uid. */
export function tagIdText(uid: string | null | undefined): string {
  if (!uid) return '—';
  return (uid.match(/.{1,2}/g) ?? []).join(':');
}

export const TAG_NAME_PROBLEMS = {
  empty: 'Give the tag a name, e.g. "Gate" or "Site trailer".',
  tooLong: 'Tag name: 60 characters at most.',
} as const;

/** The problem of a typed tag name; empty when it is good. */
export function tagNameProblem(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return TAG_NAME_PROBLEMS.empty;
  if (Array.from(trimmed).length > 60) return TAG_NAME_PROBLEMS.tooLong;
  return '';
}
