import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon } from './icons';
import type { CategoryId, MenuEntry, MenuModel } from './menu';
import { initialOpenCategory, openCategoryAfterChange, toggleCategory } from './menu';
import type { ListPage } from './routes';
import { routeHash } from './routes';
import { readNavOpen, writeNavOpen } from './storage';

export interface SideMenuProps {
  model: MenuModel;
  /** The list page of the current route. */
  current: ListPage;
}

function BrandMark() {
  // A roof over a level line: the product's mark.
  return (
    <svg class="side-mark" viewBox="0 0 32 32" width="28" height="28" aria-hidden="true">
      <rect width="32" height="32" rx="8" fill="var(--gx-primary)" />
      <path
        d="M7 17.5 16 9l9 8.5M10 15v8h12v-8"
        fill="none"
        stroke="var(--gx-on-primary)"
        stroke-width="2.2"
        stroke-linecap="round"
        stroke-linejoin="round"
      />
    </svg>
  );
}

function OffTag() {
  return <span class="side-off">Off</span>;
}

function EntryLink({ item, current, top }: { item: MenuEntry; current: boolean; top: boolean }) {
  return (
    <a
      class={`side-link${top ? ' side-top' : ''}${item.off ? ' is-off' : ''}`}
      href={routeHash({ page: item.page })}
      title={item.text}
      aria-current={current ? 'page' : undefined}
    >
      {top && item.icon && <Icon name={item.icon} />}
      <span class="side-text">{item.text}</span>
      {top && item.off && <OffTag />}
    </a>
  );
}

/** The side menu: top entries, then categories of which at most one is open. */
export function SideMenu({ model, current }: SideMenuProps) {
  const [open, setOpen] = useState<CategoryId | null>(() =>
    initialOpenCategory(model, current, readNavOpen()),
  );
  const started = useRef(false);

  useEffect(() => {
    if (!started.current) return;
    setOpen((was) => openCategoryAfterChange(model, current, was));
  }, [model, current]);

  useEffect(() => {
    if (started.current) writeNavOpen(open);
    started.current = true;
  }, [open]);

  return (
    <nav class="side" aria-label="Main menu">
      <div class="side-brand">
        <BrandMark />
        <span class="side-name">Gantrex</span>
      </div>
      <div class="side-scroll">
        {model.top.map((item) => (
          <EntryLink key={item.page} item={item} current={item.page === current} top />
        ))}
        {model.categories.map((category) => {
          const expanded = open === category.id;
          const holdsCurrent = category.entries.some((item) => item.page === current);
          const groupId = `side-group-${category.id}`;
          return (
            <div class="side-category" key={category.id}>
              <button
                type="button"
                class={`side-header${holdsCurrent ? ' holds-current' : ''}${category.off ? ' is-off' : ''}`}
                aria-expanded={expanded}
                aria-controls={groupId}
                data-current={holdsCurrent ? 'true' : undefined}
                onClick={() => setOpen((was) => toggleCategory(was, category.id))}
              >
                <Icon name={category.icon} />
                <span class="side-text">{category.label}</span>
                {category.off && <OffTag />}
                <span class="side-chevron">
                  <Icon name="chevron" size={16} />
                </span>
              </button>
              {expanded && (
                <div class="side-group" id={groupId}>
                  {category.entries.map((item) => (
                    <EntryLink
                      key={item.page}
                      item={item}
                      current={item.page === current}
                      top={false}
                    />
                  ))}
                </div>
              )}
            </div>
          );
        })}
      </div>
    </nav>
  );
}
