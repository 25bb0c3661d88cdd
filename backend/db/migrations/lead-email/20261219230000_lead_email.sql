-- Lead e-mail under Canada's anti-spam law: how an office records that it may
-- e-mail an address, the do-not-contact list, queueing an e-mail to a lead,
-- and the rules the backend's mail sender, its bounce reader and the public
-- unsubscribe function run.
--
-- An e-mail is queued only with a valid consent, to an address that is not
-- on the do-not-contact list, with the sender details the law asks for and
-- under the company's daily limit. The sender takes what is due, renders it
-- and records the relay's answer; a stop between the two leaves the message
-- queued, so nothing is lost.

-- ---------------------------------------------------------------- tables

-- When a queued message is tried next after a temporary failure (null: at
-- once).
alter table public.lead_emails add column next_attempt_at timestamptz;

-- How many lead e-mails the company may queue in one of its days.
alter table public.crm_settings add column email_daily_limit integer not null default 100,
  add constraint chk_crm_settings_email_daily_limit check (email_daily_limit between 0 and 100000);

-- The key of the unsubscribe links' keyed hash: a link names its e-mail and
-- proves it was made here, so nothing of it is stored. Made once per
-- database; no page role can read it.
create table app.mail_keys (
  id boolean primary key default true,
  unsubscribe_key bytea not null default extensions.gen_random_bytes(32),
  constraint chk_mail_keys_one_row check (id)
);
insert into app.mail_keys default values;
revoke all on app.mail_keys from public, anon, authenticated;

-- ---------------------------------------------------------------- shared rules

