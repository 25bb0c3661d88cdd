import { cleanup, render, screen, within } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { useMemo, useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import { LineEditor } from './LineEditor';
import {
  type EditableLine,
  newRow,
  previewSums,
  rowFromStored,
  rowKeys,
} from '../money-rules/lineRows';
import { SumsBox } from './SumsBox';

afterEach(cleanup);

// A page's use of the editor: its rows, and the sums box beside them.
function Draft({ start }: { start: EditableLine[] }) {
  const nextKey = useMemo(() => rowKeys(), []);
  const [rows, setRows] = useState(start);
  return (
    <>
      <LineEditor label="Estimate lines" rows={rows} onChange={setRows} nextKey={nextKey} />
      <SumsBox
        sums={previewSums(rows, 500, 700)}
        gstRateBp={500}
        pstRateBp={700}
        note="Preview with today’s tax rates."
      />
    </>
  );
}

const sums = () =>
  Array.from(document.querySelectorAll('.bill-sums-box dl div')).map((row) => row.textContent);

describe('line editor', () => {
  it('prices a row as it is typed and sums the document', async () => {
    render(<Draft start={[newRow('l0')]} />);
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Line 1 description and details'), 'Trim');
    await user.clear(screen.getByLabelText('Line 1 quantity'));
    await user.type(screen.getByLabelText('Line 1 quantity'), '2.5');
    await user.type(screen.getByLabelText('Line 1 unit price'), '10.01');
    const row = screen.getAllByRole('row')[1]!;
    expect(within(row).getByText('$25.03')).toBeTruthy();
    expect(sums()).toEqual(['Subtotal$25.03', 'GST 5 %$1.25', 'PST 7 %$0.00', 'Total$26.28']);
    await user.selectOptions(screen.getByLabelText('Line 1 tax'), 'GST + PST');
    expect(sums()).toEqual(['Subtotal$25.03', 'GST 5 %$1.25', 'PST 7 %$1.75', 'Total$28.03']);
    expect(screen.getByText('Preview with today’s tax rates.')).toBeTruthy();
  });

  it('says under the box that cents go after a point, and prices nothing until then', async () => {
    render(<Draft start={[newRow('l0')]} />);
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Line 1 description and details'), 'Door');
    const price = screen.getByLabelText('Line 1 unit price');
    await user.type(price, '1 850,00');
    expect(price.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByText('Use a point for cents, e.g. 1850.00.')).toBeTruthy();
    expect(sums()[0]).toBe('Subtotal$0.00');
    await user.clear(price);
    await user.type(price, '1850.00');
    expect(price.getAttribute('aria-invalid')).toBeNull();
    expect(sums()[0]).toBe('Subtotal$1,850.00');
  });

  it('adds rows at the end and removes the chosen one, renumbering the rest', async () => {
    const stored = (position: number, description: string) =>
      rowFromStored(
        {
          position,
          description,
          quantity: 1,
          unit: null,
          unit_price_cents: 100 * position,
          amount_cents: 100 * position,
          tax_code: 'gst',
        },
        `s${position}`,
      );
    render(<Draft start={[stored(1, 'First'), stored(2, 'Second'), stored(3, 'Third')]} />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Remove line 2' }));
    expect(
      (screen.getByLabelText('Line 2 description and details') as HTMLTextAreaElement).value,
    ).toBe('Third');
    await user.click(screen.getByRole('button', { name: 'Add line' }));
    expect((screen.getByLabelText('Line 3 quantity') as HTMLInputElement).value).toBe('1');
    expect((screen.getByLabelText('Line 3 tax') as HTMLSelectElement).value).toBe('gst');
    // The new blank row counts for nothing.
    expect(sums()[0]).toBe('Subtotal$4.00');
  });

  it('keeps a stored tax code outside the list, shown as the code itself', () => {
    render(<Draft start={[{ ...newRow('l0'), taxCode: 'hst' }]} />);
    const menu = screen.getByLabelText('Line 1 tax') as HTMLSelectElement;
    expect(menu.value).toBe('hst');
    expect(Array.from(menu.options).map((option) => option.text)).toEqual([
      'hst',
      'GST',
      'GST + PST',
      'No tax',
    ]);
  });
});
