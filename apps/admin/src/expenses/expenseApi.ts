// The expense tab's reads and writes through the backend client.

import type { BackendClient } from '../core/api';
import { errorText } from '../core/errorText';
import { selectAll } from '../projects/readAll';
import type { ExpenseRow, ExpenseValues } from './expenseRules';
import { EXPENSE_COLUMNS, receiptPath } from './expenseRules';

export interface MilestoneChoice {
  id: string;
  name: string;
  status: string;
  is_current: boolean;
}

export const UNDONE_REASON = 'Undone right after entering';

/** Every expense of the project, newest first: the tab's total must count them all. */
export function loadExpenses(
  client: BackendClient,
  companyId: string,
  projectId: string,
): Promise<ExpenseRow[]> {
  return selectAll<ExpenseRow>(
    client,
    'project_expenses',
    `select=${EXPENSE_COLUMNS}&tenant_id=eq.${companyId}&project_id=eq.${projectId}` +
      '&order=expense_date.desc,created_at.desc,id.desc',
  );
}

export function loadMilestones(
  client: BackendClient,
  companyId: string,
  projectId: string,
): Promise<MilestoneChoice[]> {
  return client.select<MilestoneChoice>(
    'project_milestones',
    `select=id,name,status,is_current&tenant_id=eq.${companyId}&project_id=eq.${projectId}&order=sort,name`,
  );
}

/** Who the expense is: its id when it exists, else the project it goes on. */
export type ExpenseTarget = { id: string } | { project_id: string };

export async function saveExpenseValues(
  client: BackendClient,
  companyId: string,
  target: ExpenseTarget,
  values: ExpenseValues,
  receipt?: { receipt_path: string | null },
): Promise<string> {
  const answer = await client.rpc<{ id?: unknown }>('expense_save', {
    p_tenant_id: companyId,
    p_expense: { ...target, ...values, ...receipt },
  });
  const id = answer && typeof answer === 'object' ? answer.id : undefined;
  if (typeof id !== 'string' || id === '')
    throw new Error('The backend saved the expense but did not say which.');
  return id;
}

/** A saved expense whose receipt did not reach the backend. */
export class ReceiptNotSaved extends Error {
  constructor(
    readonly expenseId: string,
    cause: unknown,
  ) {
    super(
      `The expense is saved, but its receipt was not: ${errorText(cause)} Attach the receipt again.`,
    );
    this.name = 'ReceiptNotSaved';
  }
}

/**
 * Saves the expense, then stores the chosen receipt under its id and saves
 * the path with it. Answers the expense's id; a receipt that fails after the
 * expense is saved throws ReceiptNotSaved with that id.
 */
export async function saveExpense(
  client: BackendClient,
  companyId: string,
  target: ExpenseTarget,
  values: ExpenseValues,
  file: File | null,
  onProgress?: (sent: number) => void,
): Promise<string> {
  const id = await saveExpenseValues(client, companyId, target, values);
  if (!file) return id;
  try {
    const path = receiptPath(companyId, id, file, Date.now());
    onProgress?.(0);
    await client.uploadReceipt(path, file, onProgress);
    await saveExpenseValues(client, companyId, { id }, values, { receipt_path: path });
  } catch (failure) {
    throw new ReceiptNotSaved(id, failure);
  }
  return id;
}

export async function voidExpense(
  client: BackendClient,
  companyId: string,
  expenseId: string,
  reason: string,
): Promise<void> {
  await client.rpc('expense_void', {
    p_tenant_id: companyId,
    p_expense_id: expenseId,
    p_reason: reason,
  });
}
