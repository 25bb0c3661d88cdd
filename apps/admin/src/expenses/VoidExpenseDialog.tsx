import { Button, DialogActions, StatusBox, TextInput } from '@gantrex/theme/controls';
import { useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { moneyWithCents } from '../core/money';
import { useAction } from '../core/useAction';
import { ProjectDialog } from '../projects/ProjectDialog';
import type { ExpenseRow } from './expenseRules';
import { categoryLabel, REASON_MAX, reasonProblem } from './expenseRules';

export interface VoidExpenseDialogProps {
  expense: ExpenseRow;
  /** Voids with the trimmed reason; a failure stays in the dialog. */
  onVoid: (reason: string) => Promise<void>;
  onClose: () => void;
}

export function VoidExpenseDialog({ expense, onVoid, onClose }: VoidExpenseDialogProps) {
  const calendar = useCompanyCalendar();
  const [reason, setReason] = useState('');
  const { error, busy, run } = useAction();

  function submit(): void {
    void run(async () => {
      const problem = reasonProblem(reason);
      if (problem) throw new Error(problem);
      await onVoid(reason.trim());
    });
  }

  return (
    <ProjectDialog title="Void this expense?" onClose={onClose}>
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <p>
          {categoryLabel(expense.category)} · {moneyWithCents(expense.amount_cents)} ·{' '}
          {calendar.dayLabel(expense.expense_date)}. It is kept with your reason and stops counting.
          It cannot be edited or brought back; enter it again if needed.
        </p>
        {error && <StatusBox tone="error">{error}</StatusBox>}
        <TextInput
          label="Reason"
          data-autofocus
          value={reason}
          maxLength={REASON_MAX}
          placeholder="Entered on the wrong project"
          onInput={(event) => setReason(event.currentTarget.value)}
        />
        <DialogActions>
          <Button disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" variant="danger" busy={busy}>
            Void expense
          </Button>
        </DialogActions>
      </form>
    </ProjectDialog>
  );
}
