import { Pill } from '@gantrex/theme/controls';
import type { StatusShown } from './documentRules';

const TONE = { ok: 'ok', wait: 'wait', bad: 'bad', off: 'neutral' } as const;

/** A document's status: a dot and its label in its tone. */
export function StatusPill({ status }: { status: StatusShown }) {
  return (
    <Pill tone={TONE[status.tone]} dot>
      {status.label}
    </Pill>
  );
}
