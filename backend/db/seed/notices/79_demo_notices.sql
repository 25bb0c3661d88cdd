-- The demo site notices and the crews' alerts. Alder Ridge Builders posted a
-- crane lift notice with the wrong day, withdrew it within the hour (the
-- phones that had not synced never got its alert) and posted the right one,
-- pinned: most of the crew have read it. Around it: an icy-decks notice on
-- phones, a schedule and a general notice, ended ones and an old withdrawn
-- one. The morning reminders of the last three weeks went out at the
-- company's time and the phones took them. Reads and syncs fall in the
-- crews' waking hours, dated from the day the seed is loaded.

select exists (select 1 from public.site_notices
  where tenant_id = 'a1000000-0000-4000-8000-000000000000') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo notices are already loaded.'
\quit
\endif

begin;
select setseed(0.79);

-- A moment of company A's calendar: `days` before today at a wall time.
create function pg_temp.alder(p_days integer, p_time time) returns timestamptz
language sql stable
as $$
  select (((now() at time zone 'America/Vancouver')::date - p_days) + p_time) at time zone 'America/Vancouver'
$$;

-- A crew member's phone does something at `p_when`, moved out of the night
-- (21:00 to 06:00 in BC) to the next morning, and never later than now.
create function pg_temp.awake(p_when timestamptz) returns timestamptz
language sql stable
as $$
  select least(now() - interval '2 minutes', case
    when (p_when at time zone 'America/Vancouver')::time >= time '21:00'
      then ((p_when at time zone 'America/Vancouver')::date + 1 + time '06:05') at time zone 'America/Vancouver'
        + (extract(minute from p_when)::integer % 40) * interval '1 minute'
    when (p_when at time zone 'America/Vancouver')::time < time '06:00'
      then ((p_when at time zone 'America/Vancouver')::date + time '06:05') at time zone 'America/Vancouver'
        + (extract(minute from p_when)::integer % 40) * interval '1 minute'
    else p_when end)
$$;

create temporary table demo_notices (
  n integer primary key,
  id uuid not null default gen_random_uuid(),
  tenant_id uuid not null,
  title text not null,
  body text not null,
  category text not null,
  pinned boolean not null,
  expires_at timestamptz,
  push boolean not null,
  author uuid not null,
  created_at timestamptz not null,
  withdrawn_at timestamptz,
  -- Share of the crew that read it (safety notices), and that took its alert.
  readers numeric not null default 0
) on commit drop;

insert into demo_notices (n, tenant_id, title, body, category, pinned, expires_at, push, author, created_at,
  withdrawn_at, readers)
values
  (1, 'a1000000-0000-4000-8000-000000000000', 'Crane lift at Willoughby: no entry under the boom from 10 to 2',
    E'The crane is setting the roof trusses at Willoughby Custom Home.\n\n'
    || E'Until the lift is done, from 10:00 to 14:00 nobody walks or works under the boom or the load: everything inside the orange '
    || E'fencing is closed. Park on the street, not the driveway.\n\nRaj is the signaller. Ask him before you '
    || 'cross the fence line.',
    'safety', true, pg_temp.alder(-1, '23:59'), true, 'a2000000-0000-4000-8000-000000000002',
    pg_temp.alder(1, '15:42'), null, 0.84),
  (2, 'a1000000-0000-4000-8000-000000000000', 'Crane lift at Willoughby: no entry under the boom',
    'The crane sets the roof trusses at Willoughby Custom Home on Friday. Stay out from under the boom.',
    'safety', true, null, true, 'a2000000-0000-4000-8000-000000000002',
    pg_temp.alder(1, '15:05'), pg_temp.alder(1, '15:38'), 0.15),
  (3, 'a1000000-0000-4000-8000-000000000000', 'Ice on the decks and stairs',
    E'Overnight lows below zero all week. Salt the decks and stairs before anyone climbs, and no roof work '
    || E'before 10:00.\nBoots with a grip only: no runners on site.',
    'safety', false, pg_temp.alder(-3, '23:59'), true, 'a2000000-0000-4000-8000-000000000001',
    pg_temp.alder(3, '06:20'), null, 0.92),
  (4, 'a1000000-0000-4000-8000-000000000000', 'Bin swap at Harbourview on Thursday',
    'The full bin goes out and an empty one comes in on Thursday morning. Keep the driveway clear from 7:00.',
    'schedule', false, pg_temp.alder(-5, '23:59'), false, 'a2000000-0000-4000-8000-000000000002',
    pg_temp.alder(2, '11:15'), null, 0),
  (5, 'a1000000-0000-4000-8000-000000000000', 'New first-aid kits in every truck',
    'Each truck has a new first-aid kit under the passenger seat. Tell the office when you use something from it.',
    'general', false, null, false, 'a2000000-0000-4000-8000-000000000001',
    pg_temp.alder(12, '08:30'), null, 0),
  (6, 'a1000000-0000-4000-8000-000000000000', 'Crew lunch on Friday',
    'Pizza at the Willoughby site trailer at noon. Bring your appetite.', 'general', false,
    pg_temp.alder(3, '23:59'), false, 'a2000000-0000-4000-8000-000000000002',
    pg_temp.alder(10, '09:10'), null, 0),
  (7, 'a1000000-0000-4000-8000-000000000000', 'New harness inspection tags',
    E'Every harness gets a new yellow tag this month. Old green tags are no longer valid.\n'
    || 'Bring yours to the Cloverdale shop before the end of the month.',
    'safety', false, pg_temp.alder(10, '23:59'), true, 'a2000000-0000-4000-8000-000000000001',
    pg_temp.alder(40, '07:45'), null, 1),
  (8, 'a1000000-0000-4000-8000-000000000000', 'Truss delivery moved',
    'The truss delivery moved to Thursday.', 'schedule', false, null, false,
    'a2000000-0000-4000-8000-000000000002', pg_temp.alder(30, '13:20'), pg_temp.alder(29, '08:05'), 0),
  (9, 'b1000000-0000-4000-8000-000000000000', 'Snow tires by November 1',
    'Every company truck needs winter tires for the connector.', 'safety', false, null, false,
    'b2000000-0000-4000-8000-000000000001', pg_temp.alder(50, '10:00'), null, 0);

