-- Site notices: who may post, read the read list, withdraw and set the
-- reminder time; the checks of a notice (the end date at its edges); the
-- alerts written with it, readable by their recipient alone and cancelled by
-- a withdrawal; and the phone's side (taking alerts, reading a notice).
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(66);

-- Company A's crew: its active foremen and workers.
create function gx_test.crew_a() returns integer
language sql stable
as $$
  select count(*)::integer from public.memberships
  where tenant_id = 'a1000000-0000-4000-8000-000000000000' and status = 'active' and role in ('foreman', 'worker')
$$;

create function gx_test.publish(p_title text default 'Crane lift', p_body text default 'Stay out from under the boom.',
  p_category text default 'safety', p_expires text default null, p_push boolean default true,
  p_tenant text default 'a1000000-0000-4000-8000-000000000000') returns text
language sql
as $$
  select format('select public.notice_publish(%L, %L, %L, %L, false, %s, %L)', p_tenant, p_title, p_body, p_category,
    coalesce(p_expires, 'null'), p_push)
$$;

-- The notice posted by gx_test.publish() as "title · category · author · alerts".
create function gx_test.newest(p_tenant text default 'a1000000-0000-4000-8000-000000000000') returns text
language sql
as $$
  select format($q$select (select format('%%s · %%s · %%s · %%s alerts', n.title, n.category, n.created_by,
      (select count(*) from public.crew_alerts a where a.notice_id = n.id and a.text = 'New site notice'))
    from public.site_notices n where n.tenant_id = %L and n.title = 'Crane lift')$q$, p_tenant)
$$;

-- A notice to work on, posted by the office with alerts.
select gx_test.act_as('office');
create temporary table posted as
select (public.notice_publish('a1000000-0000-4000-8000-000000000000', 'Ice on the decks', 'Salt before you climb.',
  'safety', false, null, true) ->> 'id')::uuid as id;
create temporary table posted_general as
select (public.notice_publish('a1000000-0000-4000-8000-000000000000', 'Lunch', 'Pizza at noon.',
  'general', false, null, false) ->> 'id')::uuid as id;
select gx_test.act_as(null);
grant select on posted, posted_general to authenticated;

-- ---------------------------------------------------------------- who posts

select is(gx_test.outcome(p.persona, gx_test.publish(), gx_test.newest()), p.expected, p.persona || ': ' || p.why)
from (values
  ('owner', 'ok Crane lift · safety · a2000000-0000-4000-8000-000000000001 · ' || gx_test.crew_a() || ' alerts',
    'the owner posts, as their membership, with an alert for each of the crew'),
  ('office', 'ok Crane lift · safety · a2000000-0000-4000-8000-000000000002 · ' || gx_test.crew_a() || ' alerts',
    'the office posts'),
  ('multi', 'ok Crane lift · safety · a2000000-0000-4000-8000-000000000005 · ' || gx_test.crew_a() || ' alerts',
    'office here and owner elsewhere posts as their membership here'),
  ('foreman', '42501: only owners and office staff post site notices.', 'a foreman may not'),
  ('worker', '42501: only owners and office staff post site notices.', 'nor the crew'),
  ('owner.b', '42501: only owners and office staff post site notices.', 'nor the owner of another company'),
  ('signed out', '42501: permission denied for function notice_publish', 'nor anyone signed out')
) p (persona, expected, why);

select gx_test.act_as('office');
select is(public.notice_publish('a1000000-0000-4000-8000-000000000000', 'T', 'B', 'schedule', true, null, true) ->> 'crew',
  gx_test.crew_a()::text, 'the answer counts the crew alerted');
select is(public.notice_publish('a1000000-0000-4000-8000-000000000000', 'T', 'B', 'general', false, null, false) ->> 'crew',
  '0', 'without an alert nobody is alerted');
select gx_test.act_as(null);
select is((select count(*)::integer from public.crew_alerts a join public.memberships m on m.id = a.member_id
    where a.notice_id = (select id from posted) and (m.role in ('owner', 'office') or m.status <> 'active')),
  0, 'no alert goes to the owner, the office or anyone removed');

-- ---------------------------------------------------------------- checks

select is(gx_test.outcome('office', gx_test.publish(c.title, c.body, c.category, c.expires),
    $$select 'posted'$$), c.expected, c.why)
