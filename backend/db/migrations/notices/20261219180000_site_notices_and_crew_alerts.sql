-- Site notices as the office posts, reads and withdraws them; the outbox of
-- alerts to the crews' phones; and the phone's side: the notices it shows
-- and the "I have read this" it sends. The phone takes its alerts with
-- field_take_alerts (with the morning reminder, which it also delivers).
--
-- A notice is never changed once posted: withdrawing is its one change, and
-- it is final. The alerts say only "New site notice", so a lock screen never
-- shows what the notice says.

-- ---------------------------------------------------------------- notices stay as posted

create function app.keep_site_notice() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.id <> old.id or new.tenant_id <> old.tenant_id or new.title <> old.title or new.body <> old.body
    or new.category <> old.category or new.pinned <> old.pinned or new.expires_at is distinct from old.expires_at
    or new.push_requested <> old.push_requested or new.created_at <> old.created_at
    -- The author's membership may go (the key empties it), never change.
    or (new.created_by is distinct from old.created_by and new.created_by is not null) then
    raise exception 'a posted notice cannot be changed: withdraw it and post a new one.' using errcode = '23514';
  end if;
  if old.withdrawn_at is not null and new.withdrawn_at is distinct from old.withdrawn_at then
    raise exception 'this notice was already withdrawn; post a new one instead.' using errcode = '23514';
  end if;
  return new;
end
$$;
revoke execute on function app.keep_site_notice() from public;

create trigger trg_site_notices_keep before update on public.site_notices
  for each row execute function app.keep_site_notice();

-- Phones list the live notices of a company, pinned first.
create index idx_site_notices_tenant_id_live on public.site_notices (tenant_id, pinned desc, created_at desc)
  where withdrawn_at is null;

-- ---------------------------------------------------------------- crew alerts

-- One alert to one person's phone: a new notice, or a morning reminder of
-- the company's day. The phone takes it at its next sync (`sent_at`); a
-- withdrawn notice cancels its alerts not taken yet (`cancelled_at`). At
-- most one alert per notice and person, and one reminder of each kind per
-- person and day, whoever sends and however often.
create table public.crew_alerts (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  member_id uuid not null,
  kind text not null,
  notice_id uuid,
  alert_day date,
  text text not null,
  created_at timestamptz not null default now(),
  sent_at timestamptz,
  cancelled_at timestamptz,
  constraint fk_crew_alerts_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id) on delete cascade,
  constraint fk_crew_alerts_notice_id foreign key (tenant_id, notice_id)
    references public.site_notices (tenant_id, id) on delete cascade,
  constraint uq_crew_alerts_member_id_notice_id unique (member_id, notice_id),
  constraint uq_crew_alerts_member_id_kind_alert_day unique (member_id, kind, alert_day),
  constraint chk_crew_alerts_kind check (kind in ('notice', 'flha_reminder', 'toolbox_reminder')),
  constraint chk_crew_alerts_notice check ((kind = 'notice') = (notice_id is not null)),
  constraint chk_crew_alerts_alert_day check ((kind = 'notice') = (alert_day is null)),
  constraint chk_crew_alerts_text check (char_length(text) between 1 and 120),
  constraint chk_crew_alerts_sent_or_cancelled check (sent_at is null or cancelled_at is null)
);
create index idx_crew_alerts_member_id_waiting on public.crew_alerts (member_id, created_at)
  where sent_at is null and cancelled_at is null;
create index idx_crew_alerts_tenant_id_notice_id on public.crew_alerts (tenant_id, notice_id)
  where notice_id is not null;
alter table public.crew_alerts enable row level security;

-- The caller's active memberships: whose alerts they may read.
create function app.my_member_ids() returns uuid[]
language sql stable security definer
set search_path = ''
as $$
  select coalesce(array_agg(m.id), '{}') from public.memberships m
  where m.user_id = auth.uid() and m.status = 'active'
$$;
revoke execute on function app.my_member_ids() from public;
grant execute on function app.my_member_ids() to authenticated, service_role;

create policy "people read the alerts sent to them" on public.crew_alerts
  for select to authenticated
  using (member_id = any ((select app.my_member_ids())::uuid[]));

-- Who a notice reaches and whose reads count: the company's active foremen
-- and workers.
create function app.notice_crew(p_tenant_id uuid)
returns table (member_id uuid, user_id uuid, role text)
language sql stable security definer
set search_path = ''
as $$
  select m.id, m.user_id, m.role from public.memberships m
  where m.tenant_id = p_tenant_id and m.status = 'active' and m.role in ('foreman', 'worker')
$$;
revoke execute on function app.notice_crew(uuid) from public;

-- Trimmed of every kind of white space at the ends, as the page counts it.
create function app.trimmed_text(p_text text) returns text
language sql immutable
set search_path = ''
as $$
  select regexp_replace(coalesce(p_text, ''), '^\s+|\s+$', '', 'g')
$$;
revoke execute on function app.trimmed_text(text) from public;

-- ---------------------------------------------------------------- office

