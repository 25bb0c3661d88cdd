import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import userEvent from '@testing-library/user-event';
import { useState } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';
import type { ContactKind } from './ContactField';
import { ContactField, PREVIOUS_VALUE_NOTE, contactProblem } from './ContactField';
import { PHONE_PROBLEM } from './phone';

const PHONE_EXAMPLE = 'Example: (604) 555-0123. International: +country code and number.';
const EMAIL_PROBLEM = 'Enter one email address, such as office@example.test.';

let written: string[] = [];

function Form(props: { kind: ContactKind; start?: string; stored?: string; required?: boolean }) {
  const [value, setValue] = useState(props.start ?? '');
  return (
    <form onSubmit={(event) => event.preventDefault()}>
      <ContactField
        kind={props.kind}
        label={props.kind === 'phone' ? 'Phone' : 'Email'}
        value={value}
        storedValue={props.stored}
        required={props.required}
        onChange={(next) => {
          written.push(next);
          setValue(next);
        }}
      />
      <input aria-label="Other" />
      <button type="submit">Save</button>
    </form>
  );
}

function lineOf(input: HTMLElement): string {
  const id = input.getAttribute('aria-describedby')!;
  return document.getElementById(id)!.textContent ?? '';
}

afterEach(() => {
  cleanup();
  written = [];
});

describe('contact field', () => {
  it('shows a phone problem only after the field was left, then marks it invalid', async () => {
    render(<Form kind="phone" />);
    const phone = screen.getByLabelText('Phone (optional)');
    await userEvent.type(phone, '555-0123');
    expect(lineOf(phone)).toBe(PHONE_EXAMPLE);
    expect(phone.getAttribute('aria-invalid')).toBeNull();
    await userEvent.click(screen.getByLabelText('Other'));
    expect(lineOf(phone)).toBe(PHONE_PROBLEM);
    expect(phone.getAttribute('aria-invalid')).toBe('true');
    expect(written.at(-1)).toBe('555-0123');
  });

  it('shows the problem of a field nobody visited when the form is submitted', async () => {
    render(<Form kind="email" start="office@localhost" required />);
    const email = screen.getByLabelText('Email');
    expect(lineOf(email)).toBe('Example: office@example.test');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(lineOf(email)).toBe(EMAIL_PROBLEM);
  });

  it('writes the display form back when a good phone is left, with its extension', async () => {
    render(<Form kind="phone" />);
    const phone = screen.getByLabelText('Phone (optional)');
    await userEvent.type(phone, '604.555.0123');
    await userEvent.click(screen.getByLabelText('Phone extension'));
    expect(written.at(-1)).toBe('(604) 555-0123');
    await userEvent.type(screen.getByLabelText('Phone extension'), '1a2');
    expect(written.at(-1)).toBe('(604) 555-0123 ext. 12');
    await userEvent.click(screen.getByLabelText('Other'));
    expect(written.at(-1)).toBe('(604) 555-0123 ext. 12');
    expect((phone as HTMLInputElement).value).toBe('(604) 555-0123');
    expect((screen.getByLabelText('Phone extension') as HTMLInputElement).value).toBe('12');
  });

  it('writes the stored form of an e-mail back when it is left', async () => {
    render(<Form kind="email" />);
    await userEvent.type(screen.getByLabelText('Email (optional)'), '  Dana@FakeView.TEST ');
    await userEvent.click(screen.getByLabelText('Other'));
    expect(written.at(-1)).toBe('Dana@fakeview.test');
  });

  it('shows a stored number in its display form, as lists show it, and writes nothing', () => {
    render(<Form kind="phone" start="+16045550123 ext. 12" stored="+16045550123 ext. 12" />);
    expect((screen.getByLabelText('Phone (optional)') as HTMLInputElement).value).toBe(
      '(604) 555-0123',
    );
    expect((screen.getByLabelText('Phone extension') as HTMLInputElement).value).toBe('12');
    expect(written).toEqual([]);
  });

  it('lets an unchanged old value stand, and checks it again once changed', async () => {
    render(<Form kind="phone" start="call the office" stored="call the office" />);
    const phone = screen.getByLabelText('Phone (optional)');
    fireEvent.blur(phone);
    expect(lineOf(phone)).toBe(PREVIOUS_VALUE_NOTE);
    expect(phone.getAttribute('aria-invalid')).toBeNull();
    expect(written).toEqual([]);
    await userEvent.type(phone, '!');
    await userEvent.click(screen.getByLabelText('Other'));
    expect(lineOf(phone)).toBe(PHONE_PROBLEM);
  });

  it.each([
    ['phone', 'call the office', 'call the office', false, ''],
    ['phone', 'call the office', undefined, false, PHONE_PROBLEM],
    ['email', '', undefined, true, 'Enter an email address.'],
    ['email', 'a@b.ca', 'old', true, ''],
  ] as const)('blocks saving %s %j (stored %j): %j', (kind, value, stored, required, problem) => {
    expect(contactProblem(kind, value, required, stored)).toBe(problem);
  });
});

