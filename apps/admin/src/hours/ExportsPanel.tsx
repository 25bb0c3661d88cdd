import { Button, EmptyRow, LoadingRows, Panel, RowActions, Table } from '@gantrex/theme/controls';
import { timeStamp } from '../core/dates';
import { hoursDisplay } from './hoursCell';
import type { StoredPayrollExport } from './usePayrollFile';

export interface StoredExport extends StoredPayrollExport {
  entry_count: number;
  total_hours: number;
}

export interface ExportsPanelProps {
  /** Null while loading. */
  exports: StoredExport[] | null;
  failed: boolean;
  onRetry: () => void;
  busy: boolean;
  span: (period: { start: string; end: string }) => string;
  onDownload: (stored: StoredExport) => void;
  /** The payroll file's download, when the company has a payroll service. */
  payrollFile: { label: string; onDownload: (stored: StoredExport) => void } | null;
}

/** Every stored export, each downloadable again as the same file. */
export function ExportsPanel({
  exports,
  failed,
  onRetry,
  busy,
  span,
  onDownload,
  payrollFile,
}: ExportsPanelProps) {
  return (
    <Panel title="Exports">
      <p>Every export is kept. Download gives the same file again.</p>
      <Table label="Exports">
        <thead>
          <tr>
            <th scope="col">Pay period</th>
            <th scope="col">Exported</th>
            <th scope="col" class="gx-num">
              Lines
            </th>
            <th scope="col" class="gx-num">
              Hours
            </th>
            <th scope="col">
              <span class="gx-visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {exports === null && failed ? (
            <EmptyRow columns={5}>
              The exports could not be loaded.{' '}
              <Button size="small" onClick={onRetry}>
                Try again
              </Button>
            </EmptyRow>
          ) : exports === null ? (
            <LoadingRows columns={5} rows={1} />
          ) : exports.length === 0 ? (
            <EmptyRow columns={5}>No exports yet.</EmptyRow>
          ) : (
            exports.map((stored) => (
              <tr key={stored.id}>
                <td>
                  <strong>{span({ start: stored.period_start, end: stored.period_end })}</strong>
                </td>
                <td>
                  {timeStamp(stored.created_at)}
                  {stored.replaces_created_at && <span class="hrs-sub">Correction</span>}
                </td>
                <td class="gx-num">{stored.entry_count}</td>
                <td class="gx-num">{hoursDisplay(Number(stored.total_hours))}</td>
                <RowActions>
                  <Button size="small" disabled={busy} onClick={() => onDownload(stored)}>
                    Download CSV
                  </Button>
                  {payrollFile && (
                    <Button
                      size="small"
                      disabled={busy}
                      onClick={() => payrollFile.onDownload(stored)}
                    >
                      {payrollFile.label}
                    </Button>
                  )}
                </RowActions>
              </tr>
            ))
          )}
        </tbody>
      </Table>
    </Panel>
  );
}
