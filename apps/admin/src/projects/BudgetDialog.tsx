import { Button, DialogActions, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import { useAction } from '../core/useAction';
import { parseBudget } from './milestoneRules';
import type { MilestoneRow } from './projectSummary';
import { ProjectDialog } from './ProjectDialog';

export interface BudgetDialogProps {
  row: MilestoneRow;
  /** Saves the budget (nulls remove it) and says what happened. */
  onSave: (hours: number | null, cents: number | null) => Promise<void>;
  onClose: () => void;
}

/** Whole cents as dollars with two decimals: 4200000 → 42000.00. */
function twoDecimals(cents: number): string {
  return `${Math.floor(cents / 100)}.${String(cents % 100).padStart(2, '0')}`;
}

/** The owner's budget of one milestone: hours and money, either left empty for none. */
export function BudgetDialog({ row, onSave, onClose }: BudgetDialogProps) {
  const { error, busy, run } = useAction();
  const [hours, setHours] = useState(
    row.budget_hours === null || row.budget_hours === undefined ? '' : String(row.budget_hours),
  );
  const [dollars, setDollars] = useState(
    row.budget_cents === null || row.budget_cents === undefined
      ? ''
      : twoDecimals(row.budget_cents),
  );

  function save() {
    void run(async () => {
      const budget = parseBudget(hours, dollars);
      if (budget.problem) throw new Error(budget.problem);
      await onSave(budget.hours, budget.cents);
      onClose();
    });
  }

  return (
    <ProjectDialog title={`Budget: ${row.name}`} onClose={onClose}>
      <form
        class="pj-form"
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        <p>Only you (the owner) see budgets. Leave both empty to remove the budget.</p>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <TextInput
          label="Budget hours"
          inputMode="decimal"
          placeholder="e.g. 320"
          value={hours}
          onInput={(event) => setHours(event.currentTarget.value)}
        />
        <TextInput
          label="Budget $ (labour + expenses)"
          inputMode="decimal"
          placeholder="e.g. 42,000"
          value={dollars}
          onInput={(event) => setDollars(event.currentTarget.value)}
        />
        <DialogActions>
          <Button onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" busy={busy}>
            Save budget
          </Button>
        </DialogActions>
      </form>
    </ProjectDialog>
  );
}
