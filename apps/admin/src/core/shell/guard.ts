// The unsaved-changes guard. Any number of pages may hold it at once; while
// one does, the document carries the unsaved mark, closing or reloading the
// window asks the browser's own question, and links, `go` and the browser's
// back and forward ask before leaving.
import { useEffect } from 'preact/hooks';

export const LEAVE_QUESTION = 'Leave without saving your changes?';
export const SWITCH_QUESTION = 'Switch company without saving your changes?';

const holders = new Set<symbol>();

// The address the person last agreed to leave for (a link or `go`): when the
// address then changes to it, the question is not asked a second time.
let agreedAddress: string | null = null;

/** The fragment of an address as `location.hash` gives it. */
function fragmentOf(href: string): string {
  try {
    return new URL(href, location.href).hash;
  } catch {
    return href;
  }
}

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
  if (window.confirm(LEAVE_QUESTION)) {
    const to = fragmentOf(link.getAttribute('href') ?? '');
    // A link to where the page already is changes no address, so nothing waits for it.
    agreedAddress = to === location.hash ? null : to;
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
}

/** Whether some page holds unsaved edits now. */
export function hasUnsavedMark(doc: Document = document): boolean {
  return doc.documentElement.dataset.unsaved === 'true';
}

/**
 * True when nothing is unsaved or the person agrees to lose it. `to` is the
 * address about to be set, so that its change of address asks nothing more.
 */
export function mayLeave(question: string = LEAVE_QUESTION, to?: string): boolean {
  if (!hasUnsavedMark()) return true;
  if (!window.confirm(question)) return false;
  if (to !== undefined && fragmentOf(to) !== location.hash) agreedAddress = fragmentOf(to);
  return true;
}

/**
 * Whether to follow an address that has already changed under the page (the
 * browser's back or forward button, the mouse's back button, an address
 * typed by hand). Asks while something is unsaved; when the person stays,
 * the address they were on is put back as the newest history entry, so the
 * page and its address stay as they were and back asks again.
 */
export function mayFollowAddress(previousHash: string): boolean {
  const agreed = agreedAddress;
  agreedAddress = null;
  if (location.hash === previousHash) return false;
  if (agreed !== null && agreed === location.hash) return true;
  if (!hasUnsavedMark() || window.confirm(LEAVE_QUESTION)) return true;
  history.pushState(
    history.state,
    '',
    previousHash === '' ? location.pathname + location.search : previousHash,
  );
  return false;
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
