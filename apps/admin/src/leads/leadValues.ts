// The lead's lists of values, in the order every menu, chip row and board
// column shows them, and how each value reads.
import type { Tone } from '@gantrex/theme/controls';

export const STAGES = [
  { value: 'new', label: 'New', open: true, tone: 'wait' },
  { value: 'contacted', label: 'Contacted', open: true, tone: 'wait' },
  { value: 'quoted', label: 'Quoted', open: true, tone: 'wait' },
  { value: 'won', label: 'Won', open: false, tone: 'ok' },
  { value: 'lost', label: 'Lost', open: false, tone: 'neutral' },
] as const satisfies readonly { value: string; label: string; open: boolean; tone: Tone }[];

export type Stage = (typeof STAGES)[number]['value'];

export function isStage(value: unknown): value is Stage {
  return STAGES.some((stage) => stage.value === value);
}

/** A stage's label; an unknown stage shows as written. */
export function stageLabel(value: string): string {
  return STAGES.find((stage) => stage.value === value)?.label ?? value;
}

export function isOpenStage(value: string): boolean {
  return STAGES.find((stage) => stage.value === value)?.open ?? false;
}

export function stageTone(value: string): Tone {
  return STAGES.find((stage) => stage.value === value)?.tone ?? 'neutral';
}

export const JOB_TYPES = [
  { value: 'single_family', label: 'Single-family' },
  { value: 'multi_family', label: 'Multi-family' },
  { value: 'commercial', label: 'Commercial' },
  { value: 'other', label: 'Other' },
] as const;

/** The lead form's order. */
export const SOURCES = [
  { value: 'referral', label: 'Referral' },
  { value: 'repeat_gc', label: 'Repeat GC' },
  { value: 'website', label: 'Website' },
  { value: 'permit', label: 'City permit' },
  { value: 'other', label: 'Other' },
] as const;

export const LOST_REASONS = [
  { value: 'price', label: 'Price' },
  { value: 'timing', label: 'Timing' },
  { value: 'went_elsewhere', label: 'Went elsewhere' },
  { value: 'no_reply', label: 'No reply' },
  { value: 'other', label: 'Other' },
] as const;

export const ACTIVITY_KINDS: Record<string, string> = {
  note: 'Note',
  call: 'Call',
  text: 'Text',
  email_sent: 'Email',
  visit: 'Site visit',
  status_change: 'Stage',
  bid_sent: 'Bid sent',
};

/** What the timeline's quick form offers; stage changes and e-mails write themselves. */
export const LOGGED_KINDS = [
  { value: 'call', label: 'Call' },
  { value: 'text', label: 'Text' },
  { value: 'visit', label: 'Site visit' },
  { value: 'note', label: 'Note' },
  { value: 'bid_sent', label: 'Bid sent' },
] as const;

export function activityLabel(kind: string): string {
  return ACTIVITY_KINDS[kind] ?? kind;
}

export function labelOf(list: readonly { value: string; label: string }[], value: unknown): string {
  return list.find((entry) => entry.value === value)?.label ?? '';
}
