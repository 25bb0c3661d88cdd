// A project's or a milestone's dates as the pages and the report show them.

/** "{start or ?} – {end or open}", the days as labels. */
export function projectDates(
  dates: { start_date: string | null; end_date: string | null },
  dayText: (date: string) => string,
): string {
  return `${dates.start_date ? dayText(dates.start_date) : '?'} – ${
    dates.end_date ? dayText(dates.end_date) : 'open'
  }`;
}
