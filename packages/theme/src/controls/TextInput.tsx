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

/** A calendar day as YYYY-MM-DD. */
export function DateInput({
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
        <input {...rest} {...control} ref={inputRef} type="date" class={boxClass(extra)} />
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
