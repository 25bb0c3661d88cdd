import type { ComponentChildren, JSX, Ref } from 'preact';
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
 * What a date box hands on while its text names no real day: 02/30/2026, or a
 * date left half typed. The browser reads such a box as empty, and a form
 * that took that at its word would erase the date it had stored; this text
 * is not a date, so every form's date rule refuses it with its own sentence.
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

/** What a date box holds: its date, empty, or DATE_NOT_REAL for text that is no day. */
function dateOf(box: HTMLInputElement): string {
  return box.validity?.badInput ? DATE_NOT_REAL : box.value;
}

function relay(handler: BoxHandler): BoxHandler {
  if (!handler) return undefined;
  return (event) => {
    const box = event.currentTarget;
    handler(box.validity?.badInput ? readingAs(event, DATE_NOT_REAL) : event);
  };
}

/**
 * A calendar day as YYYY-MM-DD. Text that is no real day reaches the form as
 * DATE_NOT_REAL, never as an empty box. The browser says nothing while a box
 * that was empty fills with a date that cannot be (its value stays empty), so
 * each key and the leaving of the box tell the form too.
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
  onInput,
  onChange,
  onKeyUp,
  onBlur,
  ...rest
}: NumberInputProps) {
  const told = onInput as BoxHandler;
  const sync = (event: JSX.TargetedEvent<HTMLInputElement, Event>) => {
    const now = dateOf(event.currentTarget);
    if (told && now !== (value ?? '')) told(readingAs(event, now));
  };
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
          {...rest}
          {...control}
          // The box keeps what was typed: it is only told about real dates.
          value={value === DATE_NOT_REAL ? '' : value}
          onInput={relay(onInput as BoxHandler)}
          onChange={relay(onChange as BoxHandler)}
          onKeyUp={(event) => {
            (onKeyUp as BoxHandler)?.(event);
            sync(event);
          }}
          onBlur={(event) => {
            (onBlur as BoxHandler)?.(event);
            sync(event);
          }}
          ref={inputRef}
          type="date"
          class={boxClass(extra)}
        />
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
