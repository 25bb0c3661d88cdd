import type { ComponentChildren } from 'preact';

/**
 * The status tones, one meaning each in every style and mode: `ok` done or ready (green),
 * `wait` waiting on someone (amber), `bad` wrong or late (red), `neutral` nothing to do.
 */
export type Tone = 'ok' | 'wait' | 'bad' | 'neutral';

/** The classes of a pill in a tone, for a status drawn without the component. */
export function pillClass(tone: Tone, dot = false): string {
  return `gx-pill gx-tone-${tone}${dot ? ' gx-pill-dotted' : ''}`;
}

/** A short status word in its tone; `dot` puts the tone's dot in front of it. */
export function Pill({
  tone,
  dot,
  children,
}: {
  tone: Tone;
  dot?: boolean;
  children: ComponentChildren;
}) {
  return (
    <span class={pillClass(tone, dot)}>
      {dot && <span class="gx-pill-dot" aria-hidden="true" />}
      {children}
    </span>
  );
}
