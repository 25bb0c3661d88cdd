import type { StatusShown } from './documentRules';

/** A document's status: a dot and its label in its tone. */
export function StatusPill({ status }: { status: StatusShown }) {
  return (
    <span class={`pill ${status.tone}`}>
      <span class="pill-dot" aria-hidden="true" />
      {status.label}
    </span>
  );
}
