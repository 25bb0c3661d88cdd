import { Button, Checkbox, Skeleton, StatusBox } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { wholeDollars } from '../core/money';
import type { PageProps } from '../core/shell/pages';
import { routeHash } from '../core/shell/routes';
import { leadErrorText } from './leadErrorText';
import { STAGES, stageLabel } from './leadValues';
import {
  contactMarks,
  leadValueCents,
  openTotals,
  pipelineColumns,
  pipelineQuery,
  readPipelineLead,
  type PipelineColumn,
  type PipelineLead,
} from './pipeline';
import { useLeadAction } from './useLeadAction';
import './leads.css';

/** The type a dragged card carries its lead id in. */
const DRAG_TYPE = 'text/plain';

type PipelinePageProps = Pick<PageProps, 'client' | 'companyId' | 'go' | 'notify'>;

function cardLine(lead: PipelineLead): string {
  let line = wholeDollars(leadValueCents(lead));
  if (lead.probability_pct !== null) line += ` · ${lead.probability_pct}%`;
  if (lead.next_action) line += ` · ${lead.next_action}`;
  if (lead.follow_up_on) line += ` · ${lead.follow_up_on}`;
  return line;
}

/** The pipeline board: a column per stage with totals, moved by menu or by dragging, with Undo. */
export function PipelinePage({ client, companyId, go, notify }: PipelinePageProps) {
  const [leads, setLeads] = useState<PipelineLead[] | null>(null);
  const [showClosed, setShowClosed] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [target, setTarget] = useState<string | null>(null);
  const { error, setError, busy, run } = useLeadAction();
  const latest = useRef(0);

  useEffect(() => {
    const ticket = ++latest.current;
    client
      .select('leads', pipelineQuery(companyId))
      .then((rows) => {
        if (ticket === latest.current) setLeads(rows.flatMap((row) => readPipelineLead(row) ?? []));
      })
      .catch((failure: unknown) => {
        if (ticket === latest.current) setError(leadErrorText(failure));
      });
    return () => {
      latest.current += 1;
    };
  }, [client, companyId, reloads, setError]);

  const reload = () => setReloads((count) => count + 1);

  async function setStage(lead: PipelineLead, stage: string): Promise<void> {
    const changed = await client.update(
      'leads',
      `id=eq.${encodeURIComponent(lead.id)}&tenant_id=eq.${encodeURIComponent(companyId)}`,
      { status: stage },
    );
    if (changed.length === 0) throw new Error('Not allowed: this lead could not be changed.');
  }

  // The card stays where it is until the backend has taken the move.
  function move(lead: PipelineLead, stage: string): void {
    if (stage === lead.status || busy) return;
    const previous = lead.status;
    void run(async () => {
      await setStage(lead, stage);
      notify(`“${lead.name}” moved to ${stageLabel(stage)}.`, async () => {
        await setStage(lead, previous);
        reload();
      });
      reload();
    });
  }

  function drop(column: PipelineColumn, event: DragEvent): void {
    event.preventDefault();
    setTarget(null);
    const id = event.dataTransfer?.getData(DRAG_TYPE) ?? '';
    const lead = leads?.find((candidate) => candidate.id === id);
    if (lead) move(lead, column.stage);
  }

  if (!leads) {
    return (
      <section class="crm-lead-page">
        <h1>Pipeline</h1>
        {error ? <StatusBox tone="error">{error}</StatusBox> : <Skeleton lines={8} />}
      </section>
    );
  }

  const columns = pipelineColumns(leads);
  const open = openTotals(columns);
  const shown = columns.filter((column) => showClosed || column.open);

  return (
    <section class="crm-lead-page">
      <div class="crm-lead-head">
        <h1>Pipeline</h1>
        <div class="crm-lead-actions">
          <Checkbox
            label="Show won and lost"
            checked={showClosed}
            onChange={(event) => setShowClosed(event.currentTarget.checked)}
          />
          <Button onClick={() => go({ page: 'leads' })}>List view</Button>
        </div>
      </div>
      <p>
        Open: {wholeDollars(open.totalCents)} · weighted by chance to win:{' '}
        {wholeDollars(open.weightedCents)}
      </p>

      {error && <StatusBox tone="error">{error}</StatusBox>}

      <div class="crm-board">
        {shown.map((column) => (
          <section
            key={column.stage}
            class={target === column.stage ? 'crm-board-column is-target' : 'crm-board-column'}
            aria-label={`${column.label} (${column.leads.length})`}
            onDragOver={(event) => {
              event.preventDefault();
              if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
              setTarget(column.stage);
            }}
            onDragLeave={() => setTarget((current) => (current === column.stage ? null : current))}
            onDrop={(event) => drop(column, event)}
          >
            <h2>
              {column.label} ({column.leads.length})
            </h2>
            <p class="crm-lead-muted">
              {wholeDollars(column.totalCents)}
              {column.weightedCents !== 0 && ` · ${wholeDollars(column.weightedCents)} weighted`}
            </p>
            {column.leads.map((lead) => {
              const marks = contactMarks(lead);
              return (
                <article
                  key={lead.id}
                  class="crm-board-card"
                  draggable
                  aria-label={lead.name}
                  onDragStart={(event) => {
                    event.dataTransfer?.setData(DRAG_TYPE, lead.id);
                    if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
                  }}
                >
                  <div class="crm-board-card-head">
                    <a href={routeHash({ page: 'lead', id: lead.id })}>{lead.name}</a>
                    {marks && (
                      <span class="crm-board-marks" role="img" aria-label={marks} title={marks}>
                        {lead.contact_email ? '✉' : ''}
                        {lead.contact_phone ? '☎' : ''}
                      </span>
                    )}
                  </div>
                  <p class="crm-lead-muted">{cardLine(lead)}</p>
                  <select
                    class="gx-input"
                    aria-label={`Move ${lead.name}`}
                    value=""
                    disabled={busy}
                    onChange={(event) => {
                      const stage = event.currentTarget.value;
                      event.currentTarget.value = '';
                      if (stage) move(lead, stage);
                    }}
                  >
                    <option value="">Move to…</option>
                    {STAGES.filter((stage) => stage.value !== lead.status).map((stage) => (
                      <option key={stage.value} value={stage.value}>
                        {stage.label}
                      </option>
                    ))}
                  </select>
                </article>
              );
            })}
          </section>
        ))}
      </div>
    </section>
  );
}

export default PipelinePage;
