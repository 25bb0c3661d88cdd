-- Alder Ridge's lead e-mail beyond the introductions of the lead seed: an
-- e-mail in each state the sender leaves one in, each with its timeline
-- entry, a consent that ran out, and an address that marked us as spam.
-- Dated from today, so the lead page reads the same on any day.

begin;

create temporary table demo_mail_leads on commit drop as
select row_number() over (order by l.created_at desc, l.id) as n, l.id as lead_id, l.tenant_id,
  coalesce(nullif(split_part(l.contact_name, ' ', 1), ''), 'there') as first_name,
  lower(l.contact_email) as contact_email, coalesce(nullif(split_part(l.name, ' at ', 2), ''), l.name) as site
from public.leads l
where l.tenant_id = 'a1000000-0000-4000-8000-000000000000' and l.contact_email is not null
  and l.status in ('new', 'contacted', 'quoted')
  and not exists (select 1 from public.contact_suppressions s
    where s.tenant_id = l.tenant_id and s.value_normalized = lower(l.contact_email))
order by l.created_at desc, l.id
limit 6;

create temporary table demo_mail on commit drop as
select gen_random_uuid() as email_id, l.*, m.status, m.provider_id, m.attempts, m.last_error, m.next_attempt_at,
  now() - m.age as created_at,
  case when m.status in ('sent', 'complained') then now() - m.age + interval '2 minutes' end as sent_at,
  replace(m.subject, '{site}', l.site) as subject,
  replace(replace(m.body, '{site}', l.site), '{contact}', l.first_name) as body
from demo_mail_leads l
join (values
  -- Waiting out a busy relay: tried twice, the next try within the hour.
  (1, 'queued', null, 2, 'The relay answered: 421 4.7.0 Too many connections, try again later',
    now() + interval '40 minutes', interval '25 minutes', 'Framing for {site}',
    E'Hello {contact},\n\nFollowing up on the drawings for {site}: we can start framing in three weeks.'),
  -- Written while the office PC had no relay set: kept, not e-mailed.
  (2, 'sent', 'dry-run:demo-0001-lead.eml', 1, null, null, interval '6 days',
    'Crew dates for {site}', E'Hello {contact},\n\nHere are the crew dates we can hold for {site}.'),
  (3, 'sent', '4F2Z1K0QJ3', 1, null, null, interval '3 hours',
    'Our framing quote for {site}', E'Hello {contact},\n\nJust checking that our quote for {site} reached you.'),
  -- The relay turned the message down for good.
  (4, 'failed', null, 1, 'The relay answered: 554 5.7.1 Relay access denied', null, interval '9 days',
    'Framing for {site}', E'Hello {contact},\n\nCould we price the framing at {site}?'),
  (5, 'complained', 'Q7M2P4D9LX', 1, null, null, interval '12 days',
    'Framing crew for {site}', E'Hello {contact},\n\nWe frame new homes across the Lower Mainland. Could we price {site}?')
) m (n, status, provider_id, attempts, last_error, next_attempt_at, age, subject, body) on m.n = l.n;

insert into public.lead_emails (id, tenant_id, lead_id, to_email, subject, body, status, provider_id, attempts,
  last_error, next_attempt_at, created_by_member_id, created_at, sent_at, updated_at)
select email_id, tenant_id, lead_id, contact_email, subject, body, status, provider_id, attempts, last_error,
  next_attempt_at, 'a2000000-0000-4000-8000-000000000001', created_at, sent_at,
  coalesce(sent_at, created_at) + interval '1 minute'
from demo_mail;

-- Each one on its lead's timeline, as queueing writes it.
insert into public.lead_activities (tenant_id, lead_id, kind, body, at, by_member_id, email_id)
select tenant_id, lead_id, 'email_sent', format('“%s” to %s', subject, contact_email), created_at,
  'a2000000-0000-4000-8000-000000000001', email_id
from demo_mail;

-- The spam report put its address on the do-not-contact list.
insert into public.contact_suppressions (tenant_id, value_normalized, reason, created_at)
select tenant_id, contact_email, 'complained', sent_at + interval '1 day'
from demo_mail where status = 'complained'
on conflict do nothing;

-- The sixth contact was a customer whose two years ran out last month:
-- the office must record a new consent before it e-mails them again.
insert into public.contact_consents (tenant_id, value_normalized, basis, evidence, expires_on, recorded_by, recorded_at)
select tenant_id, contact_email, 'existing_business', 'Deck and garage framing, finished two years ago',
  current_date - 24, 'a0000000-0000-4000-8000-000000000001', now() - interval '2 years 1 month'
from demo_mail_leads where n = 6
on conflict (tenant_id, channel, value_normalized) do update
  set basis = excluded.basis, evidence = excluded.evidence, expires_on = excluded.expires_on,
    recorded_at = excluded.recorded_at;

commit;
