import { nameFromParts } from '../core/safeName';
import { hasUnsavedMark } from '../core/shell/guard';
import { printChoices, resultSentence, savePdf, type PrintChoice } from '../core/bridge';
import { documentsToPrint, holdPrintPath, installPrintPath, releasePrintPath } from './printPath';

// The only way a page prints or saves a PDF copy: ask about unsaved edits,
// refuse while a report's branding loads or a sent copy would print a
// bracket, wait for fonts and pictures so the paper never shows a fallback
// font or an empty logo box, then print.

// The preview shows unsaved edits as they are typed, and what prints is the
// preview: the question says so.
export const UNSAVED_PRINT_QUESTION =
  'This prints the document as shown, with changes that are not saved yet. Continue?';
export const BRANDING_LOADING = 'Report branding is still loading. Wait for it before printing.';

/** A PDF name from its parts (kind, number, customer), blanks left out. */
export const printName = nameFromParts;

/** Resolves once the page's fonts are in and every picture in a document is decoded. */
export async function readyToPrint(doc: Document = document): Promise<void> {
  await doc.fonts?.ready;
  const pictures = Array.from(doc.querySelectorAll<HTMLImageElement>('.print-doc img'));
  // A picture that cannot be decoded prints as it is; that is no reason to stop.
  await Promise.all(pictures.map((picture) => picture.decode?.().catch(() => undefined)));
}

/** One press of a print button; answers the sentence to show, if any. */
export async function pressPrint(action: PrintChoice['action'], fileName: string): Promise<string> {
  if (hasUnsavedMark() && !window.confirm(UNSAVED_PRINT_QUESTION)) return '';
  const papers = documentsToPrint();
  if (papers.some((paper) => paper.getAttribute('data-print-ready') === 'false')) {
    throw new Error(BRANDING_LOADING);
  }
  const problem = papers.map((paper) => paper.getAttribute('data-print-problem')).find(Boolean);
  if (problem) throw new Error(problem);
  await readyToPrint();
  holdPrintPath();
  if (action === 'print') {
    window.print();
    return '';
  }
  try {
    return resultSentence(await savePdf(fileName), 'The PDF');
  } finally {
    releasePrintPath();
  }
}

if (typeof window !== 'undefined') installPrintPath(window);

export interface PrintButtonsProps {
  /** The PDF's name, e.g. printName(["Invoice", "INV-1001", "Birch Homes"]). */
  fileName: string;
  /** The caller's action runner: its busy flag covers the press, its error line shows failures. */
  run: (action: () => Promise<unknown>) => Promise<boolean>;
  busy: boolean;
  /** Where the saved-PDF sentence goes (the shell's message line). */
  notify: (message: string) => void;
}

export function PrintButtons({ fileName, run, busy, notify }: PrintButtonsProps) {
  return (
    <div class="print-buttons">
      {printChoices().map((choice) => (
        <button
          type="button"
          key={choice.action}
          disabled={busy}
          onClick={() =>
            void run(async () => {
              const sentence = await pressPrint(choice.action, fileName);
              if (sentence) notify(sentence);
            })
          }
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}
