-- The morning crew reminder's rule: who gets which reminder at a moment, in
-- the company's own time zone and across a change of the clocks; and that
-- however often it runs, and by however many at once, each person gets at
-- most one of each a day.
begin;
\ir ../lib/personas.psql

select plan(23);

-- A company in Toronto (no reminder time saved: 7:15) with one running
-- project, one on hold and one closed. Its people by first name, with
-- member ids ending in their number.
insert into public.tenants (id, name, time_zone) values
  ('f1000000-0000-4000-8000-000000000001', 'Lakeshore Framing', 'America/Toronto');
insert into public.tenant_modules (tenant_id, module, enabled) values
  ('f1000000-0000-4000-8000-000000000001', 'field_safety', true);
insert into public.projects (id, tenant_id, name, status, on_hold) values
  ('f3000000-0000-4000-8000-000000000001', 'f1000000-0000-4000-8000-000000000001', 'Running', 'active', false),
  ('f3000000-0000-4000-8000-000000000002', 'f1000000-0000-4000-8000-000000000001', 'On hold', 'active', true),
  ('f3000000-0000-4000-8000-000000000003', 'f1000000-0000-4000-8000-000000000001', 'Closed', 'closed', false);

create table gx_test.people (n integer primary key, name text, role text, status text, projects integer[]);
insert into gx_test.people values
  (1, 'Olga', 'owner', 'active', '{1}'),
  (2, 'Otto', 'office', 'active', '{1}'),
  (3, 'Fay', 'foreman', 'active', '{1}'),
  (4, 'Finn', 'foreman', 'active', '{1}'),
  (5, 'Walt', 'worker', 'active', '{1}'),
  (6, 'Wanda', 'worker', 'active', '{}'),
  (7, 'Will', 'worker', 'active', '{2,3}'),
  (8, 'Wren', 'worker', 'removed', '{1}'),
  (9, 'Wade', 'worker', 'active', '{1,3}');
insert into auth.users (id, email)
select format('f0000000-0000-4000-8000-00000000000%s', n)::uuid, lower(name) || '@lakeshore.example.test'
from gx_test.people;
insert into public.memberships (id, tenant_id, user_id, role, status)
select format('f2000000-0000-4000-8000-00000000000%s', n)::uuid, 'f1000000-0000-4000-8000-000000000001',
  format('f0000000-0000-4000-8000-00000000000%s', n)::uuid, role, status
from gx_test.people;
insert into public.project_assignments (tenant_id, member_id, project_id)
select 'f1000000-0000-4000-8000-000000000001', format('f2000000-0000-4000-8000-00000000000%s', n)::uuid,
  format('f3000000-0000-4000-8000-00000000000%s', p)::uuid
from gx_test.people, unnest(projects) p;

-- Forms, by device time in Toronto: Walt's FLHA of Monday 9 March 2026 (the
-- first weekday after the clocks went forward), Wade's of the Friday
-- before; a toolbox talk Finn sent on Monday with Walt signing on his
-- phone, and one of the Friday before with Fay.
insert into public.field_records (id, tenant_id, project_id, record_type, author_member_id, payload, created_at_device,
  received_at)
select gen_random_uuid(), 'f1000000-0000-4000-8000-000000000001', 'f3000000-0000-4000-8000-000000000001', f.kind,
  format('f2000000-0000-4000-8000-00000000000%s', f.author)::uuid, f.payload::jsonb,
  f.made::timestamp at time zone 'America/Toronto', f.made::timestamp at time zone 'America/Toronto' + interval '1 minute'
from (values
  ('flha', 5, '{}', '2026-03-09 06:50'),
  ('flha', 9, '{}', '2026-03-06 07:05'),
  ('toolbox', 4, '{"attendees": [{"member_id": "f2000000-0000-4000-8000-000000000005"}]}', '2026-03-09 06:55'),
  ('toolbox', 4, '{"attendees": [{"member_id": "f2000000-0000-4000-8000-000000000003"}]}', '2026-03-06 07:00')
) f (kind, author, payload, made);

