import type { ComponentChildren, JSX, Ref } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { dayLabelOf, dayTime } from './dayLabel';
import { Field } from './Field';

type InputAttributes = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, 'label' | 'type' | 'ref'>;

export interface TextInputProps extends InputAttributes {
  label: ComponentChildren;
  hideLabel?: boolean;
  help?: ComponentChildren;
  problem?: string;
  type?: 'text' | 'email' | 'password' | 'tel' | 'url';
  inputRef?: Ref<HTMLInputElement>;
  fieldClass?: string;
}

function boxClass(extra: unknown, own = 'gx-input'): string {
  return typeof extra === 'string' && extra ? `${own} ${extra}` : own;
}

/** A text box with its label and its help or problem line. */
export function TextInput({
  label,
  hideLabel,
  help,
  problem,
  type = 'text',
  inputRef,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  ...rest
}: TextInputProps) {
  return (
    <Field
      label={label}
      hideLabel={hideLabel}
      help={help}
      problem={problem}
      invalid={invalid}
      class={fieldClass}
    >
      {(control) => (
        <input {...rest} {...control} ref={inputRef} type={type} class={boxClass(extra)} />
      )}
    </Field>
  );
}

export type NumberInputProps = Omit<TextInputProps, 'type'>;

/**
 * A box for a count or a quantity. It is a text box that asks for the number pad: the browser's
 * number box would round, step and throw away what it cannot read, and our parsers say why.
 */
export function NumberInput({
  label,
  hideLabel,
  help,
  problem,
  inputRef,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  ...rest
}: NumberInputProps) {
  return (
    <Field
      label={label}
      hideLabel={hideLabel}
      help={help}
      problem={problem}
      invalid={invalid}
      class={fieldClass}
    >
      {(control) => (
        <input
          inputMode="decimal"
          {...rest}
          {...control}
          ref={inputRef}
          type="text"
          class={boxClass(extra, 'gx-input gx-number')}
        />
      )}
    </Field>
  );
}

/** A box for dollars and cents, with the dollar sign in front. */
export function MoneyInput({
  label,
  hideLabel,
  help,
  problem,
  inputRef,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  ...rest
}: NumberInputProps) {
  return (
    <Field
      label={label}
      hideLabel={hideLabel}
      help={help}
      problem={problem}
      invalid={invalid}
      class={fieldClass}
    >
      {(control) => (
        <span class="gx-affix">
          <span class="gx-affix-mark" aria-hidden="true">
            $
          </span>
          <input
            inputMode="decimal"
            {...rest}
            {...control}
            ref={inputRef}
            type="text"
            class={boxClass(extra, 'gx-input gx-number')}
          />
        </span>
      )}
    </Field>
  );
}

/**
 * What a date box hands on while its text names no real day: 2026-02-30, or
 * a date left half typed. A form that took such a box as empty would erase
 * the date it had stored; this text is not a date, so every form's date rule
 * refuses it with its own sentence.
 */
export const DATE_NOT_REAL = 'not a real date';

/** The same event, with the box reading `value`: the one field the forms take from it. */
function readingAs<E extends Event>(event: E, value: string): E {
  const bound = (target: object, key: PropertyKey) => {
    const field: unknown = Reflect.get(target, key, target);
    return typeof field === 'function' ? field.bind(target) : field;
  };
  const box = event.currentTarget as HTMLInputElement;
  const shown = new Proxy(box, {
    get: (target, key) => (key === 'value' ? value : bound(target, key)),
  });
  return new Proxy(event, {
    get: (target, key) =>
      key === 'currentTarget' || key === 'target' ? shown : bound(target, key),
  });
}

type BoxHandler = ((event: JSX.TargetedEvent<HTMLInputElement, Event>) => void) | undefined;

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/** This PC's date today, for the year in the day label. */
function localToday(): string {
  const now = new Date();
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * What a date box's text means: empty, a date (YYYY-MM-DD, also typed with
 * "/", "." or spaces and one-digit months and days), or DATE_NOT_REAL.
 */
export function dateFromText(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  const match = /^(\d{4})[-/. ]+(\d{1,2})[-/. ]+(\d{1,2})$/.exec(trimmed);
  if (!match) return DATE_NOT_REAL;
  const date = `${match[1]}-${pad(Number(match[2]))}-${pad(Number(match[3]))}`;
  return dayTime(date) === null ? DATE_NOT_REAL : date;
}

export interface DateInputProps extends NumberInputProps {
  /** Today's date where the company is, for the year in the day shown beside the box. */
  today?: string;
}

/**
 * A calendar day, read and written as YYYY-MM-DD whatever the PC's language,
 * with the day it names beside the box (Mon, Jan 5) and a button that opens
 * the calendar. Text that names no real day reaches the form as DATE_NOT_REAL,
 * never as an empty box, and stays in the box as typed.
 */
