import { Button, Dialog, DialogActions, Panel } from '@gantrex/theme/controls';
import type { PayrollFormatRules } from './payroll/payrollFormats';
import type { PayrollRefusal } from './usePayrollFile';

export interface PayrollCheckPanelProps {
  rules: PayrollFormatRules;
  /** Null while the check loads. */
  problems: readonly string[] | null;
  failed: boolean;
  onRetry: () => void;
}

/** The check of the shown period's payroll file, every problem in one sentence. */
export function PayrollCheckPanel({ rules, problems, failed, onRetry }: PayrollCheckPanelProps) {
  const { service } = rules;
  return (
    <Panel title={`Before the ${service} file`}>
      {problems === null && failed ? (
        <p>
          The payroll file could not be checked.{' '}
          <Button size="small" onClick={onRetry}>
            Try again
          </Button>
        </p>
      ) : problems === null ? (
        <p aria-busy="true">Checking…</p>
      ) : problems.length === 0 ? (
        <p>
          Nothing stops the {service} file: every person in it has their {rules.numberName}.
        </p>
      ) : (
        <>
          <p>The {service} file is made once none of these is left:</p>
          <ul class="hrs-file-problems">
            {problems.map((problem) => (
              <li key={problem}>{problem}</li>
            ))}
          </ul>
        </>
      )}
    </Panel>
  );
}

/** What stopped a payroll file, in a dialog of its own. */
export function PayrollRefusalDialog({
  refusal,
  onClose,
}: {
  refusal: PayrollRefusal;
  onClose: () => void;
}) {
  return (
    <Dialog title={refusal.title} boxClass="hrs-dialog" onClose={onClose}>
      <ul class="hrs-file-problems">
        {refusal.problems.map((problem) => (
          <li key={problem}>{problem}</li>
        ))}
      </ul>
      <DialogActions>
        <Button variant="primary" onClick={onClose}>
          Close
        </Button>
      </DialogActions>
    </Dialog>
  );
}
