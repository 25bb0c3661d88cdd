-- Lead e-mail: recording consent and the do-not-contact list, queueing with
-- each anti-spam refusal by its code and sentence, the sender's rules (what
-- is due, retries, the last try), bounce and complaint reports, and the
-- unsubscribe link.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(43);

-- A lead of Alder Ridge with a contact whose name holds a line break.
insert into public.leads (id, tenant_id, name, status, contact_name, contact_email, site_address, permit_snapshot)
values ('a9e00000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'Mail test lead', 'new',
  E'Dana\r\nBcc: x@example.test', 'Dana.Test@Example.test', E'12 Fake Lane\nSurrey BC',
  '{"builder_business": "Fake Builders Ltd", "permit_number": "BP-1"}');
create temp table fx_calls (fn text, sql text);
insert into fx_calls values
  ('crm_record_consent', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'x.calls@example.test', 'express', null, null)$$),
  ('crm_suppress_contact', $$select public.crm_suppress_contact('a1000000-0000-4000-8000-000000000000', 'email',
    'x.calls@example.test')$$),
  ('crm_queue_email', $$select public.crm_queue_email('a1000000-0000-4000-8000-000000000000',
    'a9e00000-0000-4000-8000-000000000001', null, 'x.calls@example.test', 'S', 'B')$$);
grant select on fx_calls to anon, authenticated;

-- The outcome of a call as the office.
create function pg_temp.as_office(p_sql text) returns text language sql as $$
  select gx_test.outcome('office', p_sql, 'select 1')
$$;

-- ---------------------------------------------------------------- who may call

select is(
  (select string_agg(distinct gx_test.outcome(p.persona, c.sql, 'select 1'), ' | ')
   from fx_calls c cross join (values ('foreman'), ('worker'), ('owner.b'), ('invitee')) p (persona)),
  '42501: only owners and office staff work on leads.',
  'foremen, crews, another company''s owner and strangers are refused by every function');
select is(
  (select string_agg(distinct left(gx_test.outcome('signed out', c.sql, 'select 1'), 5), ' | ') from fx_calls c),
  '42501', 'nobody signed out calls them');

-- ---------------------------------------------------------------- consent

create temp table fx_consent_refusals (label text, sql text, expected text);
insert into fx_consent_refusals values
  ('a phone channel', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'phone',
    'a@example.test', 'express', null, null)$$, '22023: consent is recorded for email addresses only.'),
  ('no address', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'not an address', 'express', null, null)$$, '22023: type a full email address.'),
  ('another basis', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'a@example.test', 'bought_list', null, null)$$,
    '22023: choose why you may email: a published business contact, an existing business or they said yes.'),
  ('existing business without an end', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000',
    'email', 'a@example.test', 'existing_business', 'Quote', null)$$,
    '22023: an existing business relationship needs its end date: 6 months after they asked for a price, 2 years after they were a customer.'),
  ('an end that has passed', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'a@example.test', 'existing_business', 'Quote', app.company_today('a1000000-0000-4000-8000-000000000000') - 1)$$,
    '22023: that end date has passed: the relationship no longer lets you email them.'),
  ('an end past two years', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'a@example.test', 'existing_business', 'Customer',
    (app.company_today('a1000000-0000-4000-8000-000000000000') + interval '2 years 1 day')::date)$$,
    '22023: an existing business relationship lasts at most two years: choose an end date by '
    || (app.company_today('a1000000-0000-4000-8000-000000000000') + interval '2 years')::date || '.'),
  ('an end on another basis', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'a@example.test', 'express', 'Said yes', app.company_today('a1000000-0000-4000-8000-000000000000') + 10)$$,
    '22023: only an existing business relationship has an end date.'),
  ('a suppressed address', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    'No.Thanks@example.test', 'express', null, null)$$,
    '23514: casl_suppressed: no.thanks@example.test is on the do-not-contact list, so no consent can be recorded for it.');
grant select on fx_consent_refusals to authenticated;
select is(pg_temp.as_office(sql), expected, 'consent refused: ' || label) from fx_consent_refusals order by label;

select is(
  gx_test.outcome('office', $$select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email',
    '  Dana.Test@Example.TEST ', 'existing_business', '  Asked for a price  ',
    (app.company_today('a1000000-0000-4000-8000-000000000000') + interval '2 years')::date)$$,
    $$select basis || '|' || evidence || '|' || (expires_on - app.company_today(tenant_id) > 700)
      || '|' || (recorded_by = 'a0000000-0000-4000-8000-000000000002')
      from public.contact_consents where value_normalized = 'dana.test@example.test'$$),
  'ok existing_business|Asked for a price|true|true',
  'a consent is kept by the lower-case address, with its evidence trimmed, an end two years ahead and who recorded it');

