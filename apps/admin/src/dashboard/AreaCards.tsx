import { Panel } from '@gantrex/theme/controls';
import type { Route } from '../core/shell/routes';
import type { AttentionCard } from './attentionCards';

/** Every area of the company as a card, the ones that need work first. */
export function AreaCards({ cards, go }: { cards: AttentionCard[]; go: (route: Route) => void }) {
  return (
    <Panel title="Every area">
      <div class="dash-cards">
        {cards.map((card) => {
          const body = (
            <>
              <span class="dash-card-head">
                <span class="dash-card-label">{card.label}</span>
                {card.shown && <span class="dash-card-value gx-num">{card.shown}</span>}
              </span>
              <span class="dash-card-note">{card.note}</span>
            </>
          );
          const { link } = card;
          return link ? (
            <button
              type="button"
              key={card.key}
              class={`dash-card dash-card-${card.tone}`}
              onClick={() => go(link)}
            >
              {body}
            </button>
          ) : (
            <div key={card.key} class={`dash-card dash-card-${card.tone}`}>
              {body}
            </div>
          );
        })}
      </div>
    </Panel>
  );
}
