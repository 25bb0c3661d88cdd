import { isRealDate } from '../core/dates';

/**
 * An ISO date plus n calendar days, counted on the calendar; empty when the
 * date is no real date or the sum passes what a date can hold (a half-typed
 * invoice date, terms of a million days), so a preview never fails to draw.
 */
export function addDays(date: string, days: number): string {
  if (!isRealDate(date) || !Number.isSafeInteger(days)) return '';
  const [year, month, day] = date.split('-').map(Number);
  const moved = new Date(Date.UTC(year!, month! - 1, day! + days));
  if (Number.isNaN(moved.getTime())) return '';
  const text = moved.toISOString().slice(0, 10);
  return /^\d{4}-\d{2}-\d{2}$/.test(text) ? text : '';
}