export function DateInput({
  label,
  hideLabel,
  help,
  problem,
  inputRef,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  value,
  today,
  onInput,
  onChange,
  onBlur,
  disabled,
  readOnly,
  ...rest
}: DateInputProps) {
  const stored = typeof value === 'string' ? value : '';
  const [text, setText] = useState(stored === DATE_NOT_REAL ? '' : stored);
  const picker = useRef<HTMLInputElement>(null);
  // A new date from the form (loaded, reset, or picked) replaces the text;
  // the form's DATE_NOT_REAL leaves what was typed.
  useEffect(() => {
    if (stored !== DATE_NOT_REAL && stored !== dateFromText(text)) setText(stored);
  }, [stored]);
  const date = dateFromText(text);
  const day = date && date !== DATE_NOT_REAL ? dayLabelOf(date, today ?? localToday()) : '';

  const tell = (event: JSX.TargetedEvent<HTMLInputElement, Event>, typed: string) =>
    (onInput as BoxHandler)?.(readingAs(event, dateFromText(typed)));

  return (
    <Field
      label={label}
      hideLabel={hideLabel}
      help={help}
      problem={problem}
      invalid={invalid}
      class={fieldClass}
    >
      {(control) => (
        <span class="gx-date">
          <input
            placeholder="YYYY-MM-DD"
            autoComplete="off"
            {...rest}
            {...control}
            disabled={disabled}
            readOnly={readOnly}
            value={text}
            maxLength={10}
            onInput={(event) => {
              const typed = event.currentTarget.value;
              setText(typed);
              tell(event, typed);
            }}
            onBlur={(event) => {
              // A date typed another way is written back in its one form.
              const meant = dateFromText(event.currentTarget.value);
              if (meant !== DATE_NOT_REAL && meant !== event.currentTarget.value) setText(meant);
              (onChange as BoxHandler)?.(readingAs(event, meant));
              (onBlur as BoxHandler)?.(readingAs(event, meant));
            }}
            ref={inputRef}
            type="text"
            class={boxClass(extra, 'gx-input gx-date-box')}
          />
          <span class="gx-date-day" aria-hidden="true">
            {day}
          </span>
          {!disabled && !readOnly && (
            <>
              <button
                type="button"
                class="gx-date-open"
                aria-label="Open calendar"
                title="Open calendar"
                onClick={() => {
                  const box = picker.current;
                  if (!box) return;
                  box.value = date === DATE_NOT_REAL ? '' : date;
                  try {
                    box.showPicker();
                  } catch {
                    box.focus();
                  }
                }}
              >
                <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
                  <rect
                    x="2"
                    y="3"
                    width="12"
                    height="11"
                    rx="2"
                    fill="none"
                    stroke="currentColor"
                  />
                  <path d="M2 6.5h12M5 1.5v3M11 1.5v3" stroke="currentColor" fill="none" />
                </svg>
              </button>
              <input
                ref={picker}
                type="date"
                class="gx-date-picker"
                tabIndex={-1}
                aria-hidden="true"
                aria-label="Calendar"
                min={rest.min}
                max={rest.max}
                onChange={(event) => {
                  const picked = event.currentTarget.value;
                  if (!picked) return;
                  setText(picked);
                  tell(event, picked);
                  (onChange as BoxHandler)?.(readingAs(event, picked));
                }}
              />
            </>
          )}
        </span>
      )}
    </Field>
  );
}

/** The search box of a list, with its magnifier; its label is read out, not drawn. */
export function SearchInput({
  label,
  hideLabel = true,
  help,
  problem,
  inputRef,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  ...rest
}: NumberInputProps) {
  return (
    <Field
      label={label}
      hideLabel={hideLabel}
      help={help}
      problem={problem}
      invalid={invalid}
      class={fieldClass}
    >
      {(control) => (
        <span class="gx-affix">
          <svg class="gx-affix-mark" width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
            <circle cx="11" cy="11" r="7" fill="none" stroke="currentColor" stroke-width="2.2" />
            <path d="m20 20-4-4" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" />
          </svg>
          <input {...rest} {...control} ref={inputRef} type="search" class={boxClass(extra)} />
        </span>
      )}
    </Field>
  );
}

export interface TextAreaProps extends Omit<
  JSX.TextareaHTMLAttributes<HTMLTextAreaElement>,
  'label'
> {
  label: ComponentChildren;
  hideLabel?: boolean;
  help?: ComponentChildren;
  problem?: string;
  fieldClass?: string;
}

/** A text box of several lines. */
export function TextArea({
  label,
  hideLabel,
  help,
  problem,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  ...rest
}: TextAreaProps) {
  return (
    <Field
      label={label}
      hideLabel={hideLabel}
      help={help}
      problem={problem}
      invalid={invalid}
      class={fieldClass}
    >
      {(control) => <textarea {...rest} {...control} class={boxClass(extra)} />}
    </Field>
  );
}