from (values
  ('   ', 'Text', 'safety', null, '22023: write a title.', 'a title of spaces'),
  (repeat('é', 201), 'Text', 'safety', null, '22023: the title is too long (200 characters at most).',
    '201 characters, counted as characters'),
  (E' \n' || repeat('é', 200) || '  ', 'Text', 'safety', null, 'ok posted', '200 characters after trimming'),
  ('Title', E'\n\t ', 'safety', null, '22023: write the notice text.', 'a text of white space'),
  ('Title', repeat('x', 4001), 'safety', null, '22023: the text is too long (4000 characters at most).', '4001'),
  ('Title', repeat('x', 4000), 'safety', null, 'ok posted', '4000 characters'),
  ('Title', 'Text', 'urgent', null, '22023: choose a category: safety, schedule or general.', 'another category'),
  ('Title', 'Text', null, null, '22023: choose a category: safety, schedule or general.', 'no category'),
  ('Title', 'Text', 'general', $$now() - interval '1 second'$$, '22023: the end date must be today or later.',
    'an end a second ago'),
  ('Title', 'Text', 'general', 'now()', '22023: the end date must be today or later.', 'an end now'),
  ('Title', 'Text', 'general', $$now() + interval '1 minute'$$, 'ok posted', 'an end in a minute'),
  ('Title', 'Text', 'general',
    $$((now() at time zone 'America/Vancouver')::date + 365 + time '23:59') at time zone 'America/Vancouver'$$,
    'ok posted', 'the end of the day a year from today in the company''s calendar'),
  ('Title', 'Text', 'general',
    $$((now() at time zone 'America/Vancouver')::date + 366 + time '00:00') at time zone 'America/Vancouver'$$,
    '22023: the end date can be at most one year from today.', 'the first minute of the day after')
) c (title, body, category, expires, expected, why);

select gx_test.act_as('office');
create temporary table trimmed as
select (public.notice_publish('a1000000-0000-4000-8000-000000000000', E'  Crane\t', E'\nLine one\nLine two \n',
  'schedule', false, null, false) ->> 'id')::uuid as id;
select gx_test.act_as(null);
select is((select title || '|' || body from public.site_notices where id = (select id from trimmed)),
  E'Crane|Line one\nLine two', 'title and text are stored trimmed, the line breaks inside kept');

-- ---------------------------------------------------------------- never changed

select is(gx_test.failure($$update public.site_notices set title = 'Corrected' where id = (select id from posted)$$),
  '23514: a posted notice cannot be changed: withdraw it and post a new one.',
  'not even the backend changes a posted notice');
select is(gx_test.failure($$update public.site_notices set expires_at = now() + interval '1 day'
    where id = (select id from posted)$$),
  '23514: a posted notice cannot be changed: withdraw it and post a new one.', 'nor its end');
select gx_test.act_as('office');
select is(gx_test.attempt($$update public.site_notices set title = 'x'$$), '0',
  'the office cannot write notices directly');
select gx_test.act_as(null);

-- ---------------------------------------------------------------- read list

-- A notice posted two days ago, read on phones that were offline: the read
-- counts from the phone's tap, never before the posting nor after now.
insert into public.site_notices (id, tenant_id, title, body, category, created_at)
values ('a0000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000', 'Older', 'Text', 'safety',
  now() - interval '2 days');
select is(gx_test.outcome(r.persona, format('select public.field_read_notice(%L, %L, %s)',
    'a1000000-0000-4000-8000-000000000000', r.notice, r.tapped),
    format($$select (read_at - now())::text from public.notice_reads where notice_id = %L and member_id = %L$$,
      r.notice, r.member)),
  r.expected, r.why)
from (values
  ('worker', 'a0000000-0000-4000-8000-0000000000e1', 'a2000000-0000-4000-8000-000000000004',
    $$now() - interval '1 day'$$, 'ok -1 days', 'a tap a day ago arrives with its time'),
  ('worker', 'a0000000-0000-4000-8000-0000000000e1', 'a2000000-0000-4000-8000-000000000004',
    $$now() - interval '3 days'$$, 'ok -2 days', 'a phone clock behind counts from the posting'),
  ('worker', 'a0000000-0000-4000-8000-0000000000e1', 'a2000000-0000-4000-8000-000000000004',
    $$now() + interval '1 day'$$, 'ok 00:00:00', 'a phone clock ahead counts as now'),
  ('owner.b', 'a0000000-0000-4000-8000-0000000000e1', 'b2000000-0000-4000-8000-000000000001', 'null',
    '42501: you are not a member of this company.', 'someone of another company cannot read it')
) r (persona, notice, member, tapped, expected, why);

select gx_test.act_as('worker');
select public.field_read_notice('a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-0000000000e1',
  now() - interval '1 day');
