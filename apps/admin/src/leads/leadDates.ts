// The follow-up and bid dates as the lists show them, seen from today's
// date in the company's calendar.
import { dayLabelInYear } from '../core/companyCalendar';
import { daysBetween } from '../core/dates';
import { isOpenStage } from './leadValues';

export interface DateText {
  text: string;
  /** Drawn as a waiting pill: a follow-up that is due, a bid due soon. */
  flagged: boolean;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

// The day label gets its year when it is not this year's, so a list that
// crosses New Year does not mislead.
const dayLabel = dayLabelInYear;

/** Next follow-up: "{n} days late" and "Today" are due; a closed lead shows the plain day. */
export function followUpText(date: string | null, stage: string, today: string): DateText {
  if (!date) return { text: '', flagged: false };
  const days = daysBetween(today, date);
  if (!isOpenStage(stage) || days === null || days > 0) {
    return { text: dayLabel(date, today), flagged: false };
  }
  if (days === 0) return { text: 'Today', flagged: true };
  return { text: `${plural(-days, 'day')} late`, flagged: true };
}

/** Bid due: passed, "Today" and up to a week ahead ("In {n} days", soon); a closed lead shows the plain day. */
export function bidDueText(date: string | null, stage: string, today: string): DateText {
  if (!date) return { text: '', flagged: false };
  const days = daysBetween(today, date);
  if (!isOpenStage(stage) || days === null) return { text: dayLabel(date, today), flagged: false };
  if (days < 0) return { text: `${dayLabel(date, today)} (passed)`, flagged: false };
  if (days === 0) return { text: 'Today', flagged: true };
  if (days <= 7) return { text: `In ${plural(days, 'day')}`, flagged: true };
  return { text: dayLabel(date, today), flagged: false };
}
