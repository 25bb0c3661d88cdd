import {
  Button,
  DateInput,
  Panel,
  Pill,
  RowActions,
  Select,
  StatusBox,
  Table,
  TextInput,
} from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { useCompanyCalendar } from '../core/companyCalendar';
import { moneyWithCents } from '../core/money';
import { useAction } from '../core/useAction';
import { BudgetDialog } from './BudgetDialog';
import type { Milestone, MilestoneForm } from './milestoneRules';
import {
  cleanMilestoneName,
  MILESTONE_NAME_MAX,
  milestoneProblem,
  movedOrder,
  orderMilestones,
  pickerMilestones,
} from './milestoneRules';
import { MoveHours } from './MoveHours';
import { projectDates } from './projectDates';
import type { MilestoneRow, ProjectSummary } from './projectSummary';
import { budgetUse, hoursText } from './projectSummary';
import type { Notify } from './types';

export interface MilestonesTabProps {
  client: BackendClient;
  companyId: string;
  projectId: string;
  summary: ProjectSummary;
  milestones: Milestone[];
  myRole: string;
  notify: Notify;
  /** Loads the milestones and the summary again. */
  onChanged: () => void;
}

const NO_MILESTONES =
  'No milestones yet. Add First floor, Second floor, Roof… to see hours and cost per stage.';

function currentMessage(name: string | null): string {
  return name === null
    ? 'No milestone selected: new hours stay unassigned.'
    : `Now working on: ${name}. New hours on this project go there.`;
}

function UseBar({ use, budget }: { use: number | undefined; budget: number | null | undefined }) {
  const used = budgetUse(use, budget);
  if (!used) return null;
  return (
    <span class="pj-use-line">
      <span
        class={used.over ? 'ms-use over' : 'ms-use'}
        title={used.over ? 'Over budget' : 'Budget used'}
      >
        <span style={{ width: `${Math.min(100, used.pct)}%` }} />
      </span>{' '}
      {used.pct}%
    </span>
  );
}

const sum = (
  rows: MilestoneRow[],
  key: 'hours' | 'labour_cents' | 'expense_cents' | 'cost_cents',
) => rows.reduce((total, row) => total + (row[key] ?? 0), 0);