select gx_test.act_as('office');
select public.crm_record_consent('a1000000-0000-4000-8000-000000000000', 'email', 'dana.test@example.test',
  'express', 'Said yes on the phone', null);
select gx_test.act_as(null);
select is(
  (select string_agg(basis || '|' || coalesce(expires_on::text, 'none'), ',') from public.contact_consents
   where value_normalized = 'dana.test@example.test'),
  'express|none', 'a new record replaces the address''s earlier one');

-- ---------------------------------------------------------------- do not contact

select is(
  gx_test.outcome('office', $$select public.crm_suppress_contact('a1000000-0000-4000-8000-000000000000', 'email',
    ' Gone@Example.test'); select public.crm_suppress_contact('a1000000-0000-4000-8000-000000000000', 'email',
    'gone@example.test')$$,
    $$select count(*) || '|' || min(reason) from public.contact_suppressions where value_normalized = 'gone@example.test'$$),
  'ok 1|manual', 'marking an address do not contact twice keeps one entry');

-- ---------------------------------------------------------------- queueing: refusals

create function pg_temp.queue(p_to text, p_subject text default 'Hello {contact}', p_body text default 'Text') returns text
language sql as $$
  select format('select public.crm_queue_email(%L, %L, null, %L, %L, %L)', 'a1000000-0000-4000-8000-000000000000',
    'a9e00000-0000-4000-8000-000000000001', p_to, p_subject, p_body)
$$;

insert into public.contact_consents (tenant_id, value_normalized, basis, evidence, expires_on)
values ('a1000000-0000-4000-8000-000000000000', 'expired@example.test', 'existing_business', 'Quote',
  app.company_today('a1000000-0000-4000-8000-000000000000') - 1),
  ('a1000000-0000-4000-8000-000000000000', 'gone@example.test', 'express', 'Before they left', null);
insert into public.contact_suppressions (tenant_id, value_normalized, reason)
values ('a1000000-0000-4000-8000-000000000000', 'gone@example.test', 'manual');