-- Posts a notice, and with p_send_push one alert for each of the company's
-- active foremen and workers, in the same transaction. Answers {id, crew}:
-- crew is the number of people alerted.
create function public.notice_publish(
  p_tenant_id uuid,
  p_title text,
  p_body text,
  p_category text,
  p_pinned boolean,
  p_expires_at timestamptz,
  p_send_push boolean
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_title text := app.trimmed_text(p_title);
  v_body text := app.trimmed_text(p_body);
  v_zone text;
  v_notice public.site_notices%rowtype;
  v_crew integer := 0;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff post site notices.' using errcode = '42501';
  end if;
  if v_title = '' then
    raise exception 'write a title.' using errcode = '22023';
  end if;
  if char_length(v_title) > 200 then
    raise exception 'the title is too long (200 characters at most).' using errcode = '22023';
  end if;
  if v_body = '' then
    raise exception 'write the notice text.' using errcode = '22023';
  end if;
  if char_length(v_body) > 4000 then
    raise exception 'the text is too long (4000 characters at most).' using errcode = '22023';
  end if;
  if p_category is null or p_category not in ('safety', 'schedule', 'general') then
    raise exception 'choose a category: safety, schedule or general.' using errcode = '22023';
  end if;
  if p_expires_at is not null then
    select t.time_zone into v_zone from public.tenants t where t.id = p_tenant_id;
    if p_expires_at <= now() then
      raise exception 'the end date must be today or later.' using errcode = '22023';
    end if;
    -- The page offers the days up to a year ahead in the company's
    -- calendar, each shown until its end.
    if (p_expires_at at time zone v_zone)::date > (now() at time zone v_zone)::date + 365 then
      raise exception 'the end date can be at most one year from today.' using errcode = '22023';
    end if;
  end if;

  insert into public.site_notices (tenant_id, title, body, category, pinned, expires_at, push_requested, created_by)
  values (p_tenant_id, v_title, v_body, p_category, coalesce(p_pinned, false), p_expires_at,
    coalesce(p_send_push, false),
    (select m.id from public.memberships m where m.tenant_id = p_tenant_id and m.user_id = auth.uid()))
  returning * into v_notice;

  if v_notice.push_requested then
    insert into public.crew_alerts (tenant_id, member_id, kind, notice_id, text, created_at)
    select p_tenant_id, c.member_id, 'notice', v_notice.id, 'New site notice', v_notice.created_at
    from app.notice_crew(p_tenant_id) c;
    get diagnostics v_crew = row_count;
  end if;
  return jsonb_build_object('id', v_notice.id, 'crew', v_crew);
end
$$;
revoke execute on function public.notice_publish(uuid, text, text, text, boolean, timestamptz, boolean)
  from public, anon;
grant execute on function public.notice_publish(uuid, text, text, text, boolean, timestamptz, boolean)
  to authenticated, service_role;

-- The read list of a safety notice: {read, total, people: [{member_id, name,
-- role, read_at}]} over the company's active foremen and workers, by name.
create function public.notice_readers(p_tenant_id uuid, p_notice_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_category text;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff see who has read a notice.' using errcode = '42501';
  end if;
  select n.category into v_category from public.site_notices n where n.tenant_id = p_tenant_id and n.id = p_notice_id;
  if not found then
    raise exception 'this notice is not in this company.' using errcode = 'P0002';
  end if;
  if v_category <> 'safety' then
    raise exception 'schedule and general notices are information only: they have no read list.'
      using errcode = '22023';
  end if;
  return (
    select jsonb_build_object(
      'read', count(r.read_at),
      'total', count(*),
      'people', coalesce(jsonb_agg(jsonb_build_object('member_id', c.member_id, 'name', x.name, 'role', c.role,
        'read_at', r.read_at) order by x.name, c.member_id), '[]'::jsonb))
    from app.notice_crew(p_tenant_id) c
    left join public.notice_reads r on r.notice_id = p_notice_id and r.member_id = c.member_id
    left join public.profiles p on p.member_id = c.member_id
    cross join lateral (select coalesce(nullif(app.trimmed_text(p.display_name), ''),
      'person ' || left(c.user_id::text, 8)) as name) x
  );
end
$$;
revoke execute on function public.notice_readers(uuid, uuid) from public, anon;
grant execute on function public.notice_readers(uuid, uuid) to authenticated, service_role;

-- Withdraws a notice, once: phones drop it at their next sync and its alerts
-- not taken yet are cancelled. Answers {withdrawn_at, cancelled}.
create function public.notice_withdraw(p_tenant_id uuid, p_notice_id uuid) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_notice public.site_notices%rowtype;
  v_cancelled integer;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff withdraw site notices.' using errcode = '42501';
  end if;
  -- The lock makes a second withdrawal wait and then find it withdrawn.
  select n.* into v_notice from public.site_notices n
  where n.tenant_id = p_tenant_id and n.id = p_notice_id for update;
  if not found then
    raise exception 'this notice is not in this company.' using errcode = 'P0002';
  end if;
  if v_notice.withdrawn_at is not null then
    raise exception 'this notice was already withdrawn; post a new one instead.' using errcode = '22023';
  end if;
  update public.site_notices n set withdrawn_at = now() where n.id = p_notice_id
  returning * into v_notice;
  update public.crew_alerts a set cancelled_at = now()
  where a.tenant_id = p_tenant_id and a.notice_id = p_notice_id and a.sent_at is null and a.cancelled_at is null;
  get diagnostics v_cancelled = row_count;
  return jsonb_build_object('withdrawn_at', v_notice.withdrawn_at, 'cancelled', v_cancelled);
end
$$;
revoke execute on function public.notice_withdraw(uuid, uuid) from public, anon;
grant execute on function public.notice_withdraw(uuid, uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- phone

-- The caller's active membership in a company, or a refusal.
create function app.my_active_membership(p_tenant_id uuid) returns public.memberships
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_member public.memberships%rowtype;
begin
  select m.* into v_member from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = auth.uid() and m.status = 'active';
  if not found then
    raise exception 'you are not a member of this company.' using errcode = '42501';
  end if;
  return v_member;
end
$$;
revoke execute on function app.my_active_membership(uuid) from public;

-- The notices a phone shows on its Home screen: those on phones now, pinned
-- first, newest first, each with whether the caller has read it.
create function public.field_notices(p_tenant_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_member public.memberships%rowtype := app.my_active_membership(p_tenant_id);
begin
  return (
    select coalesce(jsonb_agg(jsonb_build_object('id', n.id, 'title', n.title, 'body', n.body,
      'category', n.category, 'pinned', n.pinned, 'expires_at', n.expires_at, 'created_at', n.created_at,
      'needs_read', n.category = 'safety', 'read_at', r.read_at) order by n.pinned desc, n.created_at desc, n.id),
      '[]'::jsonb)
    from (
      select * from public.site_notices s
      where s.tenant_id = p_tenant_id and s.withdrawn_at is null and (s.expires_at is null or s.expires_at > now())
      order by s.pinned desc, s.created_at desc, s.id
      limit 100
    ) n
    left join public.notice_reads r on r.notice_id = n.id and r.member_id = v_member.id
  );
end
$$;
revoke execute on function public.field_notices(uuid) from public, anon;
grant execute on function public.field_notices(uuid) to authenticated, service_role;

-- "I have read this" on a safety notice. A read made offline arrives later
-- with the phone's time of the tap (p_read_at), which is kept between the
-- posting and now; the first read stands. Answers {read_at}.
create function public.field_read_notice(p_tenant_id uuid, p_notice_id uuid, p_read_at timestamptz default null)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_member public.memberships%rowtype := app.my_active_membership(p_tenant_id);
  v_notice public.site_notices%rowtype;
  v_read_at timestamptz;
begin
  select n.* into v_notice from public.site_notices n where n.tenant_id = p_tenant_id and n.id = p_notice_id;
  if not found then
    raise exception 'this notice is not in this company.' using errcode = 'P0002';
  end if;
  if v_notice.category <> 'safety' then
    raise exception 'only safety notices are marked as read.' using errcode = '22023';
  end if;
  insert into public.notice_reads (tenant_id, notice_id, member_id, read_at)
  values (p_tenant_id, p_notice_id, v_member.id, least(now(), greatest(v_notice.created_at, coalesce(p_read_at, now()))))
  on conflict (notice_id, member_id) do nothing;
  select r.read_at into v_read_at from public.notice_reads r where r.notice_id = p_notice_id and r.member_id = v_member.id;
  return jsonb_build_object('read_at', v_read_at);
end
$$;
revoke execute on function public.field_read_notice(uuid, uuid, timestamptz) from public, anon;
grant execute on function public.field_read_notice(uuid, uuid, timestamptz) to authenticated, service_role;

-- ---------------------------------------------------------------- reminder time

-- The company's morning reminder time: one of the 58 times from 05:00 to
-- 09:45 in steps of five minutes, as HH:MM. Answers {morning_time}.
create function public.safety_settings_save(p_tenant_id uuid, p_morning_time text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_time time;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff set the morning reminder.' using errcode = '42501';
  end if;
  if p_morning_time is null or p_morning_time !~ '^(0[5-9]):[0-5][05]$' or p_morning_time > '09:45' then
    raise exception 'choose a reminder time from 5:00 AM to 9:45 AM, in steps of 5 minutes.' using errcode = '22023';
  end if;
  v_time := p_morning_time::time;
  insert into public.safety_settings (tenant_id, morning_time) values (p_tenant_id, v_time)
  on conflict (tenant_id) do update set morning_time = excluded.morning_time;
  return jsonb_build_object('morning_time', to_char(v_time, 'HH24:MI'));
end
$$;
revoke execute on function public.safety_settings_save(uuid, text) from public, anon;
grant execute on function public.safety_settings_save(uuid, text) to authenticated, service_role;
