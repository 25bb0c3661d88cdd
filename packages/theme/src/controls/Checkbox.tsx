import type { ComponentChildren, JSX } from 'preact';

export interface CheckboxProps extends Omit<
  JSX.InputHTMLAttributes<HTMLInputElement>,
  'label' | 'type'
> {
  /** The words beside the box; pressing them ticks it too. */
  label: ComponentChildren;
}

/** A tick box with its words. */
export function Checkbox({ label, class: extra, ...rest }: CheckboxProps) {
  return (
    <label class={typeof extra === 'string' && extra ? `gx-check ${extra}` : 'gx-check'}>
      <input {...rest} type="checkbox" />
      <span>{label}</span>
    </label>
  );
}