-- Who is due at a moment in Lakeshore's wall time, as "name kind" sorted.
create function gx_test.due_at(p_local text) returns text
language sql stable
as $$
  select coalesce(string_agg(p.name || ' ' || replace(d.kind, '_reminder', ''), ', '
    order by replace(d.kind, '_reminder', ''), p.name), 'nobody')
  from app.morning_reminders_due(p_local::timestamp at time zone 'America/Toronto') d
  join gx_test.people p on format('f2000000-0000-4000-8000-00000000000%s', p.n)::uuid = d.member_id
  where d.tenant_id = 'f1000000-0000-4000-8000-000000000001'
$$;

-- ---------------------------------------------------------------- who, when

select is(gx_test.due_at(c.local), c.expected, c.local || ': ' || c.why)
from (values
  ('2026-03-09 07:20', 'Fay flha, Finn flha, Wade flha, Fay toolbox, Wade toolbox',
    'Monday: the crew on the running project, less Walt who sent today''s FLHA and those who signed this week''s '
    || 'talk; never the owner or office, nobody on no project, only on hold or closed projects, or removed'),
  ('2026-03-09 07:10', 'nobody', 'before the company''s time'),
  ('2026-03-09 09:14', 'Fay flha, Finn flha, Wade flha, Fay toolbox, Wade toolbox',
    'still due for a server that starts late'),
  ('2026-03-09 09:15', 'nobody', 'but not once the morning has gone'),
  ('2026-03-10 07:20', 'Fay flha, Finn flha, Wade flha, Walt flha',
    'an ordinary Tuesday: every FLHA is owed again, and no toolbox talk reminder'),
  ('2026-03-06 07:20', 'Fay flha, Finn flha, Walt flha',
    'the Friday before the clocks changed: Wade sent that day''s FLHA'),
  ('2026-03-14 07:20', 'nobody', 'Saturday'),
  ('2026-03-15 07:20', 'nobody', 'Sunday')
) c (local, expected, why);

-- The same clock time in UTC is the company's 7:20 on the Monday (EDT) and
-- 6:20 on the Friday before (EST).
select is(gx_test.due_at(('2026-03-09 11:20Z'::timestamptz at time zone 'America/Toronto')::text),
  'Fay flha, Finn flha, Wade flha, Fay toolbox, Wade toolbox', 'at 11:20 UTC on Monday, after the change');
select is(gx_test.due_at(('2026-03-06 11:20Z'::timestamptz at time zone 'America/Toronto')::text), 'nobody',
  'at 11:20 UTC on the Friday before it, an hour too early');

-- Each company by its own clock: when Lakeshore's 7:20 comes, it is 4:20 in
-- Vancouver, before Alder Ridge's 6:45.
select is((select count(*)::integer from app.morning_reminders_due('2026-03-09 11:20Z')
    where tenant_id = 'a1000000-0000-4000-8000-000000000000'), 0, 'Alder Ridge gets nothing at Lakeshore''s time');
select ok((select count(*) from app.morning_reminders_due('2026-03-09 13:50Z')
    where tenant_id = 'a1000000-0000-4000-8000-000000000000') > 0, 'and its crew is due at its own 6:50');

-- The saved time moves the reminder; Field Safety off stops it.
insert into public.safety_settings (tenant_id, morning_time) values ('f1000000-0000-4000-8000-000000000001', '06:00');
select is(gx_test.due_at('2026-03-10 06:05'), 'Fay flha, Finn flha, Wade flha, Walt flha', 'at the saved time');
update public.tenant_modules set enabled = false where tenant_id = 'f1000000-0000-4000-8000-000000000001';
select is(gx_test.due_at('2026-03-10 06:05'), 'nobody', 'with Field Safety off for the company');
update public.tenant_modules set enabled = true where tenant_id = 'f1000000-0000-4000-8000-000000000001';
delete from public.safety_settings where tenant_id = 'f1000000-0000-4000-8000-000000000001';

-- ---------------------------------------------------------------- once a day

create function gx_test.send_at(p_local text) returns integer
language sql
as $$
  select app.morning_reminders_send(p_local::timestamp at time zone 'America/Toronto')
