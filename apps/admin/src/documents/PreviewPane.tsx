import './documents.css';
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

// The document on screen beside its form, scaled to the pane: 852 px is the
// document's 850 px and its border.

const DOCUMENT_WIDTH = 852;

/** The scale of a document in a pane `width` px wide: between 0.5 and 1. */
export function documentZoom(width: number | null | undefined): number {
  if (!width || !Number.isFinite(width) || width <= 0) return 1;
  return Math.min(1, Math.max(0.5, width / DOCUMENT_WIDTH));
}

export function PreviewPane({ children }: { children: ComponentChildren }) {
  const pane = useRef<HTMLElement>(null);
  const [zoom, setZoom] = useState(1);
  useLayoutEffect(() => {
    const element = pane.current;
    if (!element) return undefined;
    setZoom(documentZoom(element.clientWidth));
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => setZoom(documentZoom(element.clientWidth)));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <aside
      ref={pane}
      class="detail-side"
      aria-label="Document preview"
      style={{ '--doc-zoom': String(zoom) }}
    >
      {children}
    </aside>
  );
}
