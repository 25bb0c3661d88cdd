import { useState } from 'preact/hooks';
import type { DocumentContent } from '../documents/documentConfig';

/** What a draft's wording panel reports to its page: whether it holds unsaved edits, and what they are. */
export function useDraftWording() {
  const [changed, setChanged] = useState(false);
  const [edited, setEdited] = useState<DocumentContent | null>(null);
  return {
    changed,
    setChanged,
    setEdited,
    /** The wording the preview shows: the unsaved edits while there are some, else the stored one. */
    shown: (stored: unknown): unknown => (changed && edited ? edited : stored),
  };
}
