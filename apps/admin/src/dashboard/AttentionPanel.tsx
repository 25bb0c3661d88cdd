import { Button, Dialog, DialogActions, Panel } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { Route } from '../core/shell/routes';
import type { AttentionCard } from './attentionCards';
import { attentionGrid, type AttentionItem, type FillTile } from './attentionList';
import { columnsFitting, useMeasured } from './useMeasure';

type Go = (route: Route) => void;

const areas = (n: number) => `${n} ${n === 1 ? 'area' : 'areas'}`;

function ItemButton({ item, go }: { item: AttentionItem; go: Go }) {
  return (
    <button
      type="button"
      class={`dash-item dash-item-${item.colour}`}
      onClick={() => go(item.link)}
    >
      {item.count > 0 ? (
        <span class="dash-item-count gx-num">{item.count}</span>
      ) : (
        <span class="dash-item-setup">Needs setup</span>
      )}
      <span class="dash-item-text">
        <span class="dash-item-label">{item.label}</span>
        <span class="dash-item-detail">
          {item.action ? `${item.detail} · ${item.action}` : item.detail}
        </span>
      </span>
    </button>
  );
}

function FillButton({ tile, go, viewAll }: { tile: FillTile; go: Go; viewAll: () => void }) {
  if (tile.kind === 'view-all') {
    return (
      <button type="button" class="dash-item dash-item-more" onClick={viewAll}>
        <span class="dash-item-text">
          <span class="dash-item-label">View all {areas(tile.count)}</span>
          <span class="dash-item-detail">More need your attention</span>
        </span>
      </button>
    );
  }
  const { link } = tile;
  const body = (
    <span class="dash-item-text">
      <span class="dash-item-label">{tile.label}</span>
      <span class="dash-item-detail">{tile.detail}</span>
    </span>
  );
  const classes = `dash-item dash-item-${tile.kind === 'info' ? 'info' : 'clear'}`;
  return link ? (
    <button type="button" class={classes} onClick={() => go(link)}>
      {body}
    </button>
  ) : (
    <div class={classes}>{body}</div>
  );
}

interface AttentionPanelProps {
  items: AttentionItem[];
  cards: AttentionCard[];
  limit: number;
  go: Go;
}

/** "Needs your attention": the areas that ask for work, cut to fit and filled to a full row. */
export function AttentionPanel({ items, cards, limit, go }: AttentionPanelProps) {
  const [open, setOpen] = useState(false);
  const grid = useMeasured<HTMLDivElement>();
  // The grid's tiles are at least 15rem (240 px) wide with 8 px between them.
  const columns = grid.size ? columnsFitting(grid.size.width, 240, 8) : 2;
  const layout = attentionGrid(items, cards, limit, columns);
  const viewAll = () => setOpen(true);
  const total = layout.all.length;
  return (
    <Panel
      title="Needs your attention"
      actions={<span class="dash-count-badge">{areas(total)}</span>}
    >
      {total === 0 ? (
        <div class="dash-empty">
          <p class="dash-empty-title">Nothing needs you right now.</p>
          <p class="dash-muted">New problems show up here by themselves.</p>
        </div>
      ) : null}
      {total > 0 && (
        <div class="dash-items" ref={grid.ref}>
          {layout.shown.map((item) => (
            <ItemButton key={item.key} item={item} go={go} />
          ))}
          {layout.fill.map((tile) => (
            <FillButton
              key={tile.kind === 'view-all' ? 'view-all' : tile.key}
              tile={tile}
              go={go}
              viewAll={viewAll}
            />
          ))}
        </div>
      )}
      {layout.viewAllButton && (
        <Button variant="link" onClick={viewAll}>
          View all {areas(total)}
        </Button>
      )}
      {open && (
        <Dialog title={`Needs your attention · ${areas(total)}`} onClose={() => setOpen(false)}>
          <div class="dash-items dash-items-all">
            {layout.all.map((item) => (
              <ItemButton
                key={item.key}
                item={item}
                go={(route) => {
                  setOpen(false);
                  go(route);
                }}
              />
            ))}
          </div>
          <DialogActions>
            <Button onClick={() => setOpen(false)}>Close</Button>
          </DialogActions>
        </Dialog>
      )}
    </Panel>
  );
}