$$;
select is(array[gx_test.send_at('2026-03-09 07:15'), gx_test.send_at('2026-03-09 07:16'),
    gx_test.send_at('2026-03-09 08:40'), gx_test.send_at('2026-03-10 07:15')],
  array[5, 0, 0, 4], 'every round of the morning finds its reminders already sent; the next day sends again');
select is((select count(*)::integer from public.crew_alerts where tenant_id = 'f1000000-0000-4000-8000-000000000001'
    and sent_at is null and cancelled_at is null and created_at = '2026-03-09 07:15'::timestamp at time zone 'America/Toronto'
    and text in ('Morning reminder: send today''s FLHA before work starts.',
      'Monday reminder: sign this week''s toolbox talk.')),
  5, 'they wait in the outbox, stamped with the moment the rule ran at');

select gx_test.act_as('office');
select is(gx_test.failure($$select app.morning_reminders_send(now())$$),
  '42501: permission denied for function morning_reminders_send', 'no page role runs the reminder');
select gx_test.act_as(null);

-- ---------------------------------------------------------------- the phone's sync

-- Today's reminders for Fay and Walt, and yesterday's for Fay; Walt sends
-- his FLHA before his phone syncs.
insert into gx_test.personas values
  ('fay', 'fay@lakeshore.example.test', 'f0000000-0000-4000-8000-000000000003'),
  ('walt', 'walt@lakeshore.example.test', 'f0000000-0000-4000-8000-000000000005');
insert into public.crew_alerts (tenant_id, member_id, kind, alert_day, text)
select 'f1000000-0000-4000-8000-000000000001', format('f2000000-0000-4000-8000-00000000000%s', n)::uuid,
  'flha_reminder', (now() at time zone 'America/Toronto')::date - ago, 'Morning reminder: send today''s FLHA before work starts.'
from (values (3, 0), (5, 0), (3, 1)) r (n, ago);
insert into public.field_records (id, tenant_id, project_id, record_type, author_member_id, payload, created_at_device)
values (gen_random_uuid(), 'f1000000-0000-4000-8000-000000000001', 'f3000000-0000-4000-8000-000000000001', 'flha',
  'f2000000-0000-4000-8000-000000000005', '{}', now());

select gx_test.act_as('fay');
select is((select jsonb_agg(a ->> 'day') from jsonb_array_elements(
    public.field_take_alerts('f1000000-0000-4000-8000-000000000001')) a),
  jsonb_build_array((now() at time zone 'America/Toronto')::date),
  'Fay still owes today''s FLHA: her phone gets today''s reminder, never yesterday''s');
select gx_test.act_as('walt');
select is(public.field_take_alerts('f1000000-0000-4000-8000-000000000001'), '[]'::jsonb,
  'Walt sent his before his phone synced: it shows him no reminder');
select gx_test.act_as(null);
select is((select count(*)::integer from public.crew_alerts where member_id = 'f2000000-0000-4000-8000-000000000005'
    and cancelled_at is not null and sent_at is null), 1, 'his reminder is cancelled, not sent');

-- ---------------------------------------------------------------- two at once
-- Two server processes run the rule at the same moment in two real
-- sessions: the second waits for the first and adds nothing. Their work is
-- committed (on a Monday far ahead, for Alder Ridge's crew), so it is
-- removed at the end.
create extension if not exists dblink;
select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('one'), ('two'), ('cleanup')) s (name);
select dblink_exec(name, 'begin') from (values ('one'), ('two')) s (name);
select is((select n from dblink('one', $$select app.morning_reminders_send('2030-01-07 06:50-08')$$) as t (n integer))
    > 0, true, 'the first server sends Alder Ridge''s reminders');
select dblink_send_query('two', $$select app.morning_reminders_send('2030-01-07 06:50-08')$$);
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the second, at the same moment, waits for the first');
select dblink_exec('one', 'commit');
select is((select n from dblink_get_result('two') as t (n integer)), 0, 'then adds none');
select * from dblink_get_result('two') as t (n integer);
select dblink_exec('two', 'commit');
select dblink_exec('cleanup', $$delete from public.crew_alerts where alert_day = '2030-01-07'$$);
select dblink_disconnect(name) from (values ('one'), ('two'), ('cleanup')) s (name);

select * from finish();
rollback;
