import { useCallback, useState } from 'preact/hooks';
import { errorText } from './errorText';

export interface ActionRunner {
  /** The error line's text; empty when there is nothing to show. */
  error: string;
  setError: (text: string) => void;
  busy: boolean;
  /** Runs a user's action; answers true when it succeeded. */
  run: (action: () => Promise<unknown> | unknown) => Promise<boolean>;
}

function focusFirstInvalid(): void {
  const invalid = document.querySelector<HTMLElement>('[aria-invalid="true"]');
  invalid?.focus();
}

/** How a page performs writes: one error line, one busy flag. */
export function useAction(): ActionRunner {
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (action: () => Promise<unknown> | unknown) => {
    setBusy(true);
    setError('');
    try {
      await action();
      return true;
    } catch (failure) {
      setError(errorText(failure));
      // After the page has drawn the problems the action may have marked.
      setTimeout(focusFirstInvalid, 0);
      return false;
    } finally {
      setBusy(false);
    }
  }, []);

  return { error, setError, busy, run };
}
