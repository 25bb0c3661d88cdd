// The home summary while the page is open: loaded at once, every minute and
// whenever the window gets the focus back; a failure keeps the last good
// numbers on screen.
import { useCallback, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import type { CompanyCalendar } from '../core/companyCalendar';
import { errorText } from '../core/errorText';
import { dayStartIn } from './companyDay';
import { loadHomeSummary, type ExtraHints } from './homeLoad';
import type { HomeSummary } from './homeSummary';

export const REFRESH_EVERY_MS = 60_000;

export interface HomeState {
  summary: HomeSummary | null;
  /** When the summary on screen was loaded (the backend's clock). */
  loadedAt: Date | null;
  /** The company's day the summary counted. */
  today: string;
  error: string;
  busy: boolean;
  refresh: () => void;
}

/**
 * `onLoadStart` hears the company's day each load counts, as the load
 * starts, so the page can send the panels' reads along with it; it answers
 * which modules are known to be on.
 */
export function useHomeSummary(
  client: BackendClient,
  companyId: string,
  calendar: CompanyCalendar,
  onLoadStart: (day: string) => ExtraHints = () => ({ fieldOn: false, crmOn: false }),
): HomeState {
  const [summary, setSummary] = useState<HomeSummary | null>(null);
  const [loadedAt, setLoadedAt] = useState<Date | null>(null);
  const [today, setToday] = useState(() => calendar.today());
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const latest = useRef(0);
  const open = useRef(true);
  // The calendar gets the backend's clock a moment after the page opens; only
  // a change of time zone changes what the summary counts.
  const clock = useRef(calendar);
  clock.current = calendar;
  const started = useRef(onLoadStart);
  started.current = onLoadStart;

  const refresh = useCallback(() => {
    const run = ++latest.current;
    const calendar = clock.current;
    const day = calendar.today();
    setBusy(true);
    const hints = started.current(day);
    loadHomeSummary(client, companyId, dayStartIn(calendar.timeZone, day), hints).then(
      (loaded) => {
        if (!open.current || run !== latest.current) return;
        setSummary(loaded);
        setLoadedAt(calendar.now());
        setToday(day);
        setError('');
        setBusy(false);
      },
      (failure: unknown) => {
        if (!open.current || run !== latest.current) return;
        setError(errorText(failure));
        setBusy(false);
      },
    );
  }, [client, companyId, calendar.timeZone]);

  // Before the first paint, not after it: the reads are on their way while
  // the placeholders draw.
  useLayoutEffect(() => {
    open.current = true;
    refresh();
    const timer = window.setInterval(refresh, REFRESH_EVERY_MS);
    window.addEventListener('focus', refresh);
    return () => {
      open.current = false;
      window.clearInterval(timer);
      window.removeEventListener('focus', refresh);
    };
  }, [refresh]);

  return { summary, loadedAt, today, error, busy, refresh };
}