/** The Milestones tab: the milestone being worked on, the table with budgets, and moving hours. */
export function MilestonesTab(props: MilestonesTabProps) {
  const calendar = useCompanyCalendar();
  const { client, companyId, projectId, summary, milestones, myRole, notify, onChanged } = props;
  const { error, setError, busy, run } = useAction();
  const [form, setForm] = useState<MilestoneForm | null>(null);
  const [budgetRow, setBudgetRow] = useState<MilestoneRow | null>(null);
  const [version, setVersion] = useState(0);
  const rows = summary.milestones?.rows ?? [];
  const currentId = summary.milestones?.current_milestone_id ?? null;
  const manager = myRole === 'owner' || myRole === 'office';
  const budgetsShown = myRole === 'owner' && rows.some((row) => 'budget_cents' in row);
  const has = (key: keyof MilestoneRow) => rows.some((row) => key in row);
  const ordered = orderMilestones(milestones);
  const changed = () => {
    setVersion((n) => n + 1);
    onChanged();
  };

  const setCurrent = (id: string | null) =>
    client.rpc('milestone_set_current', {
      p_tenant_id: companyId,
      p_project_id: projectId,
      p_milestone_id: id,
    });

  function chooseCurrent(value: string) {
    const next = value === '' ? null : value;
    const before = currentId;
    void run(async () => {
      await setCurrent(next);
      notify(
        currentMessage(next === null ? null : (ordered.find((m) => m.id === next)?.name ?? '')),
        async () => {
          await setCurrent(before);
          changed();
        },
      );
      changed();
    });
  }

  function save(current: MilestoneForm) {
    void run(async () => {
      const problem = milestoneProblem(current, milestones);
      if (problem) throw new Error(problem);
      const name = cleanMilestoneName(current.name);
      await client.rpc('milestone_save', {
        p_tenant_id: companyId,
        p_milestone: {
          ...(current.id ? { id: current.id } : { project_id: projectId }),
          name,
          status: current.status,
          start_date: current.start_date || null,
          end_date: current.end_date || null,
        },
      });
      setForm(null);
      notify(current.id ? 'Milestone saved.' : `Milestone "${name}" added.`);
      changed();
    });
  }

  function move(id: string, step: -1 | 1) {
    const order = movedOrder(milestones, id, step);
    if (!order) return;
    void run(async () => {
      await client.rpc('milestone_reorder', {
        p_tenant_id: companyId,
        p_project_id: projectId,
        p_ids: order,
      });
      changed();
    });
  }

  function remove(row: MilestoneRow) {
    void run(async () => {
      await client.rpc('milestone_remove', {
        p_tenant_id: companyId,
        p_milestone_id: row.milestone_id,
      });
      notify(`Milestone "${row.name}" removed.`);
      changed();
    });
  }

  async function saveBudget(row: MilestoneRow, hours: number | null, cents: number | null) {
    await client.rpc('milestone_budget_set', {
      p_tenant_id: companyId,
      p_milestone_id: row.milestone_id,
      p_budget_hours: hours,
      p_budget_cents: cents,
    });
    notify(hours === null && cents === null ? 'Budget removed.' : 'Budget saved.');
    changed();
  }

  const showHours = has('hours');
  const showLabour = has('labour_cents');
  const showExpenses = has('expense_cents');
  const showCost = has('cost_cents');
  const columns =
    1 +
    (showHours ? 2 : 0) +
    (showLabour ? 1 : 0) +
    (showExpenses ? 1 : 0) +
    (showCost ? 2 : 0) +
    (manager ? 1 : 0);

  return (
    <div class="pj-tab">
      {error && <StatusBox tone="error">{error}</StatusBox>}
      <div class="pj-now">
        <Select
          label="Now working on"
          value={currentId ?? ''}
          disabled={busy || !manager}
          onChange={(event) => chooseCurrent(event.currentTarget.value)}
          options={[
            { value: '', label: 'Nothing selected (new hours stay unassigned)' },
            ...pickerMilestones(milestones, currentId).map((m) => ({ value: m.id, label: m.name })),
          ]}
        />
        <p class="pj-muted">
          New hours on this project (clock-in, foreman, office) get this milestone. The foreman can
          also change it on the admin phone.
        </p>
        {manager && !(form && form.id === '') && (
          <Button
            variant="primary"
            onClick={() => {
              setError('');
              setForm({ id: '', name: '', status: 'open', start_date: '', end_date: '' });
            }}
          >
            Add milestone
          </Button>
        )}
      </div>

      {form && (
        <MilestoneFormPanel
          form={form}
          busy={busy}
          onChange={setForm}
          onSave={save}
          onCancel={() => setForm(null)}
        />
      )}

      <Table label="Milestones">
        <thead>
          <tr>
            <th scope="col">Milestone</th>
            {showHours && (
              <th scope="col" class="gx-num">
                Hours
              </th>
            )}
            {showHours && <th scope="col">Hours budget</th>}
            {showLabour && (
              <th scope="col" class="gx-num">
                Labour
              </th>
            )}
            {showExpenses && (
              <th scope="col" class="gx-num">
                Expenses
              </th>
            )}
            {showCost && (
              <th scope="col" class="gx-num">
                Total cost
              </th>
            )}
            {showCost && <th scope="col">$ budget</th>}
            {manager && (
              <th scope="col">
                <span class="gx-visually-hidden">Actions</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columns}>{NO_MILESTONES}</td>
            </tr>
          ) : (
            rows.map((row) => {
              const real = row.milestone_id !== null;
              const done = row.status === 'done';
              return (
                <tr key={row.milestone_id ?? 'unassigned'} class={done ? 'inactive' : undefined}>
                  <td>
                    {real ? row.name : <em>Unassigned</em>}{' '}
                    {real && row.milestone_id === currentId && <Pill tone="ok">now</Pill>}{' '}
                    {done && <Pill tone="neutral">done</Pill>}
                    {(row.start_date || row.end_date) && (
                      <div class="pj-muted">{projectDates(row, calendar.dayLabel)}</div>
                    )}
                    {(row.missing_rate_hours ?? 0) > 0 && (
                      <div class="pj-warning">
                        {hoursText(row.missing_rate_hours ?? 0)} without a pay rate
                      </div>
                    )}
                  </td>
                  {showHours && (
                    <td class="gx-num">
                      {hoursText(row.hours ?? 0)}
                      <div class="pj-muted">{hoursText(row.approved ?? 0)} approved</div>
                    </td>
                  )}
                  {showHours && (
                    <td>
                      {row.budget_hours === null || row.budget_hours === undefined ? (
                        '—'
                      ) : (
                        <>
                          {hoursText(row.budget_hours)}{' '}
                          <UseBar use={row.hours} budget={row.budget_hours} />
                        </>
                      )}
                    </td>
                  )}
                  {showLabour && <td class="gx-num">{moneyWithCents(row.labour_cents ?? 0)}</td>}
                  {showExpenses && <td class="gx-num">{moneyWithCents(row.expense_cents ?? 0)}</td>}
                  {showCost && <td class="gx-num">{moneyWithCents(row.cost_cents ?? 0)}</td>}
                  {showCost && (
                    <td>
                      {row.budget_cents === null || row.budget_cents === undefined ? (
                        '—'
                      ) : (
                        <>
                          {moneyWithCents(row.budget_cents)}{' '}
                          <UseBar use={row.cost_cents} budget={row.budget_cents} />
                        </>
                      )}
                    </td>
                  )}
                  {manager && (
                    <RowActions>
                      {real && row.milestone_id && (
                        <MilestoneActions
                          row={row}
                          busy={busy}
                          budgets={budgetsShown}
                          onMove={(step) => move(row.milestone_id!, step)}
                          onEdit={() => {
                            const m = milestones.find((x) => x.id === row.milestone_id);
                            setError('');
                            setForm({
                              id: row.milestone_id!,
                              name: m?.name ?? row.name,
                              status: (m?.status ?? row.status) === 'done' ? 'done' : 'open',
                              start_date: m?.start_date ?? '',
                              end_date: m?.end_date ?? '',
                            });
                          }}
                          onBudget={() => setBudgetRow(row)}
                          onRemove={() => remove(row)}
                        />
                      )}
                    </RowActions>
                  )}
                </tr>
              );
            })
          )}
        </tbody>
        {rows.length > 0 && (
          <tfoot>
            <tr>
              <th scope="row">Total</th>
              {showHours && <td class="gx-num">{hoursText(sum(rows, 'hours'))}</td>}
              {showHours && <td />}
              {showLabour && <td class="gx-num">{moneyWithCents(sum(rows, 'labour_cents'))}</td>}
              {showExpenses && <td class="gx-num">{moneyWithCents(sum(rows, 'expense_cents'))}</td>}
              {showCost && <td class="gx-num">{moneyWithCents(sum(rows, 'cost_cents'))}</td>}
              {showCost && <td />}
              {manager && <td />}
            </tr>
          </tfoot>
        )}
      </Table>
      <p class="pj-muted">
        Hours and cost go to the milestone of each day's hours line (one per worker per day). Done
        milestones keep their numbers.
      </p>

      {manager && milestones.length > 0 && (
        <MoveHours
          client={client}
          companyId={companyId}
          projectId={projectId}
          milestones={milestones}
          notify={notify}
          version={version}
          onChanged={changed}
        />
      )}

      {budgetRow && (
        <BudgetDialog
          row={budgetRow}
          onSave={(hours, cents) => saveBudget(budgetRow, hours, cents)}
          onClose={() => setBudgetRow(null)}
        />
      )}
    </div>
  );
}