select is(public.field_read_notice('a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-0000000000e1')
    ->> 'read_at', to_jsonb(now() - interval '1 day') #>> '{}', 'a second tap leaves the first read');
select is(gx_test.failure($$select public.field_read_notice('a1000000-0000-4000-8000-000000000000',
    (select id from posted_general))$$), '22023: only safety notices are marked as read.',
  'a general notice has no read button');

-- Two of the crew read the posted notice; a removed worker and the owner had
-- read it too, and count for nothing.
select public.field_read_notice('a1000000-0000-4000-8000-000000000000', (select id from posted));
select gx_test.act_as('foreman');
select public.field_read_notice('a1000000-0000-4000-8000-000000000000', (select id from posted));
select gx_test.act_as(null);
insert into public.notice_reads (tenant_id, notice_id, member_id)
select 'a1000000-0000-4000-8000-000000000000', id, m from posted,
  unnest(array['a2000000-0000-4000-8000-000000000016', 'a2000000-0000-4000-8000-000000000001']::uuid[]) m;

select is(gx_test.outcome(p.persona, format('create temporary table answer on commit drop as select public.notice_readers(%L, %L) as a',
    p.tenant, (select id from posted)),
    $$select concat_ws(' ', (select a ->> 'read' from answer), 'of', (select a ->> 'total' from answer))$$),
  p.expected, p.persona || ': ' || p.why)
from (values
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'ok 2 of ' || gx_test.crew_a(),
    'the owner sees the crew''s reads, not the removed worker''s nor their own'),
  ('office', 'a1000000-0000-4000-8000-000000000000', 'ok 2 of ' || gx_test.crew_a(), 'the office too'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', '42501: only owners and office staff see who has read a notice.',
    'a foreman may not'),
  ('owner.b', 'b1000000-0000-4000-8000-000000000000', 'P0002: this notice is not in this company.',
    'an owner naming their own company cannot reach a notice of another'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', '42501: permission denied for function notice_readers',
    'nor anyone signed out')
) p (persona, tenant, expected, why);

select gx_test.act_as('office');
select is((select jsonb_agg(p - 'member_id' order by p ->> 'name') from jsonb_array_elements(
    public.notice_readers('a1000000-0000-4000-8000-000000000000', (select id from posted)) -> 'people') p
    where p ->> 'name' in ('Fern Foreman', 'Wes Worker', 'Liam Nguyen')),
  jsonb_build_array(
    jsonb_build_object('name', 'Fern Foreman', 'role', 'foreman', 'read_at', to_jsonb(now())),
    jsonb_build_object('name', 'Liam Nguyen', 'role', 'worker', 'read_at', null),
    jsonb_build_object('name', 'Wes Worker', 'role', 'worker', 'read_at', to_jsonb(now()))),
  'each of the crew with their name, role and read time (none when not read)');
select is(gx_test.failure($$select public.notice_readers('a1000000-0000-4000-8000-000000000000',
    (select id from posted_general))$$),
  '22023: schedule and general notices are information only: they have no read list.',
  'a general notice has no read list');
select gx_test.act_as(null);

-- ---------------------------------------------------------------- alerts

-- The worker's phone takes its alerts: once, and only its own.
create temporary table worker_alerts as
select array_agg(id order by id) as ids from public.crew_alerts where member_id = 'a2000000-0000-4000-8000-000000000004';
grant select on worker_alerts to authenticated;
select ok(cardinality((select ids from worker_alerts)) > 1, 'the worker has alerts of notices and reminders');
select gx_test.act_as('worker');
select is((select array_agg(id order by id) from public.crew_alerts), (select ids from worker_alerts),
  'the worker reads exactly the alerts sent to them');
select is((select jsonb_agg(a ->> 'text') from jsonb_array_elements(
    public.field_take_alerts('a1000000-0000-4000-8000-000000000000')) a
    where a ->> 'notice_id' = (select id::text from posted)), '["New site notice"]'::jsonb,
  'the phone takes the notice''s alert, which says nothing of the notice');
select is((select count(*)::integer from jsonb_array_elements(public.field_take_alerts('a1000000-0000-4000-8000-000000000000'))),
  0, 'a second sync gets nothing again');
select gx_test.act_as('foreman');
select is((select count(*)::integer from public.crew_alerts where member_id = 'a2000000-0000-4000-8000-000000000004'),
  0, 'the foreman cannot read the worker''s alerts');
select gx_test.act_as('office');
select is((select count(*)::integer from public.crew_alerts), 0, 'nor can the office');
select is(gx_test.failure($$select public.field_take_alerts('b1000000-0000-4000-8000-000000000000')$$),
  '42501: you are not a member of this company.', 'a phone takes alerts only in its own company');
