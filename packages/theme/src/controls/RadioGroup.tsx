import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';

export interface RadioChoice {
  value: string;
  label: ComponentChildren;
  disabled?: boolean;
}

export interface RadioGroupProps {
  legend: ComponentChildren;
  choices: readonly RadioChoice[];
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}

/**
 * One choice of a few, all in sight. Native radios under one name, so the arrow keys move
 * the choice and Tab enters and leaves the group in one step.
 */
export function RadioGroup({
  legend,
  choices,
  value,
  onChange,
  disabled = false,
}: RadioGroupProps) {
  const name = useId();
  return (
    <fieldset class="gx-radio-group" disabled={disabled}>
      <legend>{legend}</legend>
      {choices.map((choice) => (
        <label key={choice.value} class="gx-check">
          <input
            type="radio"
            name={name}
            value={choice.value}
            checked={choice.value === value}
            disabled={choice.disabled}
            onChange={() => onChange(choice.value)}
          />
          <span>{choice.label}</span>
        </label>
      ))}
    </fieldset>
  );
}
