import { useEffect, useRef, useState } from 'preact/hooks';
import type { BackendClient } from '../api';
import { errorText } from '../errorText';
import type { Route } from '../shell/routes';
import type { SearchResult } from './searchReads';
import { runSearch, SEARCH_WAIT_MS, searchTerm } from './searchReads';
import './search.css';

export interface QuickSearchProps {
  client: BackendClient;
  companyId: string;
  open: boolean;
  close: () => void;
  go: (route: Route) => void;
  crmOn?: boolean;
  billingOn?: boolean;
}

/**
 * The finder over the company's records. It stays mounted while the shell
 * lives, so the typed text is still there when it opens again.
 */
export function QuickSearch(props: QuickSearchProps) {
  const { client, companyId, open, close, go } = props;
  const crmOn = props.crmOn ?? false;
  const billingOn = props.billingOn ?? false;
  const [typed, setTyped] = useState('');
  const [results, setResults] = useState<SearchResult[]>([]);
  const [selected, setSelected] = useState(0);
  const [error, setError] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const closeRef = useRef(close);
  closeRef.current = close;
  const term = searchTerm(typed);

  // Search is the top layer while it is open, also over a page's own dialog:
  // Escape and Tab are taken on the way down (capture on the window), before
  // the dialog's own keys can close it or pull the focus back into it.
  // Closing hands the focus back to where it was, such as a half-edited field.
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement;
    const timer = setTimeout(() => input.current?.focus(), 0);

    function onKey(event: KeyboardEvent): void {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        closeRef.current();
      } else if (event.key === 'Tab' && box.current) {
        event.preventDefault();
        event.stopPropagation();
        const items = Array.from(box.current.querySelectorAll<HTMLElement>('input, button'));
        const at = items.indexOf(document.activeElement as HTMLElement);
        const step = event.shiftKey ? -1 : 1;
        const next = at === -1 ? (event.shiftKey ? items.length - 1 : 0) : at + step;
        items[(next + items.length) % items.length]?.focus();
      }
    }
    window.addEventListener('keydown', onKey, true);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('keydown', onKey, true);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [open]);

  useEffect(() => {
    // A term too short to search has nothing to say, not even an old failure.
    if (term === null) setError('');
    if (!open || term === null) return;
    // Cleared by the next change, so an overtaken search neither starts nor lands.
    let current = true;
    const timer = setTimeout(() => {
      runSearch(client, companyId, term, { crmOn, billingOn }).then(
        (found) => {
          if (!current) return;
          setResults(found);
          setSelected(0);
          setError('');
        },
        (failure: unknown) => {
          if (current) setError(errorText(failure));
        },
      );
    }, SEARCH_WAIT_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [typed, open, client, companyId, crmOn, billingOn]);

  if (!open) return null;

  const shown = term === null ? [] : results;

  function choose(result: SearchResult | undefined): void {
    if (!result) return;
    go(result.route);
    setTyped('');
    close();
  }

  function onKeyDown(event: KeyboardEvent): void {
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        setSelected((index) => Math.min(index + 1, Math.max(shown.length - 1, 0)));
        break;
      case 'ArrowUp':
        event.preventDefault();
        setSelected((index) => Math.max(index - 1, 0));
        break;
      case 'Enter':
        event.preventDefault();
        choose(shown[selected]);
        break;
    }
  }

  return (
    <div
      class="qs-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div ref={box} class="qs-box" role="dialog" aria-label="Search" aria-modal="true">
        <input
          ref={input}
          class="qs-input"
          type="text"
          aria-label="Search"
          autoComplete="off"
          spellcheck={false}
          placeholder={
            crmOn
              ? 'Search projects, people, leads and customers… (Esc to close)'
              : 'Search projects and people… (Esc to close)'
          }
          value={typed}
          onInput={(event) => setTyped(event.currentTarget.value)}
          onKeyDown={onKeyDown}
        />
        {error && term !== null && (
          <p class="qs-error" role="alert">
            {error}
          </p>
        )}
        {shown.length > 0 ? (
          <ul class="qs-results">
            {shown.map((result, index) => (
              <li key={result.key}>
                <button
                  type="button"
                  class={`qs-result${index === selected ? ' is-selected' : ''}`}
                  aria-current={index === selected ? 'true' : undefined}
                  onMouseMove={() => setSelected(index)}
                  onClick={() => choose(result)}
                >
                  <span class="qs-label">{result.label}</span>
                  <small class="qs-detail">{result.detail}</small>
                </button>
              </li>
            ))}
          </ul>
        ) : (
          term !== null && !error && <p class="qs-empty">No match.</p>
        )}
      </div>
    </div>
  );
}
