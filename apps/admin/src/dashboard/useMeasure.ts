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
    const observer = new ResizeObserver(() => {
      const box = element.getBoundingClientRect();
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

/** The number of columns a measured CSS grid has laid out; `fallback` until measured. */
export function gridColumns<E extends HTMLElement>(
  measured: Measured<E>,
  fallback: number,
): number {
  if (!measured.size || !measured.element) return fallback;
  const columns = getComputedStyle(measured.element)
    .gridTemplateColumns.split(' ')
    .filter(Boolean).length;
  return columns > 0 ? columns : fallback;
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
