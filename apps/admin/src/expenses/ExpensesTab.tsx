import {
  Button,
  Checkbox,
  EmptyRow,
  LoadingRows,
  RowActions,
  StatusBox,
  Table,
} from '@gantrex/theme/controls';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { useCompanyCalendar } from '../core/companyCalendar';
import { moneyWithCents } from '../core/money';
import type { ProjectTabProps } from '../core/shell/projectTabs';
import { useAction } from '../core/useAction';
import type { MilestoneChoice } from './expenseApi';
import {
  loadExpenses,
  loadMilestones,
  ReceiptNotSaved,
  saveExpense,
  saveExpenseValues,
  UNDONE_REASON,
  voidExpense,
} from './expenseApi';
import type { ExpenseForm, ExpenseRow } from './expenseRules';
import {
  categoryLabel,
  checkExpense,
  expenseFormOf,
  expenseTotals,
  isPdfPath,
  newExpenseForm,
  valuesOf,
} from './expenseRules';
import { ExpenseFormPanel } from './ExpenseFormPanel';
import { ReceiptDialog } from './ReceiptDialog';
import { VoidExpenseDialog } from './VoidExpenseDialog';
import './expenses.css';

export const SAVED = 'Expense saved.';
export const CHANGED = 'Expense changed.';
export const VOIDED = 'Expense voided. It is kept with its reason, but no longer counts.';
export const EMPTY = 'No expenses on this project yet.';
export const FINISH_FIRST = 'Save or cancel the expense you are changing first.';
const COLUMNS = 7;

function voidedLabel(count: number): string {
  return ` Show ${count} voided expense${count === 1 ? '' : 's'}`;
}

