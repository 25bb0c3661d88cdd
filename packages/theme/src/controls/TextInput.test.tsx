import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Select } from './Select';
import {
  DATE_NOT_REAL,
  DateInput,
  MoneyInput,
  NumberInput,
  SearchInput,
  TextArea,
  TextInput,
} from './TextInput';

afterEach(cleanup);

/** The text of the elements that describe a box. */
function description(box: HTMLElement): string {
  return (box.getAttribute('aria-describedby') ?? '')
    .split(' ')
    .filter(Boolean)
    .map((id) => document.getElementById(id)?.textContent ?? '')
    .join(' ');
}

describe('text boxes', () => {
  it.each([
    ['text', TextInput],
    ['number', NumberInput],
    ['money', MoneyInput],
    ['date', DateInput],
    ['search', SearchInput],
    ['several lines', TextArea],
  ] as const)('a %s box is named by its label and takes typing', async (_, Box) => {
    const typed = vi.fn();
    render(
      <Box
        label="Amount"
        help="As on the receipt."
        onInput={(e) => typed(e.currentTarget.value)}
      />,
    );
    const box = screen.getByLabelText('Amount');
    await userEvent.tab();
    expect(document.activeElement).toBe(box);
    expect(description(box)).toBe('As on the receipt.');
    if (Box !== DateInput) {
      await userEvent.keyboard('12');
      expect(typed).toHaveBeenLastCalledWith('12');
    }
  });

  it('hands on a date that is no real day as such, never as an empty box', () => {
    const seen: string[] = [];
    function Form() {
      const [date, setDate] = useState('2026-06-30');
      return (
        <DateInput
          label="End date"
          value={date}
          onInput={(event) => {
            seen.push(event.currentTarget.value);
            setDate(event.currentTarget.value);
          }}
        />
      );
    }
    render(<Form />);
    const box = screen.getByLabelText('End date') as HTMLInputElement;
    // 02/30/2026 typed in the browser's date box: it reads as empty and says the input is bad.
    const typed = (value: string, badInput: boolean) => {
      Object.defineProperty(box, 'validity', { configurable: true, value: { badInput } });
      fireEvent.input(box, { target: { value } });
    };
    typed('', true);
    expect(seen).toEqual([DATE_NOT_REAL]);
    // What was typed stays in the box meanwhile.
    expect(box.value).toBe('');
    typed('2026-03-02', false);
    typed('', false);
    expect(seen).toEqual([DATE_NOT_REAL, '2026-03-02', '']);

    // From an empty box the browser sends no input at all while the typed date
    // cannot be; the keys and leaving the box tell the form instead.
    seen.length = 0;
    Object.defineProperty(box, 'validity', { configurable: true, value: { badInput: true } });
    fireEvent.keyUp(box, { key: '0' });
    fireEvent.keyUp(box, { key: '2' });
    expect(seen).toEqual([DATE_NOT_REAL]);
    Object.defineProperty(box, 'validity', { configurable: true, value: { badInput: false } });
    fireEvent.blur(box);
    expect(seen).toEqual([DATE_NOT_REAL, '']);
  });

  it('shows the problem in place of the help and marks the box invalid', () => {
    const { rerender } = render(<TextInput label="Project name" help="At most 200." value="" />);
    const box = screen.getByRole('textbox', { name: 'Project name' });
    expect(box.getAttribute('aria-invalid')).toBeNull();
    rerender(
      <TextInput
        label="Project name"
        help="At most 200."
        problem="Type a project name."
        value=""
      />,
    );
    expect(box.getAttribute('aria-invalid')).toBe('true');
    expect(description(box)).toBe('Type a project name.');
    expect(screen.queryByText('At most 200.')).toBeNull();
  });

  it.each([
    ['text', TextInput],
    ['number', NumberInput],
    ['money', MoneyInput],
    ['date', DateInput],
    ['search', SearchInput],
    ['several lines', TextArea],
  ] as const)(
    'a %s box keeps the aria-invalid its caller sets for a problem shown elsewhere',
    (_, Box) => {
      const { rerender } = render(<Box label="Location" aria-invalid="true" />);
      const box = screen.getByLabelText('Location');
      expect(box.getAttribute('aria-invalid')).toBe('true');
      rerender(<Box label="Location" aria-invalid={false} />);
      expect(box.getAttribute('aria-invalid')).toBeNull();
    },
  );

  it('keeps a hidden label as the name, and numbers ask for the number pad', () => {
    render(
      <>
        <SearchInput label="Search projects" />
        <MoneyInput label="Contract" />
      </>,
    );
    expect(screen.getByRole('searchbox', { name: 'Search projects' })).toBeTruthy();
    const money = screen.getByRole('textbox', { name: 'Contract' });
    expect(money.getAttribute('inputmode')).toBe('decimal');
    expect(money.getAttribute('aria-describedby')).toBeNull();
  });
});

describe('Select', () => {
  it('is named by its label and chosen from the keyboard', async () => {
    const chosen = vi.fn();
    render(
      <Select
        label="Colour"
        value=""
        options={[
          { value: '', label: 'None' },
          { value: 'red', label: 'Red' },
        ]}
        onChange={(e) => chosen(e.currentTarget.value)}
      />,
    );
    const list = screen.getByRole('combobox', { name: 'Colour' });
    await userEvent.tab();
    expect(document.activeElement).toBe(list);
    await userEvent.selectOptions(list, 'Red');
    expect(chosen).toHaveBeenCalledWith('red');
  });
});
