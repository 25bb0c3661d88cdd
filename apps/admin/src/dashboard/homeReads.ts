// The reads of one dashboard load, shared. The page starts every panel's
// read together with the home functions, and each panel takes its answer by
// the same key when it draws, so no panel waits for the summary to ask, and
// an answer that is already in draws with the summary in the same frame.
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../core/errorText';

export type Loaded<T> =
  { state: 'loading' } | { state: 'ready'; value: T } | { state: 'failed'; error: string };

export interface HomeReads {
  /** The answer of the read under `key` in this load, started once. */
  once<T>(key: string, load: () => Promise<T>): Promise<T>;
  /** The answer under `key` when it has already arrived. */
  peek<T>(key: string): Loaded<T> | null;
}

export interface SharedReads extends HomeReads {
  /** Forgets every answer: the next load asks again. */
  reset(): void;
}

export function sharedReads(): SharedReads {
  let answers = new Map<string, Promise<unknown>>();
  let settled = new Map<string, Loaded<unknown>>();
  return {
    once<T>(key: string, load: () => Promise<T>): Promise<T> {
      let answer = answers.get(key) as Promise<T> | undefined;
      if (!answer) {
        const ours = settled;
        answer = load();
        answer.then(
          (value) => ours.set(key, { state: 'ready', value }),
          (failure: unknown) => ours.set(key, { state: 'failed', error: errorText(failure) }),
        );
        answers.set(key, answer);
      }
      return answer;
    },
    peek<T>(key: string): Loaded<T> | null {
      return (settled.get(key) as Loaded<T> | undefined) ?? null;
    },
    reset() {
      answers = new Map();
      settled = new Map();
    },
  };
}

/**
 * A panel's read under `key`, read again for every dashboard load
 * (`loadedAt`). While a new load's answer is on its way the panel keeps the
 * last answer of the same read, so a refresh never blanks it; a different
 * read (another period, another measure) shows as loading. Null `key`: no read.
 */
export function useShared<T>(
  reads: HomeReads,
  key: string | null,
  loadedAt: Date | null,
  load: () => Promise<T>,
): Loaded<T> {
  const loadKey = key === null ? null : `${key}@${loadedAt?.getTime() ?? 0}`;
  const [result, setResult] = useState<{ key: string; loadKey: string; loaded: Loaded<T> } | null>(
    null,
  );
  useEffect(() => {
    if (key === null || loadKey === null) return undefined;
    let current = true;
    reads.once(key, load).then(
      (value) => current && setResult({ key, loadKey, loaded: { state: 'ready', value } }),
      (failure: unknown) =>
        current &&
        setResult({ key, loadKey, loaded: { state: 'failed', error: errorText(failure) } }),
    );
    return () => {
      current = false;
    };
  }, [loadKey]);
  if (key === null) return { state: 'loading' };
  if (result?.loadKey === loadKey) return result.loaded;
  const arrived = reads.peek<T>(key);
  if (arrived) return arrived;
  if (result?.key === key) return result.loaded;
  return { state: 'loading' };
}