interface MilestoneActionsProps {
  row: MilestoneRow;
  busy: boolean;
  budgets: boolean;
  onMove: (step: -1 | 1) => void;
  onEdit: () => void;
  onBudget: () => void;
  onRemove: () => void;
}

function MilestoneActions({
  row,
  busy,
  budgets,
  onMove,
  onEdit,
  onBudget,
  onRemove,
}: MilestoneActionsProps) {
  const unused = (row.hours ?? 0) === 0 && (row.expense_cents ?? 0) === 0;
  return (
    <>
      <Button
        size="small"
        variant="quiet"
        aria-label={`Move ${row.name} up`}
        disabled={busy}
        onClick={() => onMove(-1)}
      >
        ↑
      </Button>
      <Button
        size="small"
        variant="quiet"
        aria-label={`Move ${row.name} down`}
        disabled={busy}
        onClick={() => onMove(1)}
      >
        ↓
      </Button>
      <Button size="small" disabled={busy} onClick={onEdit}>
        Edit
      </Button>
      {budgets && (
        <Button size="small" disabled={busy} onClick={onBudget}>
          Budget
        </Button>
      )}
      {unused && (
        <Button size="small" variant="danger" disabled={busy} onClick={onRemove}>
          Remove
        </Button>
      )}
    </>
  );
}

interface MilestoneFormPanelProps {
  form: MilestoneForm;
  busy: boolean;
  onChange: (form: MilestoneForm) => void;
  onSave: (form: MilestoneForm) => void;
  onCancel: () => void;
}

function MilestoneFormPanel({ form, busy, onChange, onSave, onCancel }: MilestoneFormPanelProps) {
  return (
    <Panel title={form.id ? 'Edit milestone' : 'New milestone'}>
      <form
        class="pj-form"
        onSubmit={(event) => {
          event.preventDefault();
          onSave(form);
        }}
      >
        <TextInput
          label="Name"
          autoFocus
          maxLength={MILESTONE_NAME_MAX}
          placeholder="e.g. Second floor"
          value={form.name}
          onInput={(event) => onChange({ ...form, name: event.currentTarget.value })}
        />
        <div class="pj-dates">
          <DateInput
            label="Start date (optional)"
            value={form.start_date}
            onInput={(event) => onChange({ ...form, start_date: event.currentTarget.value })}
          />
          <DateInput
            label="End date (optional)"
            value={form.end_date}
            onInput={(event) => onChange({ ...form, end_date: event.currentTarget.value })}
          />
        </div>
        {form.id && (
          <Select
            label="Status"
            value={form.status}
            onChange={(event) =>
              onChange({ ...form, status: event.currentTarget.value === 'done' ? 'done' : 'open' })
            }
            options={[
              { value: 'open', label: 'Open' },
              { value: 'done', label: 'Done (hidden from pickers)' },
            ]}
          />
        )}
        <div class="pj-form-actions">
          <Button type="submit" variant="primary" disabled={busy}>
            {busy ? 'Saving…' : 'Save milestone'}
          </Button>
          <Button onClick={onCancel}>Cancel</Button>
        </div>
      </form>
    </Panel>
  );
}
