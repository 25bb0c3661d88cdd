import type { ContractHoldback, ProjectSummary } from './projectSummary';
import { summaryCards } from './projectSummary';

/** The project's figures as cards; their tone says whether a figure needs attention. */
export function SummaryCards({
  summary,
  holdback = null,
}: {
  summary: ProjectSummary;
  /** The holdback on the Contract card, for a project that keeps one. */
  holdback?: ContractHoldback | null;
}) {
  const cards = summaryCards(summary, holdback);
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