select gx_test.act_as(null);

-- ---------------------------------------------------------------- withdraw

select is(gx_test.outcome(p.persona, format('select public.notice_withdraw(%L, %L)', p.tenant, (select id from posted)),
    $$select (select coalesce(withdrawn_at::text, 'live') from public.site_notices where id = (select id from posted))$$),
  p.expected, p.persona || ': ' || p.why)
from (values
  ('foreman', 'a1000000-0000-4000-8000-000000000000', '42501: only owners and office staff withdraw site notices.',
    'a foreman may not'),
  ('worker', 'a1000000-0000-4000-8000-000000000000', '42501: only owners and office staff withdraw site notices.',
    'nor the crew'),
  ('owner.b', 'b1000000-0000-4000-8000-000000000000', 'P0002: this notice is not in this company.',
    'nor the owner of another company'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', '42501: permission denied for function notice_withdraw',
    'nor anyone signed out')
) p (persona, tenant, expected, why);

select gx_test.act_as('owner');
select is((public.notice_withdraw('a1000000-0000-4000-8000-000000000000', (select id from posted)) ->> 'cancelled')::integer,
  gx_test.crew_a() - 1, 'the owner withdraws it: every alert not taken yet is cancelled, the worker''s was taken');
select is(gx_test.failure($$select public.notice_withdraw('a1000000-0000-4000-8000-000000000000',
    (select id from posted))$$), '22023: this notice was already withdrawn; post a new one instead.',
  'a withdrawn notice cannot be withdrawn again');
select gx_test.act_as(null);
select is((select count(*) filter (where sent_at is not null) || ' taken, ' || count(*) filter (where cancelled_at is not null)
    || ' cancelled' from public.crew_alerts where notice_id = (select id from posted)),
  '1 taken, ' || (gx_test.crew_a() - 1) || ' cancelled', 'the taken alert stays taken');
select is(gx_test.failure($$update public.site_notices set withdrawn_at = null where id = (select id from posted)$$),
  '23514: this notice was already withdrawn; post a new one instead.', 'and nothing brings it back');
select gx_test.act_as('foreman');
select is((select count(*)::integer from jsonb_array_elements(public.field_take_alerts('a1000000-0000-4000-8000-000000000000')) a
    where a ->> 'notice_id' = (select id::text from posted)), 0, 'a phone syncing later never gets the cancelled alert');
select is((select count(*)::integer from jsonb_array_elements(public.field_notices('a1000000-0000-4000-8000-000000000000')) n
    where n ->> 'id' = (select id::text from posted)), 0, 'and no longer shows the notice');
select gx_test.act_as(null);

-- ---------------------------------------------------------------- reminder time

select is(gx_test.outcome(p.persona, format('select public.safety_settings_save(%L, %L)', p.tenant, p.value),
    format($$select to_char(morning_time, 'HH24:MI') from public.safety_settings where tenant_id = %L$$, p.tenant)),
  p.expected, p.persona || ' ' || coalesce(p.value, 'null') || ': ' || p.why)
from (values
  ('office', 'a1000000-0000-4000-8000-000000000000', '05:00', 'ok 05:00', 'the first time'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', '09:45', 'ok 09:45', 'the last time'),
  ('owner.b', 'b1000000-0000-4000-8000-000000000000', '06:30', 'ok 06:30', 'another company sets its own'),
  ('office', 'a1000000-0000-4000-8000-000000000000', '04:55',
    '22023: choose a reminder time from 5:00 AM to 9:45 AM, in steps of 5 minutes.', 'before five'),
  ('office', 'a1000000-0000-4000-8000-000000000000', '09:50',
    '22023: choose a reminder time from 5:00 AM to 9:45 AM, in steps of 5 minutes.', 'after 9:45'),
  ('office', 'a1000000-0000-4000-8000-000000000000', '06:07',
    '22023: choose a reminder time from 5:00 AM to 9:45 AM, in steps of 5 minutes.', 'not a step of five'),
  ('office', 'a1000000-0000-4000-8000-000000000000', '7:15',
    '22023: choose a reminder time from 5:00 AM to 9:45 AM, in steps of 5 minutes.', 'not HH:MM'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', '07:00',
    '42501: only owners and office staff set the morning reminder.', 'a foreman may not')
) p (persona, tenant, value, expected, why);

select gx_test.act_as('office');
select is(public.safety_settings_save('a1000000-0000-4000-8000-000000000000', '07:35'), '{"morning_time": "07:35"}'::jsonb,
  'the answer is the saved time');
select gx_test.act_as(null);

select * from finish();
rollback;
