import { Button, Dialog, DialogActions, Table } from '@gantrex/theme/controls';

export interface TableRow {
  period: string;
  value: string;
}

/** A chart's numbers as a table: one row per bucket. */
export function TableDialog({
  title,
  caption,
  rows,
  onClose,
}: {
  title: string;
  caption: string;
  rows: TableRow[];
  onClose: () => void;
}) {
  return (
    <Dialog title={title} onClose={onClose}>
      <div class="dash-table-scroll">
        <Table>
          <caption>{caption}</caption>
          <thead>
            <tr>
              <th scope="col">Period</th>
              <th scope="col" class="gx-num">
                Value
              </th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.period}>
                <td>{row.period}</td>
                <td class="gx-num">{row.value}</td>
              </tr>
            ))}
          </tbody>
        </Table>
      </div>
      <DialogActions>
        <Button onClick={onClose}>Close</Button>
      </DialogActions>
    </Dialog>
  );
}
