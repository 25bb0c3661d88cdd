import type { ComponentChildren } from 'preact';

/** The status tones: good, waiting, bad, and neither. */
export type Tone = 'ok' | 'wait' | 'bad' | 'neutral';

/** A short status word in its tone. */
export function Pill({ tone, children }: { tone: Tone; children: ComponentChildren }) {
  return <span class={`gx-pill gx-tone-${tone}`}>{children}</span>;
}
