// On paper only the documents show: everything around them (menu, top bar,
// forms, buttons) is left out. The elements that lead from the body down to a
// document are marked, so the print styles can hide all else without
// touching the app's own styles.

const PATH = 'data-print-path';
const MARKED = 'data-print-marked';
/** Put on what holds a document chosen for paper, such as an older issued copy. */
export const PRINT_ONLY = 'data-print-only';

/**
 * The documents a print puts on paper: the chosen ones when the page has
 * chosen some (an older revision instead of the current copy beside it),
 * else every document on the page.
 */
export function documentsToPrint(doc: Document = document): Element[] {
  const chosen = Array.from(doc.querySelectorAll(`[${PRINT_ONLY}] .print-doc`));
  return chosen.length > 0 ? chosen : Array.from(doc.querySelectorAll('.print-doc'));
}

/** Marks the way to every document going on paper; the answer removes the marks. */
export function markPrintPath(doc: Document = document): () => void {
  const marked: Element[] = [];
  for (const article of documentsToPrint(doc)) {
    for (let node = article.parentElement; node && node !== doc.body; node = node.parentElement) {
      if (node.hasAttribute(PATH)) break;
      node.setAttribute(PATH, '');
      marked.push(node);
    }
  }
  if (marked.length === 0 && !doc.querySelector('.print-doc')) return () => undefined;
  doc.documentElement.setAttribute(MARKED, '');
  return () => {
    for (const node of marked) node.removeAttribute(PATH);
    doc.documentElement.removeAttribute(MARKED);
  };
}

let unmark: (() => void) | null = null;
const installed = new WeakSet<Window>();

/**
 * Marks the way to the documents until the print ends (afterprint) or
 * `releasePrintPath` is called. A print dialog may still be drawing after
 * window.print() returns, so the marks outlive the call.
 */
export function holdPrintPath(doc: Document = document): void {
  unmark?.();
  unmark = markPrintPath(doc);
}

export function releasePrintPath(): void {
  unmark?.();
  unmark = null;
}

/** The browser's own print command (Ctrl+P) gets the same treatment as the buttons. */
export function installPrintPath(target: Window): void {
  if (installed.has(target)) return;
  installed.add(target);
  target.addEventListener('beforeprint', () => holdPrintPath(target.document));
  target.addEventListener('afterprint', releasePrintPath);
}
