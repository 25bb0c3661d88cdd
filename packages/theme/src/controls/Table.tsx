import type { ComponentChildren, JSX } from 'preact';
import { SkeletonLine } from './Skeleton';

export interface TableProps extends JSX.HTMLAttributes<HTMLTableElement> {
  /** Read out as the table's name. */
  label?: string;
  /** A load is running: the rows shown may be about to change. */
  busy?: boolean;
  children: ComponentChildren;
}

/** A table of rows at the density's row height, in its framed box. */
export function Table({ label, busy = false, class: extra, children, ...rest }: TableProps) {
  return (
    <div class="gx-table-wrap">
      <table
        {...rest}
        class={typeof extra === 'string' && extra ? `gx-table ${extra}` : 'gx-table'}
        aria-label={label}
        aria-busy={busy ? 'true' : undefined}
      >
        {children}
      </table>
    </div>
  );
}

/** The cell at the end of a row with the row's buttons, kept on one line. */
export function RowActions({ children }: { children: ComponentChildren }) {
  return (
    <td class="gx-row-actions-cell">
      <div class="gx-row-actions">{children}</div>
    </td>
  );
}

/** The one row of an empty list: what the list would show, and why it shows nothing. */
export function EmptyRow({ columns, children }: { columns: number; children: ComponentChildren }) {
  return (
    <tr class="gx-table-note">
      <td colSpan={columns}>{children}</td>
    </tr>
  );
}

/** Placeholder rows while the first load runs; read out once as "Loading…". */
export function LoadingRows({ columns, rows = 3 }: { columns: number; rows?: number }) {
  return (
    <>
      {Array.from({ length: rows }, (_, row) => (
        <tr key={row} class="gx-table-loading">
          {Array.from({ length: columns }, (_, column) => (
            <td key={column}>
              {row === 0 && column === 0 && <span class="gx-visually-hidden">Loading…</span>}
              <SkeletonLine width={column === 0 ? '70%' : '45%'} />
            </td>
          ))}
        </tr>
      ))}
    </>
  );
}
