import { useCompanyCalendar } from '../core/companyCalendar';

/** Today's date in the company's calendar, as the lead lists count late and due dates. */
export function useLeadToday(): string {
  return useCompanyCalendar().today();
}
