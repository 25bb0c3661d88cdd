// Sizes the dashboard lays itself out by: an element's box, its grid's
// column count, and the window's.
import { useCallback, useEffect, useState } from 'preact/hooks';

export interface Measured<E extends Element> {
  /** Put on the element to measure. */
  ref: (element: E | null) => void;
  element: E | null;
  /** Its box, null until measured. */
  size: { width: number; height: number } | null;
}

export function useMeasured<E extends Element>(): Measured<E> {
  const [element, setElement] = useState<E | null>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const ref = useCallback((next: E | null) => setElement(next), []);
  useEffect(() => {
    if (!element || typeof ResizeObserver === 'undefined') return undefined;
    // The observer's own box, not getBoundingClientRect: reading the layout
    // here would force another one while the page is still drawing.
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (!box) return;
      setSize((old) =>
        old && old.width === box.width && old.height === box.height
          ? old
          : { width: box.width, height: box.height },
      );
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return { ref, element, size };
}

/**
 * The columns of an auto-filled grid (`repeat(auto-fill, minmax(min, 1fr))`)
 * at a width, worked out instead of read back from the browser, which would
 * lay the page out again in the middle of drawing it.
 */
export function columnsFitting(width: number, minimum: number, gap: number): number {
  return Math.max(1, Math.floor((width + gap) / (minimum + gap)));
}

/** The window's inner size, kept up to date on resize. */
export function useWindowSize(): { width: number; height: number } {
  const read = () => ({ width: window.innerWidth, height: window.innerHeight });
  const [size, setSize] = useState(read);
  useEffect(() => {
    const follow = () => setSize(read());
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);
  return size;
}