/** The Expenses tab of the project page: the project's costs other than labour, with their receipts. */
export default function ExpensesTab(props: ProjectTabProps) {
  const { client, companyId, projectId, notify, onChanged, startNewSignal } = props;
  const { error, setError, busy, run } = useAction();
  const calendar = useCompanyCalendar();
  const [rows, setRows] = useState<ExpenseRow[] | null>(null);
  const [milestones, setMilestones] = useState<MilestoneChoice[] | null>(null);
  const [form, setForm] = useState<ExpenseForm | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [fileBoxKey, setFileBoxKey] = useState(0);
  // The share of the receipt sent so far while it goes up, else null.
  const [uploading, setUploading] = useState<number | null>(null);
  const [showVoided, setShowVoided] = useState(false);
  const [voiding, setVoiding] = useState<ExpenseRow | null>(null);
  const [receiptImage, setReceiptImage] = useState<string | null>(null);

  // Answers for a project the tab no longer shows, or after it closed, are dropped.
  const loadCount = useRef(0);
  useEffect(() => () => void (loadCount.current += 1), []);

  const reload = useCallback(async () => {
    const ticket = ++loadCount.current;
    try {
      const [expenses, stages] = await Promise.all([
        loadExpenses(client, companyId, projectId),
        loadMilestones(client, companyId, projectId),
      ]);
      if (ticket !== loadCount.current) return;
      setRows(expenses);
      setMilestones(stages);
    } catch (failure) {
      if (ticket !== loadCount.current) return;
      setRows((current) => current ?? []);
      throw failure;
    }
  }, [client, companyId, projectId]);

  useEffect(() => {
    setRows(null);
    void run(reload);
  }, [reload, run]);

  // The page's milestones stand in until the tab's own read (with status and
  // the current one) arrives.
  const stages: MilestoneChoice[] =
    milestones ??
    props.milestones.map((stage) => ({ ...stage, status: 'open', is_current: false }));

  function openNew(): void {
    const current = stages.find((stage) => stage.is_current)?.id ?? null;
    setForm(newExpenseForm(calendar.today(), current));
    dropFile();
  }

  // The page's "Add expense" may also be what brought this tab up, so a
  // signal already raised when the tab opens counts too. It waits for the
  // first load, which says which milestone is the current one. A form that
  // is open stays: an edit is never thrown away by it.
  const opened = useRef(0);
  useEffect(() => {
    if (rows === null || startNewSignal === opened.current) return;
    opened.current = startNewSignal;
    if (startNewSignal === 0) return;
    if (form) {
      if (form.id) setError(FINISH_FIRST);
      return;
    }
    openNew();
  });

  function dropFile(): void {
    setFile(null);
    setFileBoxKey((key) => key + 1);
  }

  async function afterChange(): Promise<void> {
    onChanged();
    await reload();
  }

  function save(): void {
    if (!form) return;
    const editing = form.id ? ((rows ?? []).find((row) => row.id === form.id) ?? null) : null;
    void run(async () => {
      const { problem, values } = checkExpense(form, file, calendar.today());
      if (!values) throw new Error(problem);
      const target = form.id ? { id: form.id } : { project_id: projectId };
      let id: string;
      try {
        id = await saveExpense(client, companyId, target, values, file, setUploading);
      } catch (failure) {
        if (failure instanceof ReceiptNotSaved) {
          // The expense is in; what is left is attaching its receipt again.
          setForm({ ...form, id: failure.expenseId });
          dropFile();
          onChanged();
          await reload().catch(() => undefined);
        }
        throw failure;
      } finally {
        setUploading(null);
      }
      setForm(null);
      dropFile();
      if (editing) {
        notify(CHANGED, async () => {
          await saveExpenseValues(client, companyId, { id: editing.id }, valuesOf(editing), {
            receipt_path: editing.receipt_path,
          });
          await afterChange();
        });
      } else {
        notify(SAVED, async () => {
          await voidExpense(client, companyId, id, UNDONE_REASON);
          await afterChange();
        });
      }
      await afterChange();
    });
  }

  function openReceipt(path: string): void {
    void run(async () => {
      const url = await client.receiptUrl(path);
      if (isPdfPath(path)) window.open(url, '_blank', 'noopener,noreferrer');
      else setReceiptImage(url);
    });
  }

  const list = rows ?? [];
  const voidedCount = list.filter((row) => row.voided_at).length;
  const shown = showVoided ? list : list.filter((row) => !row.voided_at);
  const totals = expenseTotals(list);
  // A void expense whose milestone was removed keeps the milestone's name.
  const milestoneName = (row: ExpenseRow) =>
    row.milestone_id
      ? stages.find((stage) => stage.id === row.milestone_id)?.name
      : (row.milestone_name ?? undefined);
  const editedRow = form?.id ? list.find((row) => row.id === form.id) : undefined;

  return (
    <div class="ex-tab">
      {error && <StatusBox tone="error">{error}</StatusBox>}
      {!form && (
        <div>
          <Button variant="primary" disabled={busy} onClick={openNew}>
            Add expense
          </Button>
        </div>
      )}
      {form && (
        <ExpenseFormPanel
          form={form}
          onChange={setForm}
          milestones={stages}
          hasReceipt={Boolean(editedRow?.receipt_path)}
          file={file}
          fileBoxKey={fileBoxKey}
          onFile={setFile}
          busy={busy}
          uploading={uploading}
          onSave={save}
          onCancel={() => {
            setForm(null);
            dropFile();
          }}
        />
      )}
      <Table label="Expenses" class="ex-table" busy={busy && rows !== null}>
        <thead>
          <tr>
            <th>Date</th>
            <th>Category</th>
            <th>Vendor / note</th>
            <th class="gx-num">Amount (before tax)</th>
            <th class="gx-num">PST</th>
            <th class="gx-num">GST</th>
            <th>
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows === null ? (
            <LoadingRows columns={COLUMNS} />
          ) : shown.length === 0 ? (
            <EmptyRow columns={COLUMNS}>{EMPTY}</EmptyRow>
          ) : (
            shown.map((row) => {
              const details = [
                milestoneName(row),
                row.km !== null ? `${row.km} km` : undefined,
                row.note ?? undefined,
              ].filter(Boolean);
              return (
                <tr key={row.id} class={row.voided_at ? 'pj-void' : undefined}>
                  <td>{calendar.dayLabel(row.expense_date)}</td>
                  <td>{categoryLabel(row.category)}</td>
                  <td>
                    {row.vendor ?? '—'}
                    {details.length > 0 && <div class="ex-sub">{details.join(' · ')}</div>}
                    {row.voided_at && <div class="ex-sub">Void: {row.void_reason}</div>}
                  </td>
                  <td class="gx-num">{moneyWithCents(row.amount_cents)}</td>
                  <td class="gx-num">{row.pst_cents ? moneyWithCents(row.pst_cents) : '—'}</td>
                  <td class="gx-num">{row.gst_cents ? moneyWithCents(row.gst_cents) : '—'}</td>
                  <RowActions>
                    {row.receipt_path && (
                      <Button
                        size="small"
                        disabled={busy}
                        onClick={() => openReceipt(row.receipt_path!)}
                      >
                        Receipt
                      </Button>
                    )}
                    {!row.voided_at && (
                      <>
                        <Button
                          size="small"
                          disabled={busy}
                          onClick={() => {
                            setError('');
                            setForm(expenseFormOf(row));
                            dropFile();
                          }}
                        >
                          Edit
                        </Button>
                        <Button
                          size="small"
                          variant="danger"
                          disabled={busy}
                          onClick={() => setVoiding(row)}
                        >
                          Void
                        </Button>
                      </>
                    )}
                  </RowActions>
                </tr>
              );
            })
          )}
        </tbody>
        {rows !== null && totals.count > 0 && (
          <tfoot>
            <tr class="ex-total">
              <th scope="row" colSpan={3}>
                Total (not void)
              </th>
              <td class="gx-num">{moneyWithCents(totals.amount)}</td>
              <td class="gx-num">{totals.pst ? moneyWithCents(totals.pst) : '—'}</td>
              <td class="gx-num">{totals.gst ? moneyWithCents(totals.gst) : '—'}</td>
              <td />
            </tr>
          </tfoot>
        )}
      </Table>
      {voidedCount > 0 && (
        <Checkbox
          label={voidedLabel(voidedCount)}
          checked={showVoided}
          onChange={(event) => setShowVoided(event.currentTarget.checked)}
        />
      )}
      {voiding && (
        <VoidExpenseDialog
          expense={voiding}
          onClose={() => setVoiding(null)}
          onVoid={async (reason) => {
            await voidExpense(client, companyId, voiding.id, reason);
            setVoiding(null);
            if (form?.id === voiding.id) setForm(null);
            notify(VOIDED);
            await run(afterChange);
          }}
        />
      )}
      {receiptImage && <ReceiptDialog url={receiptImage} onClose={() => setReceiptImage(null)} />}
    </div>
  );
}
