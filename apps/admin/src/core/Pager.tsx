import { pageNumber, pagerText } from './paging';

export interface PagerProps {
  page: number;
  /** Rows shown on this page (at most 50). */
  shown: number;
  hasNext: boolean;
  onPage: (page: number) => void;
  disabled?: boolean;
}

/** "1–50 of 50+" between the previous and next buttons of a list. */
export function Pager({ page, shown, hasNext, onPage, disabled = false }: PagerProps) {
  const current = pageNumber(page);
  const text = pagerText(current, shown, hasNext);
  if (current === 0 && !hasNext) return text ? <p class="gx-pager">{text}</p> : null;
  return (
    <nav class="gx-pager" aria-label="Pages">
      <button
        type="button"
        disabled={disabled || current === 0}
        onClick={() => onPage(current - 1)}
      >
        ← Previous 50
      </button>
      <span>{text || `Page ${current + 1}`}</span>
      <button type="button" disabled={disabled || !hasNext} onClick={() => onPage(current + 1)}>
        Next 50 →
      </button>
    </nav>
  );
}
