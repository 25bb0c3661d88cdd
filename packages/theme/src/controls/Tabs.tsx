import { useRef } from 'preact/hooks';

export interface TabChoice<Value extends string> {
  value: Value;
  label: string;
}

export interface TabsProps<Value extends string> {
  /** What the tabs choose between, read out with the list. */
  label: string;
  tabs: readonly TabChoice<Value>[];
  value: Value;
  onChange: (value: Value) => void;
  /** The id of the part the tabs show, when there is one. */
  controls?: string;
}

/**
 * Segmented tabs. One tab is in the Tab order (the chosen one); the arrow keys, Home and End
 * move between them and choose as they go, as a tab list does.
 */
export function Tabs<Value extends string>({
  label,
  tabs,
  value,
  onChange,
  controls,
}: TabsProps<Value>) {
  const list = useRef<HTMLDivElement>(null);

  function move(event: KeyboardEvent, at: number): void {
    let next: number;
    if (event.key === 'ArrowRight' || event.key === 'ArrowDown') next = (at + 1) % tabs.length;
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp')
      next = (at - 1 + tabs.length) % tabs.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = tabs.length - 1;
    else return;
    event.preventDefault();
    const tab = tabs[next];
    if (!tab) return;
    onChange(tab.value);
    list.current?.querySelectorAll<HTMLElement>('[role="tab"]')[next]?.focus();
  }

  // A value outside the list still leaves one way in by Tab.
  const chosen = Math.max(
    0,
    tabs.findIndex((tab) => tab.value === value),
  );

  return (
    <div ref={list} class="gx-tabs" role="tablist" aria-label={label}>
      {tabs.map((tab, at) => {
        const selected = tab.value === value;
        return (
          <button
            key={tab.value}
            type="button"
            role="tab"
            class="gx-tab"
            aria-selected={selected}
            aria-controls={controls}
            tabIndex={at === chosen ? 0 : -1}
            onClick={() => onChange(tab.value)}
            onKeyDown={(event) => move(event, at)}
          >
            {tab.label}
          </button>
        );
      })}
    </div>
  );
}
