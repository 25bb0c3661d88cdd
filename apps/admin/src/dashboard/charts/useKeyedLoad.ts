// A card's load, keyed by what it shows: a new key cancels the older load,
// whose answer is dropped, and the card keeps showing the last answer it got
// for the current key only.
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../../core/errorText';

export type Loaded<T> =
  { state: 'loading' } | { state: 'ready'; value: T } | { state: 'failed'; error: string };

export function useKeyedLoad<T>(
  key: string | null,
  load: (cancelled: () => boolean) => Promise<T | null>,
): Loaded<T> {
  const [result, setResult] = useState<{ key: string; loaded: Loaded<T> } | null>(null);
  useEffect(() => {
    if (key === null) return undefined;
    let current = true;
    const cancelled = () => !current;
    load(cancelled).then(
      (value) => {
        if (current && value !== null) setResult({ key, loaded: { state: 'ready', value } });
      },
      (failure: unknown) => {
        if (current) setResult({ key, loaded: { state: 'failed', error: errorText(failure) } });
      },
    );
    return () => {
      current = false;
    };
  }, [key]);
  return result && result.key === key ? result.loaded : { state: 'loading' };
}
