import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { errorText } from '../core/errorText';
import type { FieldData } from './fieldData';
import { loadFieldData } from './fieldData';
import { REFRESH_EVERY_MS } from './fieldView';

export interface FieldDataState {
  data: FieldData | null;
  /** The error line: a failed load or a failed action. */
  error: string;
  /** The success line: "✓ " and the last action's label. */
  success: string;
  auto: boolean;
  setAuto: (auto: boolean) => void;
  refresh: () => void;
  /**
   * Runs an office action: clears both lines, then shows "✓ label" and
   * reloads, or the failure. Answers whether it worked.
   */
  act: (label: string, action: () => Promise<unknown>) => Promise<boolean>;
}

/**
 * The field pages' shared load: at once, then every 10 s while ticked, each
 * after the first reading only what changed. Loads may overlap; whichever
 * finishes last is what the page shows.
 */
export function useFieldData(client: BackendClient, company: string): FieldDataState {
  const [data, setData] = useState<FieldData | null>(null);
  const [line, setLine] = useState({ error: '', fromLoad: false });
  const [success, setSuccess] = useState('');
  const [auto, setAuto] = useState(true);
  // Answers for another company, or after the page closed, are dropped.
  const generation = useRef(0);
  // What the last load to finish answered: the next one reads only what changed since.
  const latest = useRef<FieldData | null>(null);

  useEffect(() => {
    generation.current += 1;
    latest.current = null;
    setData(null);
    return () => {
      generation.current += 1;
    };
  }, [client, company]);

  const load = useCallback(async () => {
    const mine = generation.current;
    try {
      const next = await loadFieldData(client, company, latest.current);
      if (mine !== generation.current) return;
      latest.current = next;
      setData(next);
      // A good load takes away a failed load's text, never an action's.
      setLine((current) => (current.fromLoad ? { error: '', fromLoad: false } : current));
    } catch (failure) {
      if (mine !== generation.current) return;
      setLine({ error: errorText(failure), fromLoad: true });
    }
  }, [client, company]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    if (!auto) return undefined;
    const timer = setInterval(() => void load(), REFRESH_EVERY_MS);
    return () => clearInterval(timer);
  }, [auto, load]);

  const act = useCallback(
    async (label: string, action: () => Promise<unknown>) => {
      setLine({ error: '', fromLoad: false });
      setSuccess('');
      try {
        await action();
      } catch (failure) {
        setLine({ error: errorText(failure), fromLoad: false });
        return false;
      }
      setSuccess(`✓ ${label}`);
      void load();
      return true;
    },
    [load],
  );

  const refresh = useCallback(() => void load(), [load]);

  return { data, error: line.error, success, auto, setAuto, refresh, act };
}
