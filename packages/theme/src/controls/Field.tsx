import type { ComponentChildren, VNode } from 'preact';
import { useId } from 'preact/hooks';

/** What a field hands to the box inside it. */
export interface FieldControl {
  id: string;
  'aria-invalid': 'true' | undefined;
  'aria-describedby': string | undefined;
}

export interface FieldProps {
  label: ComponentChildren;
  /** The label is read out but not drawn (a search box, a box inside a table row). */
  hideLabel?: boolean;
  /** The line under the box; the problem takes its place when there is one. */
  help?: ComponentChildren;
  /** The sentence that says what is wrong; the box is marked invalid while it is set. */
  problem?: string;
  /**
   * The caller's own `aria-invalid`, for a box whose problem shows elsewhere
   * (under a group of boxes): it marks the box invalid too.
   */
  invalid?: unknown;
  class?: string;
  children: (control: FieldControl) => VNode;
}

/** A label, its box and the line under it, tied together for screen readers. */
export function Field({
  label,
  hideLabel = false,
  help,
  problem,
  invalid,
  class: extra,
  children,
}: FieldProps) {
  const id = useId();
  const lineId = `${id}-line`;
  const hasLine = Boolean(problem) || (help !== undefined && help !== null && help !== '');
  return (
    <div class={extra ? `gx-field ${extra}` : 'gx-field'}>
      <label for={id} class={hideLabel ? 'gx-visually-hidden' : undefined}>
        {label}
      </label>
      {children({
        id,
        'aria-invalid': problem || invalid === true || invalid === 'true' ? 'true' : undefined,
        'aria-describedby': hasLine ? lineId : undefined,
      })}
      {problem ? (
        <p id={lineId} class="gx-field-problem">
          {problem}
        </p>
      ) : (
        hasLine && (
          <p id={lineId} class="gx-field-help">
            {help}
          </p>
        )
      )}
    </div>
  );
}