-- The e-mail as the lists keep it: trimmed and in lower case.
create function app.email_normalized(p_value text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select lower(btrim(p_value, E' \t\n\r\f\x0b'))
$$;

-- Whether the company may e-mail the address on a recorded consent: one
-- without an end date, or whose end date is today or later.
create function app.email_consent_valid(p_tenant_id uuid, p_address text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.contact_consents c
    where c.tenant_id = p_tenant_id and c.channel = 'email' and c.value_normalized = p_address
      and (c.expires_on is null or c.expires_on >= app.company_today(p_tenant_id)))
$$;

create function app.email_suppressed(p_tenant_id uuid, p_address text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.contact_suppressions s
    where s.tenant_id = p_tenant_id and s.channel = 'email' and s.value_normalized = p_address)
$$;

-- The link token of one e-mail: its id, a point and 32 characters of the
-- keyed hash of the id (24 bytes in URL-safe base64).
create function app.unsubscribe_token(p_email_id uuid) returns text
language sql stable security definer
set search_path = ''
as $$
  select p_email_id::text || '.' || translate(encode(substr(extensions.hmac(convert_to(p_email_id::text, 'UTF8'), k.unsubscribe_key,
    'sha256'), 1, 24), 'base64'), '+/', '-_')
  from app.mail_keys k
$$;

-- The e-mail a link token names, or null when the token is not one of ours.
create function app.unsubscribe_email_id(p_token text) returns uuid
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_id uuid;
begin
  if p_token is null or p_token !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.[A-Za-z0-9_-]{32}$' then
    return null;
  end if;
  v_id := split_part(p_token, '.', 1)::uuid;
  if app.unsubscribe_token(v_id) <> p_token then
    return null;
  end if;
  return v_id;
end
$$;

revoke execute on function app.email_normalized(text), app.email_consent_valid(uuid, text),
  app.email_suppressed(uuid, text), app.unsubscribe_token(uuid), app.unsubscribe_email_id(text) from public;
grant execute on function app.email_normalized(text) to anon, authenticated, service_role;
grant execute on function app.email_consent_valid(uuid, text),
  app.email_suppressed(uuid, text) to authenticated, service_role;
grant execute on function app.unsubscribe_token(uuid), app.unsubscribe_email_id(text) to service_role;

-- ---------------------------------------------------------------- consent and do not contact

-- Records why the company may e-mail an address: it is published as a
-- business contact, there is an existing business relationship (until an
-- end date at most two years ahead), or they said yes. A new record
-- replaces the address's earlier one; the evidence is kept with it.
create function public.crm_record_consent(p_tenant_id uuid, p_channel text, p_value text, p_basis text,
  p_evidence text, p_expires_on date)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_address text := app.email_normalized(p_value);
  v_evidence text := nullif(btrim(p_evidence, E' \t\n\r\f\x0b'), '');
  v_today date;
begin
  perform app.require_lead_writer(p_tenant_id);
  if p_channel is distinct from 'email' then
    raise exception 'consent is recorded for email addresses only.' using errcode = '22023';
  end if;
  if v_address is null or not app.is_email(v_address) then
    raise exception 'type a full email address.' using errcode = '22023';
  end if;
  if p_basis is null or p_basis not in ('published_business_contact', 'existing_business', 'express') then
    raise exception 'choose why you may email: a published business contact, an existing business or they said yes.'
      using errcode = '22023';
  end if;
  if char_length(v_evidence) > 2000 then
    raise exception 'the evidence is too long (2000 characters at most).' using errcode = '22023';
  end if;
  v_today := app.company_today(p_tenant_id);
  if p_basis = 'existing_business' then
    if p_expires_on is null then
      raise exception 'an existing business relationship needs its end date: 6 months after they asked for a price, 2 years after they were a customer.'
        using errcode = '22023';
    end if;
    if p_expires_on < v_today then
      raise exception 'that end date has passed: the relationship no longer lets you email them.' using errcode = '22023';
    end if;
    if p_expires_on > (v_today + interval '2 years')::date then
      raise exception 'an existing business relationship lasts at most two years: choose an end date by %.',
        (v_today + interval '2 years')::date using errcode = '22023';
    end if;
  elsif p_expires_on is not null then
    raise exception 'only an existing business relationship has an end date.' using errcode = '22023';
  end if;
  if app.email_suppressed(p_tenant_id, v_address) then
    raise exception 'casl_suppressed: % is on the do-not-contact list, so no consent can be recorded for it.', v_address
      using errcode = '23514';
  end if;

  insert into public.contact_consents as c (tenant_id, channel, value_normalized, basis, evidence, expires_on,
    recorded_by, recorded_at)
  values (p_tenant_id, 'email', v_address, p_basis, v_evidence, p_expires_on, auth.uid(), now())
  on conflict (tenant_id, channel, value_normalized) do update
    set basis = excluded.basis, evidence = excluded.evidence, expires_on = excluded.expires_on,
      recorded_by = excluded.recorded_by, recorded_at = excluded.recorded_at;

  return jsonb_build_object('value_normalized', v_address, 'basis', p_basis, 'expires_on', p_expires_on);
end
$$;

-- Puts an address on the company's do-not-contact list, for good. Marking
-- an address that is already there changes nothing.
create function public.crm_suppress_contact(p_tenant_id uuid, p_channel text, p_value text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_address text := app.email_normalized(p_value);
begin
  perform app.require_lead_writer(p_tenant_id);
  if p_channel is distinct from 'email' then
    raise exception 'only email addresses go on the do-not-contact list.' using errcode = '22023';
  end if;
  if v_address is null or not app.is_email(v_address) then
    raise exception 'type a full email address.' using errcode = '22023';
  end if;
  insert into public.contact_suppressions (tenant_id, channel, value_normalized, reason)
  values (p_tenant_id, 'email', v_address, 'manual')
  on conflict (tenant_id, channel, value_normalized) do nothing;
end
$$;

revoke execute on function public.crm_record_consent(uuid, text, text, text, text, date),
  public.crm_suppress_contact(uuid, text, text) from public, anon;
grant execute on function public.crm_record_consent(uuid, text, text, text, text, date),
  public.crm_suppress_contact(uuid, text, text) to authenticated, service_role;

-- ---------------------------------------------------------------- queueing

-- A field's value as it stands in the text: one line, runs of white space
-- as one space.
create function app.email_field_value(p_value text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select coalesce(btrim(regexp_replace(p_value, '[[:space:][:cntrl:]]+', ' ', 'g')), '')
$$;

-- The text with the template fields filled in.
create function app.email_fill_fields(p_text text, p_values jsonb) returns text
language plpgsql immutable parallel safe
set search_path = ''
as $$
declare
  v_text text := p_text;
  v_field record;
begin
  for v_field in select key, value from jsonb_each_text(p_values) loop
    v_text := replace(v_text, '{' || v_field.key || '}', v_field.value);
  end loop;
  return v_text;
end
$$;

-- Queues an e-mail to a lead's contact, with the template fields filled from
-- the lead and the company, and writes its timeline entry. The anti-spam law's
-- refusals carry their reason as "casl_{code}: " in the message (23514).
-- Answers the e-mail's id.
create function public.crm_queue_email(p_tenant_id uuid, p_lead_id uuid, p_template_id uuid, p_to text,
  p_subject text, p_body text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_address text := app.email_normalized(p_to);
  v_lead public.leads%rowtype;
  v_customer public.customers%rowtype;
  v_profile public.lead_profiles%rowtype;
  v_limit integer;
  v_sent_today integer;
  v_field text;
  v_values jsonb;
  v_subject text;
  v_body text;
  v_member_id uuid := app.caller_member_id(p_tenant_id);
  v_zone text;
  v_email_id uuid := gen_random_uuid();
  v_builder text;
begin
  perform app.require_lead_writer(p_tenant_id);
  select l.* into v_lead from public.leads l where l.id = p_lead_id and l.tenant_id = p_tenant_id;
  if not found then
    raise exception 'this lead is not in this company.' using errcode = 'P0002';
  end if;
  if p_template_id is not null
    and not exists (select 1 from public.email_templates t where t.id = p_template_id and t.tenant_id = p_tenant_id) then
    raise exception 'this template is not in this company.' using errcode = 'P0002';
  end if;
  if v_address is null or not app.is_email(v_address) then
    raise exception 'type a full email address.' using errcode = '22023';
  end if;
  if char_length(btrim(coalesce(p_subject, ''))) not between 1 and 200 then
    raise exception 'the subject needs 1 to 200 characters.' using errcode = '22023';
  end if;
  if char_length(btrim(coalesce(p_body, ''))) not between 1 and 10000 then
    raise exception 'the text needs 1 to 10000 characters.' using errcode = '22023';
  end if;
  v_field := coalesce(app.email_template_unknown_field(p_subject), app.email_template_unknown_field(p_body));
  if v_field is not null then
    raise exception 'unknown field {%}. Use {builder} {contact} {address} {permit_number} {my_name} {my_company}.',
      v_field using errcode = '22023';
  end if;

  if app.email_suppressed(p_tenant_id, v_address) then
    raise exception 'casl_suppressed: % may not be emailed.', v_address using errcode = '23514';
  end if;
  if not app.email_consent_valid(p_tenant_id, v_address) then
    raise exception 'casl_no_consent: there is no valid consent on record to email %.', v_address
      using errcode = '23514';
  end if;
  select p.* into v_profile from public.lead_profiles p where p.tenant_id = p_tenant_id;
  if v_profile.mailing_address is null or btrim(v_profile.mailing_address) = '' then
    raise exception 'casl_no_mailing_address: every email must show your company’s mailing address, and none is set.'
      using errcode = '23514';
  end if;
  if v_profile.reply_to is null then
    raise exception 'casl_no_reply_to: every email needs a reply-to address, and none is set.' using errcode = '23514';
  end if;

  -- Two people queueing at the same moment count each other: the company's
  -- e-mails are counted one queue at a time.
  perform pg_advisory_xact_lock(hashtextextended('gx lead e-mail queue ' || p_tenant_id::text, 0));
  v_limit := coalesce((select s.email_daily_limit from public.crm_settings s where s.tenant_id = p_tenant_id), 100);
  select t.time_zone into v_zone from public.tenants t where t.id = p_tenant_id;
  select count(*) into v_sent_today from public.lead_emails e
  where e.tenant_id = p_tenant_id and e.status <> 'failed'
    and e.created_at >= (app.company_today(p_tenant_id)::timestamp at time zone v_zone);
  if v_sent_today >= v_limit then
    raise exception 'casl_daily_limit: your company has queued its % emails for today. Send the rest tomorrow.', v_limit
      using errcode = '23514';
  end if;

  if v_lead.customer_id is not null then
    select c.* into v_customer from public.customers c where c.id = v_lead.customer_id and c.tenant_id = p_tenant_id;
  end if;
  v_builder := app.email_field_value(v_lead.permit_snapshot ->> 'builder_business');
  if v_builder = '' or lower(v_builder) = 'owner/builder' then
    v_builder := app.email_field_value(v_customer.name);
  end if;
  v_values := jsonb_build_object(
    'builder', v_builder,
    'contact', coalesce(nullif(app.email_field_value(coalesce(nullif(btrim(v_lead.contact_name), ''),
      v_customer.contact_name)), ''), 'there'),
    -- An address's lines read as one: "12 Fake Lane, Surrey BC".
    'address', app.email_field_value(regexp_replace(coalesce(nullif(btrim(v_lead.site_address), ''),
      v_lead.permit_snapshot ->> 'address'), '\s*[\r\n]+\s*', ', ', 'g')),
    'permit_number', app.email_field_value(v_lead.permit_snapshot ->> 'permit_number'),
    'my_name', coalesce(nullif(app.email_field_value((select p.display_name from public.profiles p
      where p.member_id = v_member_id)), ''), app.email_field_value(v_profile.sender_name)),
    'my_company', app.email_field_value((select t.name from public.tenants t where t.id = p_tenant_id)));
  v_subject := btrim(app.email_field_value(app.email_fill_fields(p_subject, v_values)));
  v_body := btrim(app.email_fill_fields(p_body, v_values), E' \t\n\r\f\x0b');
  if char_length(v_subject) > 200 then
    raise exception 'the subject is longer than 200 characters once its fields are filled in.' using errcode = '22023';
  end if;
  if char_length(v_body) > 20000 then
    raise exception 'the text is longer than 20000 characters once its fields are filled in.' using errcode = '22023';
  end if;

  insert into public.lead_emails (id, tenant_id, lead_id, template_id, to_email, subject, body, status,
    created_by_member_id)
  values (v_email_id, p_tenant_id, p_lead_id, p_template_id, v_address, v_subject, v_body, 'queued', v_member_id);
  insert into public.lead_activities (tenant_id, lead_id, kind, body, by_member_id, email_id)
  values (p_tenant_id, p_lead_id, 'email_sent', format('“%s” to %s', v_subject, v_address), v_member_id, v_email_id);

  return jsonb_build_object('id', v_email_id, 'status', 'queued', 'subject', v_subject);
end
$$;

revoke execute on function app.email_field_value(text), app.email_fill_fields(text, jsonb) from public;
grant execute on function app.email_field_value(text), app.email_fill_fields(text, jsonb)
  to authenticated, service_role;
revoke execute on function public.crm_queue_email(uuid, uuid, uuid, text, text, text) from public, anon;
grant execute on function public.crm_queue_email(uuid, uuid, uuid, text, text, text) to authenticated, service_role;

-- ---------------------------------------------------------------- the sender

-- The pause before the next try after `p_attempts` failed ones (1, 5, 15, 60
-- and 180 minutes); null once the tries are used up.
create function app.mail_retry_pause(p_attempts integer) returns interval
language sql immutable parallel safe
set search_path = ''
as $$
  select case p_attempts when 1 then interval '1 minute' when 2 then interval '5 minutes'
    when 3 then interval '15 minutes' when 4 then interval '1 hour' when 5 then interval '3 hours' end
$$;

-- The queued e-mails due at `p_now`, oldest first, with everything the
-- message needs: the sender details and the unsubscribe link's token. One
-- that may no longer be sent (its address went on the do-not-contact list,
-- or the sender details were removed since) is marked failed with its
-- reason instead, and not answered.
create function app.mail_due(p_now timestamptz, p_limit integer) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_answer jsonb := '[]';
  v_row record;
  v_problem text;
begin
  for v_row in
    select e.id, e.tenant_id, e.to_email, e.subject, e.body, e.attempts, t.name as company,
      coalesce(nullif(btrim(p.sender_name), ''), t.name) as sender_name, p.reply_to, p.signature, p.mailing_address,
      coalesce(nullif(btrim(l.contact_name), ''), c.contact_name) as contact_name
    from public.lead_emails e
    join public.tenants t on t.id = e.tenant_id
    left join public.lead_profiles p on p.tenant_id = e.tenant_id
    left join public.leads l on l.id = e.lead_id and l.tenant_id = e.tenant_id
    left join public.customers c on c.id = l.customer_id and c.tenant_id = l.tenant_id
    where e.status = 'queued' and coalesce(e.next_attempt_at, e.created_at) <= p_now
    order by e.created_at, e.id
    limit p_limit
    for update of e skip locked
  loop
    v_problem := case
      when app.email_suppressed(v_row.tenant_id, v_row.to_email)
        then 'The address went on the do-not-contact list before the email left.'
      when v_row.mailing_address is null or btrim(v_row.mailing_address) = ''
        then 'The company’s mailing address was removed before the email left.'
      when v_row.reply_to is null then 'The reply-to address was removed before the email left.'
    end;
    if v_problem is not null then
      update public.lead_emails set status = 'failed', last_error = v_problem, next_attempt_at = null
      where id = v_row.id;
      continue;
    end if;
    v_answer := v_answer || jsonb_build_object('id', v_row.id, 'to', v_row.to_email, 'to_name', v_row.contact_name,
      'subject', v_row.subject, 'body', v_row.body, 'attempts', v_row.attempts, 'company', v_row.company,
      'sender_name', v_row.sender_name, 'reply_to', v_row.reply_to, 'signature', v_row.signature,
      'mailing_address', btrim(v_row.mailing_address), 'unsubscribe_token', app.unsubscribe_token(v_row.id));
  end loop;
  return v_answer;
end
$$;

-- What came of one try: sent with the relay's id for it, or failed; a
-- temporary failure waits for its next try while tries are left. Only a
-- message still queued is changed, so a result recorded twice counts once.
create function app.mail_result(p_email_id uuid, p_now timestamptz, p_provider_id text, p_error text,
  p_temporary boolean)
returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_email public.lead_emails%rowtype;
  v_pause interval;
begin
  select e.* into v_email from public.lead_emails e where e.id = p_email_id for update;
  if not found or v_email.status <> 'queued' then
    return null;
  end if;
  if p_provider_id is not null then
    update public.lead_emails set status = 'sent', provider_id = left(p_provider_id, 200), sent_at = p_now,
      attempts = v_email.attempts + 1, last_error = null, next_attempt_at = null
    where id = p_email_id;
    return 'sent';
  end if;
  v_pause := case when p_temporary then app.mail_retry_pause(v_email.attempts + 1) end;
  if v_pause is null then
    update public.lead_emails set status = 'failed', attempts = v_email.attempts + 1,
      last_error = left(coalesce(p_error, 'The relay did not take the email.'), 1000), next_attempt_at = null
    where id = p_email_id;
    return 'failed';
  end if;
  update public.lead_emails set attempts = v_email.attempts + 1,
    last_error = left(coalesce(p_error, 'The relay did not take the email.'), 1000), next_attempt_at = p_now + v_pause
  where id = p_email_id;
  return 'queued';
end
$$;

-- A report that came back for a sent e-mail: `delivered`, `bounced` (a hard
-- bounce) or `complained` (marked as spam). A bounce or a complaint puts the
-- address on the company's do-not-contact list at once. Answers false when
-- no e-mail has that id.
create function app.mail_report(p_email_id uuid, p_kind text) returns boolean
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_email public.lead_emails%rowtype;
begin
  if p_kind is null or p_kind not in ('delivered', 'bounced', 'complained') then
    raise exception 'a report is delivered, bounced or complained.' using errcode = '22023';
  end if;
  select e.* into v_email from public.lead_emails e where e.id = p_email_id for update;
  if not found then
    return false;
  end if;
  if p_kind = 'delivered' then
    update public.lead_emails set status = 'delivered' where id = p_email_id and status = 'sent';
    return true;
  end if;
  -- A complaint is the last word; a bounce does not undo one.
  update public.lead_emails set status = p_kind, next_attempt_at = null
  where id = p_email_id and (p_kind = 'complained' or status <> 'complained');
  insert into public.contact_suppressions (tenant_id, channel, value_normalized, reason)
  values (v_email.tenant_id, 'email', v_email.to_email, p_kind)
  on conflict (tenant_id, channel, value_normalized) do nothing;
  return true;
end
$$;

revoke execute on function app.mail_retry_pause(integer), app.mail_due(timestamptz, integer),
  app.mail_result(uuid, timestamptz, text, text, boolean), app.mail_report(uuid, text) from public;
grant execute on function app.mail_retry_pause(integer), app.mail_due(timestamptz, integer),
  app.mail_result(uuid, timestamptz, text, text, boolean), app.mail_report(uuid, text) to service_role;

-- ---------------------------------------------------------------- unsubscribe

-- What an unsubscribe link is about, for the page that asks before it acts:
-- the company, the address and whether it is on the list already; null for
-- a link that is not ours.
create function app.unsubscribe_look(p_token text) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object('ok', true, 'already', app.email_suppressed(e.tenant_id, e.to_email),
    'company', t.name, 'email', e.to_email)
  from public.lead_emails e
  join public.tenants t on t.id = e.tenant_id
  where e.id = app.unsubscribe_email_id(p_token)
$$;

-- Follows an unsubscribe link: the address goes on the company's
-- do-not-contact list at once, and stays there. Following it again changes
-- nothing. Null for a link that is not ours.
create function app.unsubscribe(p_token text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_email public.lead_emails%rowtype;
  v_company text;
begin
  select e.* into v_email from public.lead_emails e where e.id = app.unsubscribe_email_id(p_token);
  if not found then
    return null;
  end if;
  insert into public.contact_suppressions (tenant_id, channel, value_normalized, reason)
  values (v_email.tenant_id, 'email', v_email.to_email, 'unsubscribed')
  on conflict (tenant_id, channel, value_normalized) do nothing;
  select t.name into v_company from public.tenants t where t.id = v_email.tenant_id;
  return jsonb_build_object('ok', true, 'company', v_company, 'email', v_email.to_email);
end
$$;

revoke execute on function app.unsubscribe_look(text), app.unsubscribe(text) from public;
grant execute on function app.unsubscribe_look(text), app.unsubscribe(text) to service_role;