create temp table fx_queue_refusals (label text, sql text, expected text);
insert into fx_queue_refusals values
  ('no consent', pg_temp.queue('nobody@example.test'),
    '23514: casl_no_consent: there is no valid consent on record to email nobody@example.test.'),
  ('a consent that ended yesterday', pg_temp.queue('Expired@example.test'),
    '23514: casl_no_consent: there is no valid consent on record to email expired@example.test.'),
  ('a suppressed address, consent or not', pg_temp.queue('gone@example.test'),
    '23514: casl_suppressed: gone@example.test may not be emailed.'),
  ('an unknown field', pg_temp.queue('dana.test@example.test', 'Hi {first_name}'),
    '22023: unknown field {first_name}. Use {builder} {contact} {address} {permit_number} {my_name} {my_company}.'),
  ('another company', format('select public.crm_queue_email(%L, %L, null, %L, %L, %L)',
    'b1000000-0000-4000-8000-000000000000', 'a9e00000-0000-4000-8000-000000000001', 'dana.test@example.test', 'S', 'B'),
    '42501: only owners and office staff work on leads.'),
  ('a lead of another company', format('select public.crm_queue_email(%L, %L, null, %L, %L, %L)',
    'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), 'dana.test@example.test', 'S', 'B'),
    'P0002: this lead is not in this company.');
grant select on fx_queue_refusals to authenticated;
select is(pg_temp.as_office(sql), expected, 'queue refused: ' || label) from fx_queue_refusals order by label;

update public.lead_profiles set mailing_address = null where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select is(pg_temp.as_office(pg_temp.queue('dana.test@example.test')),
  '23514: casl_no_mailing_address: every email must show your company’s mailing address, and none is set.',
  'queue refused without a mailing address');
update public.lead_profiles set mailing_address = E'Alder Ridge Builders Ltd.\n2240 Kingsway Avenue\nPort Coquitlam BC',
  reply_to = null where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select is(pg_temp.as_office(pg_temp.queue('dana.test@example.test')),
  '23514: casl_no_reply_to: every email needs a reply-to address, and none is set.',
  'queue refused without a reply-to address');
update public.lead_profiles set reply_to = 'office@alderridge.example.test'
where tenant_id = 'a1000000-0000-4000-8000-000000000000';

-- ---------------------------------------------------------------- queueing

select gx_test.act_as('office');
create temp table fx_queued as
select public.crm_queue_email('a1000000-0000-4000-8000-000000000000', 'a9e00000-0000-4000-8000-000000000001', null,
  ' Dana.Test@example.test', 'Framing for {address}, {contact}',
  E'Hello {contact},\n\n{builder} has permit {permit_number}. {my_name}, {my_company}. {builder}') as answer;
select gx_test.act_as(null);
select is(
  (select e.to_email || '|' || e.subject || '|' || e.body || '|' || e.status from public.lead_emails e
   join fx_queued q on e.id = (q.answer ->> 'id')::uuid),
  E'dana.test@example.test|Framing for 12 Fake Lane, Surrey BC, Dana Bcc: x@example.test|Hello Dana Bcc: x@example.test,\n\n'
  || 'Fake Builders Ltd has permit BP-1. Oscar Office, Alder Ridge Builders. Fake Builders Ltd|queued',
  'the e-mail is queued with every field filled, each value on one line');
select is(
  (select a.kind || '|' || a.body || '|' || (a.by_member_id is not null) || '|' || (l.first_contact_at = a.at)
   from public.lead_activities a join fx_queued q on a.email_id = (q.answer ->> 'id')::uuid
   join public.leads l on l.id = a.lead_id),
  'email_sent|“Framing for 12 Fake Lane, Surrey BC, Dana Bcc: x@example.test” to dana.test@example.test|true|true',
  'the timeline entry is written with it and dates the first contact');

-- The daily limit counts the company's e-mails of its own day, failed ones apart.
insert into public.crm_settings (tenant_id, email_daily_limit)
values ('a1000000-0000-4000-8000-000000000000', 0)
on conflict (tenant_id) do update set email_daily_limit = excluded.email_daily_limit;
update public.crm_settings set email_daily_limit = (select count(*) from public.lead_emails e
  where e.tenant_id = 'a1000000-0000-4000-8000-000000000000' and e.status <> 'failed'
    and e.created_at >= app.company_today(e.tenant_id)::timestamp at time zone 'America/Vancouver') + 1
where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select is(pg_temp.as_office(pg_temp.queue('dana.test@example.test')), 'ok 1', 'the last e-mail under the limit is queued');
select gx_test.act_as('office');
select public.crm_queue_email('a1000000-0000-4000-8000-000000000000', 'a9e00000-0000-4000-8000-000000000001', null,
  'dana.test@example.test', 'The last one', 'Text');
select gx_test.act_as(null);
select alike(pg_temp.as_office(pg_temp.queue('dana.test@example.test')),
  '23514: casl_daily_limit: your company has queued its % emails for today. Send the rest tomorrow.',
  'the next one is over the daily limit');
update public.lead_emails set status = 'failed' where subject = 'The last one';
select is(pg_temp.as_office(pg_temp.queue('dana.test@example.test')), 'ok 1', 'a failed e-mail does not count');
update public.crm_settings set email_daily_limit = 100 where tenant_id = 'a1000000-0000-4000-8000-000000000000';
delete from public.lead_emails where lead_id = 'a9e00000-0000-4000-8000-000000000001'
  and id <> (select (answer ->> 'id')::uuid from fx_queued);

-- ---------------------------------------------------------------- the sender

create temp table fx_due as
select m from jsonb_array_elements(app.mail_due(now() + interval '1 second', 500)) m
where m ->> 'id' = (select answer ->> 'id' from fx_queued);
select is(
  (select (m ->> 'to') || '|' || (m ->> 'sender_name') || '|' || (m ->> 'reply_to') || '|' || (m ->> 'company')
     || '|' || (m ->> 'to_name') || '|' || (m ->> 'unsubscribe_token' ~ ('^' || (m ->> 'id') || '\.[A-Za-z0-9_-]{32}$'))
   from fx_due),
  E'dana.test@example.test|Olive Owner, Alder Ridge Builders|office@alderridge.example.test|Alder Ridge Builders|Dana\r\nBcc: x@example.test|true',
  'a due e-mail comes with its sender details and its own unsubscribe token');

-- A call, then what a read finds after it (a statement of its own, so it
-- sees the call's writes).
create function pg_temp.after(p_call text, p_read text) returns text language plpgsql as $$
declare
  v_call text;
  v_read text;
begin
  execute p_call into v_call;
  execute p_read into v_read;
  return coalesce(v_call, '-') || '|' || coalesce(v_read, '-');
end
$$;
create function pg_temp.fail_once(p_at interval) returns text language sql as $$
  select pg_temp.after(format('select app.mail_result(%L, now() + %L, null, %L, true)',
      (select answer ->> 'id' from fx_queued), p_at, '421 try later'),
    format('select attempts || ''|'' || coalesce(round(extract(epoch from next_attempt_at - (now() + %L)) / 60)::text, ''-'')
      from public.lead_emails where id = %L', p_at, (select answer ->> 'id' from fx_queued)))
$$;
select is(pg_temp.fail_once(interval '0'), 'queued|1|1', 'a temporary failure waits a minute');
select is(
  (select count(*)::integer from jsonb_array_elements(app.mail_due(now() + interval '30 seconds', 500)) m
   where m ->> 'id' = (select answer ->> 'id' from fx_queued)),
  0, 'and is not due before its pause is over');
select is(
  pg_temp.fail_once(interval '1 minute') || ',' || pg_temp.fail_once(interval '6 minutes') || ','
    || pg_temp.fail_once(interval '21 minutes') || ',' || pg_temp.fail_once(interval '81 minutes'),
  'queued|2|5,queued|3|15,queued|4|60,queued|5|180', 'the pauses grow: 5, 15, 60 and 180 minutes');
select is(
  pg_temp.after($$select pg_temp.fail_once(interval '261 minutes')$$,
    format('select status || ''|'' || last_error from public.lead_emails where id = %L', (select answer ->> 'id' from fx_queued))),
  'failed|6|-|failed|421 try later', 'after the last try it is failed, with the reason');
select is(app.mail_result((select (answer ->> 'id')::uuid from fx_queued), now(), 'abc', null, false), null,
  'a result for a message no longer queued changes nothing');

-- A sent one, then its reports.
update public.lead_emails set status = 'queued', attempts = 0, last_error = null, next_attempt_at = null
where id = (select (answer ->> 'id')::uuid from fx_queued);
select is(
  pg_temp.after(format('select app.mail_result(%L, now(), ''4Xb1QZ'', null, false)', (select answer ->> 'id' from fx_queued)),
    format('select status || ''|'' || provider_id || ''|'' || attempts || ''|'' || (sent_at is not null)
      from public.lead_emails where id = %L', (select answer ->> 'id' from fx_queued))),
  'sent|sent|4Xb1QZ|1|true', 'a sent e-mail keeps the relay''s id for it');
select is(
  pg_temp.after(format('select app.mail_report(%L, ''bounced'')', (select answer ->> 'id' from fx_queued)),
    format('select e.status || ''|'' || s.reason from public.lead_emails e, public.contact_suppressions s
      where e.id = %L and s.value_normalized = ''dana.test@example.test''', (select answer ->> 'id' from fx_queued))),
  'true|bounced|bounced', 'a hard bounce marks the e-mail and puts the address on the do-not-contact list');
select is(pg_temp.as_office(pg_temp.queue('dana.test@example.test')),
  '23514: casl_suppressed: dana.test@example.test may not be emailed.', 'and the next e-mail to it is refused');
select is(app.mail_report(gen_random_uuid(), 'complained'), false, 'a report for no e-mail of ours is left');

-- A message queued before its address was unsubscribed is never sent.
insert into public.lead_emails (id, tenant_id, lead_id, to_email, subject, body)
values ('a9e00000-0000-4000-8000-0000000000e2', 'a1000000-0000-4000-8000-000000000000',
  'a9e00000-0000-4000-8000-000000000001', 'gone@example.test', 'Queued before', 'Text');
select is(
  pg_temp.after($$select count(*) from jsonb_array_elements(app.mail_due(now() + interval '1 second', 500)) m
      where m ->> 'id' = 'a9e00000-0000-4000-8000-0000000000e2'$$,
    $$select status || '|' || last_error from public.lead_emails where id = 'a9e00000-0000-4000-8000-0000000000e2'$$),
  '0|failed|The address went on the do-not-contact list before the email left.',
  'a queued e-mail to an address that went on the list is failed, not sent');

-- ---------------------------------------------------------------- unsubscribe

insert into public.contact_consents (tenant_id, value_normalized, basis, evidence)
values ('a1000000-0000-4000-8000-000000000000', 'leaving@example.test', 'express', 'Said yes');
insert into public.lead_emails (id, tenant_id, lead_id, to_email, subject, body, status)
values ('a9e00000-0000-4000-8000-0000000000e3', 'a1000000-0000-4000-8000-000000000000',
  'a9e00000-0000-4000-8000-000000000001', 'leaving@example.test', 'Sent before', 'Text', 'sent');
create temp table fx_token as select app.unsubscribe_token('a9e00000-0000-4000-8000-0000000000e3') as t;
select is(app.unsubscribe_look((select t from fx_token)),
  '{"ok": true, "email": "leaving@example.test", "already": false, "company": "Alder Ridge Builders"}',
  'a link names its e-mail''s company and address');
select is(
  (select string_agg(coalesce(app.unsubscribe_look(x)::text, 'none'), ',') from (values
    (left((select t from fx_token), 68) || case when right((select t from fx_token), 1) = 'A' then 'B' else 'A' end),
    ('a9e00000-0000-4000-8000-0000000000e4' || substr((select t from fx_token), 37)),
    ((select t from fx_token) || 'x'), (null)) v (x)),
  'none,none,none,none', 'a changed hash, another e-mail''s id, a longer token or none name nothing');
select is(
  pg_temp.after(format('select app.unsubscribe(%L) ->> ''email''', (select t from fx_token)),
    $$select reason from public.contact_suppressions where value_normalized = 'leaving@example.test'$$) || '|'
    || pg_temp.after(format('select app.unsubscribe(%L) ->> ''company''', (select t from fx_token)),
      format('select app.unsubscribe_look(%L) ->> ''already''', (select t from fx_token))),
  'leaving@example.test|unsubscribed|Alder Ridge Builders|true',
  'following the link puts the address on the list at once, and again changes nothing');
select is(pg_temp.as_office(pg_temp.queue('leaving@example.test')),
  '23514: casl_suppressed: leaving@example.test may not be emailed.', 'an unsubscribed address is refused next time');

-- ---------------------------------------------------------------- two at once at the limit

-- Two real sessions of Birchwood's owner queue the company's last e-mail of the day
-- at the same moment: the second waits for the first and is over the limit.
-- Their work is committed, so it is removed at the end.
create extension if not exists dblink;
select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('setup'), ('one'), ('two')) s (name);
select dblink_exec('setup', $$
  insert into public.leads (id, tenant_id, name) values ('a9e00000-0000-4000-8000-0000000000f1',
    'b1000000-0000-4000-8000-000000000000', 'Race lead');
  insert into public.contact_consents (tenant_id, value_normalized, basis, evidence)
  values ('b1000000-0000-4000-8000-000000000000', 'race@example.test', 'express', 'Said yes');
  insert into public.crm_settings (tenant_id, email_daily_limit) values ('b1000000-0000-4000-8000-000000000000', 100)
  on conflict (tenant_id) do nothing;
  update public.crm_settings set email_daily_limit = (select count(*) from public.lead_emails e
    where e.tenant_id = 'b1000000-0000-4000-8000-000000000000' and e.status <> 'failed'
      and e.created_at >= app.company_today(e.tenant_id)::timestamp at time zone 'America/Vancouver') + 1
  where tenant_id = 'b1000000-0000-4000-8000-000000000000'$$);
select dblink_exec(name, 'begin'),
  (select x from dblink(name, $$select set_config('request.jwt.claims',
    '{"sub": "c0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true)$$) as t (x text)),
  dblink_exec(name, 'set local role authenticated')
from (values ('one'), ('two')) s (name);
select count(*) from dblink('one', $$select public.crm_queue_email('b1000000-0000-4000-8000-000000000000',
  'a9e00000-0000-4000-8000-0000000000f1', null, 'race@example.test', 'One', 'Text')::text$$) as t (x text);
select dblink_send_query('two', $$select public.crm_queue_email('b1000000-0000-4000-8000-000000000000',
  'a9e00000-0000-4000-8000-0000000000f1', null, 'race@example.test', 'Two', 'Text')::text$$);
select pg_sleep(0.3);
select dblink_exec('one', 'commit');
create temp table fx_race as select x from dblink_get_result('two', false) as t (x text);
select alike(dblink_error_message('two'), '%casl_daily_limit%',
  'two e-mails queued at once at the limit: the second is refused');
select count(*) from dblink_get_result('two', false) as t (x text);
select dblink_exec('two', 'rollback');
select is(
  (select x from dblink('setup', $$select string_agg(subject, ',') from public.lead_emails
    where lead_id = 'a9e00000-0000-4000-8000-0000000000f1'$$) as t (x text)),
  'One', 'only the first was queued');
select dblink_exec('setup', $$
  delete from public.lead_emails where lead_id = 'a9e00000-0000-4000-8000-0000000000f1';
  delete from public.leads where id = 'a9e00000-0000-4000-8000-0000000000f1';
  delete from public.contact_consents where value_normalized = 'race@example.test';
  update public.crm_settings set email_daily_limit = 100 where tenant_id = 'b1000000-0000-4000-8000-000000000000'$$);
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

select * from finish();
rollback;
