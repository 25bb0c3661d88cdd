import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Select } from './Select';
import {
  DATE_NOT_REAL,
  dateFromText,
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

  it('hands on a date that is no real day as such, never as an empty box', async () => {
    const seen: string[] = [];
    function Form() {
      const [date, setDate] = useState('2026-06-30');
      return (
        <DateInput
          label="End date"
          value={date}
          today="2026-12-19"
          onInput={(event) => {
            seen.push(event.currentTarget.value);
            setDate(event.currentTarget.value);
          }}
        />
      );
    }
    render(<Form />);
    const box = screen.getByLabelText('End date') as HTMLInputElement;
    // Year-month-day, whatever the PC's language, with the day it names beside it.
    expect(box.value).toBe('2026-06-30');
    expect(box.parentElement?.textContent).toContain('Tue, Jun 30');
    await userEvent.clear(box);
    await userEvent.type(box, '2026-02-30');
    // Half typed and impossible days are no date; what was typed stays in the box.
    expect(seen.at(-1)).toBe(DATE_NOT_REAL);
    expect(seen).not.toContain('2026-02-3');
    expect(box.value).toBe('2026-02-30');
    await userEvent.clear(box);
    expect(seen.at(-1)).toBe('');
    await userEvent.type(box, '2027/3/2');
    expect(seen.at(-1)).toBe('2027-03-02');
    expect(box.parentElement?.textContent).toContain('Tue, Mar 2, 2027');
    // Leaving the box writes the date back in its one form.
    fireEvent.blur(box);
    expect(box.value).toBe('2027-03-02');
  });

  it.each([
    ['2026-03-02', '2026-03-02'],
    [' 2026.3.2 ', '2026-03-02'],
    ['2026 03 02', '2026-03-02'],
    ['', ''],
    ['2026-13-01', DATE_NOT_REAL],
    ['2025-02-29', DATE_NOT_REAL],
    ['03/02/2026', DATE_NOT_REAL],
    ['2026-03', DATE_NOT_REAL],
  ])('reads %j as %j', (typed, date) => {
    expect(dateFromText(typed)).toBe(date);
  });

  it('takes a new date from its form, and one picked on the calendar', () => {
    const seen: string[] = [];
    const { rerender } = render(
      <DateInput
        label="Start"
        value="2026-01-05"
        onInput={(e) => seen.push(e.currentTarget.value)}
      />,
    );
    const box = screen.getByLabelText('Start') as HTMLInputElement;
    rerender(
      <DateInput
        label="Start"
        value="2026-04-01"
        onInput={(e) => seen.push(e.currentTarget.value)}
      />,
    );
    expect(box.value).toBe('2026-04-01');
    const picker = box.parentElement!.querySelector('input[type=date]') as HTMLInputElement;
    fireEvent.change(picker, { target: { value: '2026-05-15' } });
    expect(seen).toEqual(['2026-05-15']);
    expect(box.value).toBe('2026-05-15');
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
