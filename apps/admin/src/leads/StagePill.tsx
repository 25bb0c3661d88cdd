import { Pill } from '@gantrex/theme/controls';
import { stageLabel, stageTone } from './leadValues';

/** A lead's stage in its tone, with a dot before the label. */
export function StagePill({ stage }: { stage: string }) {
  return <Pill tone={stageTone(stage)}>● {stageLabel(stage)}</Pill>;
}