insert into public.site_notices (id, tenant_id, title, body, category, pinned, expires_at, push_requested, created_by,
  created_at, withdrawn_at)
select id, tenant_id, title, body, category, pinned, expires_at, push, author, created_at, withdrawn_at
from demo_notices;

-- Who each notice reached: the crew, in a fixed random order of reading.
create temporary table demo_reach on commit drop as
select d.n, d.id as notice_id, d.tenant_id, m.id as member_id, d.created_at, d.withdrawn_at, d.push, d.category,
  d.readers, row_number() over (partition by d.n order by random()) as place,
  count(*) over (partition by d.n) as crew
from demo_notices d
join public.memberships m on m.tenant_id = d.tenant_id and m.status = 'active' and m.role in ('foreman', 'worker');

-- Each phone synced some minutes after the posting; the first ones read
-- the safety notices soon after.
create temporary table demo_sync on commit drop as
select r.*, pg_temp.awake(r.created_at + interval '1 minute' * (1 + floor(random() * 30) + r.place * 4)) as synced_at
from demo_reach r;

insert into public.crew_alerts (tenant_id, member_id, kind, notice_id, text, created_at, sent_at, cancelled_at)
select s.tenant_id, s.member_id, 'notice', s.notice_id, 'New site notice', s.created_at,
  case when s.withdrawn_at is null or s.synced_at < s.withdrawn_at then s.synced_at end,
  case when s.withdrawn_at is not null and s.synced_at >= s.withdrawn_at then s.withdrawn_at end
from demo_sync s
-- One phone has not synced since the crane notice went up.
where s.push and not (s.n = 1 and s.place = s.crew)
union all
select s.tenant_id, s.member_id, 'notice', s.notice_id, 'New site notice', s.created_at, null, null
from demo_sync s
where s.n = 1 and s.place = s.crew;

insert into public.notice_reads (tenant_id, notice_id, member_id, read_at)
select s.tenant_id, s.notice_id, s.member_id,
  greatest(s.created_at + interval '1 minute', pg_temp.awake(s.synced_at + interval '1 minute' * (1 + floor(random() * 25))))
from demo_sync s
where s.category = 'safety' and s.place <= round(s.readers * s.crew)
  and (s.withdrawn_at is null or s.synced_at < s.withdrawn_at);

-- The morning reminders of the last three weeks, as the rule sent them at
-- the company's time (before the crews file their FLHAs, so everyone on a
-- running project got one), each taken by the phone within minutes.
select app.morning_reminders_send(pg_temp.alder(d, coalesce(
  (select s.morning_time from public.safety_settings s where s.tenant_id = 'a1000000-0000-4000-8000-000000000000'),
  time '07:15')))
from generate_series(21, 1, -1) d;

update public.crew_alerts a
set sent_at = a.created_at + interval '1 minute' * (1 + floor(random() * 20))
where a.tenant_id = 'a1000000-0000-4000-8000-000000000000' and a.kind <> 'notice' and random() > 0.03;

commit;
