// The site point and radius as the office pastes and types them: plain
// coordinates or a Google Maps link, and a radius or empty for the company's.

export const SITE_LOCATION_PROBLEMS = {
  location: 'Location: paste coordinates like 49.1044, -122.8011 or a Google Maps link.',
  radius: 'Radius: a whole number from 50 to 1000 metres, or empty for the company default.',
} as const;

export interface SitePoint {
  lat: number;
  lng: number;
}

const NUMBER = String.raw`(-?\d{1,3}(?:\.\d+)?)`;

// In the order they are tried: a place link's pin, a link's view, a query
// parameter, and the plain pair.
const LOCATION_FORMS = [
  new RegExp(String.raw`!3d${NUMBER}!4d${NUMBER}`),
  new RegExp(String.raw`@${NUMBER},${NUMBER}`),
  new RegExp(
    String.raw`[?&](?:q|query|ll|destination)=${NUMBER}(?:,|%2C) *${NUMBER}(?=$|[&#])`,
    'i',
  ),
  new RegExp(String.raw`^${NUMBER}\s*[,;\s]\s*${NUMBER}$`),
];

function roundedTo6(value: number): number {
  return Math.round(value * 1e6) / 1e6;
}

/**
 * The point of a pasted text: null for an empty text (no location), the
 * point, or a problem when nothing in it is a point on Earth.
 */
export function parseLocation(text: string): { point: SitePoint | null; problem: string } {
  const trimmed = text.trim();
  if (trimmed === '') return { point: null, problem: '' };
  for (const form of LOCATION_FORMS) {
    const match = form.exec(trimmed);
    if (!match) continue;
    const lat = Number(match[1]);
    const lng = Number(match[2]);
    if (!Number.isFinite(lat) || !Number.isFinite(lng)) continue;
    if (Math.abs(lat) > 90 || Math.abs(lng) > 180 || (lat === 0 && lng === 0)) continue;
    return { point: { lat: roundedTo6(lat), lng: roundedTo6(lng) }, problem: '' };
  }
  return { point: null, problem: SITE_LOCATION_PROBLEMS.location };
}

/** The site's own radius: null for empty (the company default), else 50 to 1000 whole metres. */
export function parseRadius(text: string): { radius: number | null; problem: string } {
  const trimmed = text.trim();
  if (trimmed === '') return { radius: null, problem: '' };
  if (!/^\d+$/.test(trimmed)) return { radius: null, problem: SITE_LOCATION_PROBLEMS.radius };
  const radius = Number(trimmed);
  if (radius < 50 || radius > 1000) return { radius: null, problem: SITE_LOCATION_PROBLEMS.radius };
  return { radius, problem: '' };
}

/** The values the site is saved with, or the first problem (the radius is checked first). */
export function siteLocationInput(
  locationText: string,
  radiusText: string,
): { lat: number | null; lng: number | null; radius_m: number | null; problem: string } {
  const radius = parseRadius(radiusText);
  if (radius.problem) return { lat: null, lng: null, radius_m: null, problem: radius.problem };
  const location = parseLocation(locationText);
  if (location.problem) return { lat: null, lng: null, radius_m: null, problem: location.problem };
  return {
    lat: location.point?.lat ?? null,
    lng: location.point?.lng ?? null,
    radius_m: radius.radius,
    problem: '',
  };
}
