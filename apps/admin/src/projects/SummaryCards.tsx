import type { ProjectSummary } from './projectSummary';
import { summaryCards } from './projectSummary';

/** The project's figures as cards; their tone says whether a figure needs attention. */
export function SummaryCards({
  summary,
  contractNote = '',
}: {
  summary: ProjectSummary;
  /** More to say on the Contract card, such as the holdback held. */
  contractNote?: string;
}) {
  const cards = summaryCards(summary, contractNote);
  if (cards.length === 0) return null;
  return (
    <div class="pj-kpis">
      {cards.map((card) => (
        <div key={card.key} class={`pj-kpi pj-kpi-${card.tone}`} data-kpi={card.key}>
          <span class="pj-kpi-label">{card.label}</span>
          <strong class="pj-kpi-value gx-num">{card.value}</strong>
          <span class="pj-kpi-note">{card.note}</span>
        </div>
      ))}
    </div>
  );
}