describe('typing a phone number key by key', () => {
  const NUMBER = '(604) 555-0123';
  it.each([
    // typed into the number field, then the field is left: what is written, and the line
    ['604 555 0123', NUMBER, '', PHONE_EXAMPLE],
    ['1 604 555 0123', NUMBER, '', PHONE_EXAMPLE],
    ['(604) 555-0123 x12', `${NUMBER} ext. 12`, '12', PHONE_EXAMPLE],
    ['604-555-0123 ext. 12', `${NUMBER} ext. 12`, '12', PHONE_EXAMPLE],
    ['604.555.0123 Ext 1234', `${NUMBER} ext. 1234`, '1234', PHONE_EXAMPLE],
    ['+44 20 7946 0958 x12', '+442079460958 ext. 12', '12', PHONE_EXAMPLE],
    ['555-0123', '555-0123', '', PHONE_PROBLEM],
    ['call the office', 'call the office', '', PHONE_PROBLEM],
    ['604 555 0123 x1234567', '604 555 0123 x1234567', '', PHONE_PROBLEM],
  ])('%j gives %j', async (typed, stored, extension, line) => {
    const user = userEvent.setup();
    render(<Form kind="phone" />);
    const phone = screen.getByLabelText('Phone (optional)') as HTMLInputElement;
    await user.type(phone, typed);
    // Nothing the person typed is taken away or moved while they type.
    expect(phone.value).toBe(typed);
    await user.click(screen.getByLabelText('Other'));
    expect(written.at(-1)).toBe(stored);
    expect((screen.getByLabelText('Phone extension') as HTMLInputElement).value).toBe(extension);
    expect(lineOf(phone)).toBe(line);
  });

  it('reads a pasted number with its extension', async () => {
    const user = userEvent.setup();
    render(<Form kind="phone" />);
    await user.click(screen.getByLabelText('Phone (optional)'));
    await user.paste('604.555.0123 ext 45');
    await user.click(screen.getByLabelText('Other'));
    expect(written.at(-1)).toBe(`${NUMBER} ext. 45`);
  });

  it('edits the number of a stored value without losing its extension', async () => {
    const user = userEvent.setup();
    render(<Form kind="phone" start="(604) 555-0123 ext. 12" />);
    const phone = screen.getByLabelText('Phone (optional)');
    await user.clear(phone);
    await user.type(phone, '778 555 0199');
    await user.click(screen.getByLabelText('Other'));
    expect(written.at(-1)).toBe('(778) 555-0199 ext. 12');
  });

  it('warns when an extension is typed both inline and in the extension field', async () => {
    const user = userEvent.setup();
    render(<Form kind="phone" start="(604) 555-0123 ext. 5" />);
    await user.type(screen.getByLabelText('Phone (optional)'), ' x12');
    await user.click(screen.getByLabelText('Other'));
    expect(written.at(-1)).toBe('(604) 555-0123 x12 ext. 5');
    expect(lineOf(screen.getByLabelText('Phone (optional)'))).toBe(PHONE_PROBLEM);
  });
});
