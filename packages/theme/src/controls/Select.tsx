import type { ComponentChildren, JSX } from 'preact';
import { Field } from './Field';

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectProps extends Omit<JSX.SelectHTMLAttributes<HTMLSelectElement>, 'label'> {
  label: ComponentChildren;
  hideLabel?: boolean;
  help?: ComponentChildren;
  problem?: string;
  options: readonly SelectOption[];
  fieldClass?: string;
}

/** A list to choose one entry from. */
export function Select({
  label,
  hideLabel,
  help,
  problem,
  options,
  fieldClass,
  class: extra,
  'aria-invalid': invalid,
  ...rest
}: SelectProps) {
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
        <select
          {...rest}
          {...control}
          class={typeof extra === 'string' && extra ? `gx-input ${extra}` : 'gx-input'}
        >
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}
