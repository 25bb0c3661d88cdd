import { todayDate } from '../core/dates';

/** Today's date, as the lead lists count late and due dates. */
export function useLeadToday(): string {
  return todayDate();
}
