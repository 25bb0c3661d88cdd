// The unsaved-changes guard. Any number of pages may hold it at once; while
// one does, the document carries the unsaved mark, closing or reloading the
// window asks the browser's own question, and links ask before leaving.
import { useEffect } from 'preact/hooks';

export const LEAVE_QUESTION = 'Leave without saving your changes?';
export const SWITCH_QUESTION = 'Switch company without saving your changes?';

const holders = new Set<symbol>();

function askToStay(event: BeforeUnloadEvent): void {
  event.preventDefault();
  // Older engines only ask when a return value is set.
  event.returnValue = '';
}

// Added before any other click handler can see the click (capture on the
// document), so a declined click never reaches the page's own handlers.
function askBeforeLink(event: MouseEvent): void {
  const target = event.target;
  if (!(target instanceof Element)) return;
  const link = target.closest('a[href]');
  if (!link) return;
  if (window.confirm(LEAVE_QUESTION)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

/** Whether some page holds unsaved edits now. */
export function hasUnsavedMark(doc: Document = document): boolean {
  return doc.documentElement.dataset.unsaved === 'true';
}

/** True when nothing is unsaved or the person agrees to lose it. */
export function mayLeave(question: string = LEAVE_QUESTION): boolean {
  return !hasUnsavedMark() || window.confirm(question);
}

/** Takes hold of the guard; the answer lets go (once, however often it is called). */
export function holdUnsaved(): () => void {
  const holder = Symbol('unsaved');
  if (holders.size === 0) {
    window.addEventListener('beforeunload', askToStay);
    document.addEventListener('click', askBeforeLink, true);
    document.documentElement.dataset.unsaved = 'true';
  }
  holders.add(holder);
  return () => {
    if (!holders.delete(holder) || holders.size > 0) return;
    window.removeEventListener('beforeunload', askToStay);
    document.removeEventListener('click', askBeforeLink, true);
    delete document.documentElement.dataset.unsaved;
  };
}

/** A page's hold on the guard: in force while `unsaved` is true and the page is shown. */
export function useUnsavedGuard(unsaved: boolean): void {
  useEffect(() => (unsaved ? holdUnsaved() : undefined), [unsaved]);
}
