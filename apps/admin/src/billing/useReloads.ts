import { useCallback, useRef, useState } from 'preact/hooks';

/**
 * Reading a draft's page again. After the page's own saves, actions and
 * Undos the form starts again from what is stored; after the wording panel
 * saved (it reloads the page too), lines, prices and percentages typed but
 * not saved stay in the form.
 */
export function useReloads() {
  const [count, setCount] = useState(0);
  const keepEdits = useRef(false);
  const reload = useCallback(() => {
    keepEdits.current = false;
    setCount((n) => n + 1);
  }, []);
  const reloadKeepingEdits = useCallback(() => {
    keepEdits.current = true;
    setCount((n) => n + 1);
  }, []);
  /** Whether the read now arriving must leave the form's unsaved edits alone. */
  const keepsEdits = useCallback(() => {
    const keep = keepEdits.current;
    keepEdits.current = false;
    return keep;
  }, []);
  return { count, reload, reloadKeepingEdits, keepsEdits };
}
