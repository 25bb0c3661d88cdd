// The shell's one message line. A newer message replaces the one on screen;
// every message has its own timer, which only ever removes that message.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../errorText';

export const TOAST_MS = 10_000;
export const UNDONE = 'Undone.';

export interface ToastAction {
  label: string;
  run: () => unknown;
}

export type Notify = (message: string, undo?: () => Promise<unknown>, action?: ToastAction) => void;

export interface Toast {
  /** When it was made, in milliseconds; unique among this shell's toasts. */
  id: number;
  message: string;
  undo?: () => Promise<unknown>;
  action?: ToastAction;
}

export interface ToastControl {
  toast: Toast | null;
  notify: Notify;
  dismiss: () => void;
  pressUndo: () => Promise<void>;
  pressAction: () => void;
}

/** `onError` receives the shell's error line text when an Undo fails. */
export function useToast(onError: (text: string) => void): ToastControl {
  const [toast, setToast] = useState<Toast | null>(null);
  const current = useRef<Toast | null>(null);
  const lastId = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const pending = timers.current;
    return () => {
      alive.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const show = useCallback((next: Toast | null) => {
    current.current = next;
    setToast(next);
  }, []);

  const notify = useCallback<Notify>(
    (message, undo, action) => {
      if (!alive.current) return;
      // Two messages in the same millisecond still get ids of their own.
      const id = Math.max(Date.now(), lastId.current + 1);
      lastId.current = id;
      const next: Toast = { id, message };
      if (undo) next.undo = undo;
      if (action) next.action = action;
      show(next);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        if (current.current?.id === id) show(null);
      }, TOAST_MS);
      timers.current.add(timer);
    },
    [show],
  );

  const dismiss = useCallback(() => show(null), [show]);

  const pressUndo = useCallback(async () => {
    const undo = current.current?.undo;
    show(null);
    if (!undo) return;
    try {
      await undo();
      notify(UNDONE);
    } catch (failure) {
      if (alive.current) onError(`Undo failed: ${errorText(failure)}`);
    }
  }, [notify, onError, show]);

  const pressAction = useCallback(() => {
    const action = current.current?.action;
    show(null);
    action?.run();
  }, [show]);

  return { toast, notify, dismiss, pressUndo, pressAction };
}
