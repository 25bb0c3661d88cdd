-- The morning crew reminder: at each company's chosen time in its own time
-- zone, Monday to Friday, an FLHA reminder to every foreman and worker on a
-- running project who has not sent today's FLHA, and on Monday a toolbox
-- talk reminder to those who have not signed this week's. Owners and office
-- never get one.
--
-- The phone takes its reminders with its other alerts at sync
-- (field_take_alerts, below), and never one whose form it no longer owes.
--
-- The rule takes the moment as a parameter, never the database's clock, so
-- the local server passes its job clock and a hosted deployment runs the
-- same functions from its own scheduler. The outbox's unique key keeps it to
-- one reminder of each kind per person and day, however many times and by
-- however many servers it runs.

-- A reminder still goes out this long after the time (a server that was
-- stopped at the time, or started just after it), never later in the day:
-- by then it is no help before work.
create function app.morning_reminder_window() returns interval
language sql immutable
set search_path = ''
as $$
  select interval '2 hours'
$$;
revoke execute on function app.morning_reminder_window() from public;

-- Whether a person still owes the form of a reminder at p_now: today's FLHA
-- (a form is of the day the phone made it, in the company's calendar), or on
-- a Monday this week's toolbox talk, sent by them or signed on the
-- foreman's phone since Monday.
create function app.reminder_owed(p_tenant_id uuid, p_member_id uuid, p_kind text, p_day date, p_time_zone text,
  p_now timestamptz) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select case p_kind
    when 'flha_reminder' then not exists (
      select 1 from public.field_records r
      where r.tenant_id = p_tenant_id and r.received_at <= p_now and r.received_at > p_now - interval '3 days'
        and r.record_type = 'flha' and r.author_member_id = p_member_id
        and (coalesce(r.created_at_device, r.received_at) at time zone p_time_zone)::date = p_day)
    when 'toolbox_reminder' then not exists (
      select 1 from public.field_records r
      where r.tenant_id = p_tenant_id and r.received_at <= p_now and r.received_at > p_now - interval '8 days'
        and r.record_type = 'toolbox'
        and (coalesce(r.created_at_device, r.received_at) at time zone p_time_zone)::date
          between p_day - (extract(isodow from p_day)::integer - 1) and p_day
        and (r.author_member_id = p_member_id
          or r.payload -> 'attendees' @> jsonb_build_array(jsonb_build_object('member_id', p_member_id))))
    else false
  end
$$;
revoke execute on function app.reminder_owed(uuid, uuid, text, date, text, timestamptz) from public;

-- The reminders due at p_now: who gets which reminder of which company day.
create function app.morning_reminders_due(p_now timestamptz)
returns table (tenant_id uuid, member_id uuid, kind text, alert_day date)
language sql stable security definer
set search_path = ''
as $$
  with companies as (
    select t.id, t.time_zone, (p_now at time zone t.time_zone) as local_now,
      coalesce(s.morning_time, time '07:15') as morning_time
    from public.tenants t
    left join public.safety_settings s on s.tenant_id = t.id
    where t.status = 'active'
      and exists (select 1 from public.tenant_modules tm
        where tm.tenant_id = t.id and tm.module = 'field_safety' and tm.enabled)
  ),
  due as (
    select c.id, c.time_zone, c.local_now::date as day
    from companies c
    where extract(isodow from c.local_now) between 1 and 5
      and c.local_now::time >= c.morning_time
      and c.local_now::time < c.morning_time + app.morning_reminder_window()
  ),
  crew as (
    select d.id as tenant_id, d.time_zone, d.day, m.id as member_id
    from due d
    join public.memberships m on m.tenant_id = d.id and m.status = 'active' and m.role in ('foreman', 'worker')
    where exists (
      select 1 from public.project_assignments a
      join public.projects p on p.tenant_id = a.tenant_id and p.id = a.project_id
      where a.member_id = m.id and p.status = 'active' and not p.on_hold
    )
  )
  select c.tenant_id, c.member_id, k.kind, c.day
  from crew c
  cross join lateral (
    select 'flha_reminder' as kind
    union all
    select 'toolbox_reminder' where extract(isodow from c.day) = 1
  ) k
  where app.reminder_owed(c.tenant_id, c.member_id, k.kind, c.day, c.time_zone, p_now)
$$;

-- Puts the reminders due at p_now into the crews' outbox; a reminder already
-- there for that person, kind and day is left as it is. Answers how many
-- were added.
create function app.morning_reminders_send(p_now timestamptz) returns integer
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_added integer;
begin
  if p_now is null then
    raise exception 'the reminder needs the moment it runs at.' using errcode = '22023';
  end if;
  insert into public.crew_alerts (tenant_id, member_id, kind, alert_day, text, created_at)
  select d.tenant_id, d.member_id, d.kind, d.alert_day,
    case d.kind when 'flha_reminder' then 'Morning reminder: send today''s FLHA before work starts.'
      else 'Monday reminder: sign this week''s toolbox talk.' end,
    p_now
  from app.morning_reminders_due(p_now) d
  on conflict (member_id, kind, alert_day) do nothing;
  get diagnostics v_added = row_count;
  return v_added;
end
$$;

revoke execute on function app.morning_reminders_due(timestamptz), app.morning_reminders_send(timestamptz)
  from public, anon, authenticated;
grant execute on function app.morning_reminders_due(timestamptz), app.morning_reminders_send(timestamptz)
  to service_role;

-- ---------------------------------------------------------------- phone

-- The phone's sync: the caller's alerts not taken yet that still stand (a
-- notice still on phones, a reminder of the company's today whose form is
-- still owed), marked sent as they are handed over, oldest first. A
-- reminder whose form was sent before the phone synced is cancelled, not
-- shown. Two syncs at once never get the same alert twice.
create function public.field_take_alerts(p_tenant_id uuid) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_member public.memberships%rowtype := app.my_active_membership(p_tenant_id);
  v_today date := app.company_today(p_tenant_id);
  v_zone text := (select t.time_zone from public.tenants t where t.id = p_tenant_id);
  v_taken jsonb;
begin
  update public.crew_alerts a set cancelled_at = now()
  where a.member_id = v_member.id and a.sent_at is null and a.cancelled_at is null and a.kind <> 'notice'
    and a.alert_day = v_today and not app.reminder_owed(p_tenant_id, v_member.id, a.kind, v_today, v_zone, now());
  with due as (
    select a.id from public.crew_alerts a
    left join public.site_notices n on n.tenant_id = a.tenant_id and n.id = a.notice_id
    where a.member_id = v_member.id and a.sent_at is null and a.cancelled_at is null
      and case when a.kind = 'notice'
        then n.withdrawn_at is null and (n.expires_at is null or n.expires_at > now())
        else a.alert_day = v_today end
    order by a.created_at, a.id
    limit 100
    for update of a skip locked
  ), taken as (
    update public.crew_alerts a set sent_at = now() from due where a.id = due.id
    returning a.id, a.kind, a.text, a.notice_id, a.alert_day, a.created_at
  )
  select coalesce(jsonb_agg(jsonb_build_object('id', t.id, 'kind', t.kind, 'text', t.text, 'notice_id', t.notice_id,
    'day', t.alert_day, 'created_at', t.created_at) order by t.created_at, t.id), '[]'::jsonb)
  into v_taken from taken t;
  return v_taken;
end
$$;
revoke execute on function public.field_take_alerts(uuid) from public, anon;
grant execute on function public.field_take_alerts(uuid) to authenticated, service_role;
