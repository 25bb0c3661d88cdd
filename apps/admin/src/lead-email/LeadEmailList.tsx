import { Pill } from '@gantrex/theme/controls';
import { timeStamp } from '../core/dates';
import { emailStatus, type LeadEmail } from './emailRules';

/** The lead's e-mails, newest first, each with its status. */
export function LeadEmailList({ emails }: { emails: LeadEmail[] }) {
  if (emails.length === 0) return null;
  return (
    <ul class="crm-mail-list" aria-label="Emails to this lead">
      {emails.map((email) => {
        const status = emailStatus(email);
        return (
          <li key={email.id}>
            <Pill tone={status.tone}>{status.text}</Pill> <strong>{email.subject}</strong>
            <div class="crm-lead-muted">
              {email.to_email} · {timeStamp(email.created_at)}
            </div>
          </li>
        );
      })}
    </ul>
  );
}
