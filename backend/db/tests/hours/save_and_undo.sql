-- Saving hours with the rules a first week of use asked for: no new hours on
-- a closed project, and an Undo that puts each line back as it was (waiting,
-- from its own source), refused when a line changed since.
begin;
\ir ../lib/personas.psql
\ir ../lib/own_hours_only.psql

-- Wes Worker on Harbourview in the week of 2026-11-01: a clock-in line and a
-- foreman's line, both waiting, and an office line; and an old line on the
-- closed Cedar Street Garage.
insert into public.time_entries (id, tenant_id, member_id, project_id, work_date, hours, note, status, source,
  entered_by, created_at, updated_at) values
  ('a9000000-0000-4000-8000-0000000000d1', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', '2026-11-02', 7.5, null,
    'entered', 'field', null, '2026-11-02 17:00-08', '2026-11-02 17:00-08'),
  ('a9000000-0000-4000-8000-0000000000d2', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', '2026-11-03', 8, 'Rain',
    'entered', 'foreman', 'a0000000-0000-4000-8000-000000000003', '2026-11-03 17:00-08', '2026-11-03 17:00-08'),
  ('a9000000-0000-4000-8000-0000000000d3', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', '2026-11-05', 5, null,
    'approved', 'office', 'a0000000-0000-4000-8000-000000000002', '2026-11-05 17:00-08', '2026-11-05 17:00-08'),
  ('a9000000-0000-4000-8000-0000000000d4', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000003', '2026-10-01', 8, null,
    'approved', 'office', null, '2026-10-01 17:00-08', '2026-10-01 17:00-08');
update public.time_entries set approved_by = 'a0000000-0000-4000-8000-000000000002', approved_at = '2026-11-05 17:00-08'
where id = 'a9000000-0000-4000-8000-0000000000d3';

-- Every line of Wes in that week, as it would be restored.
create function gx_test.wes_week() returns text
language sql stable
as $$
  select coalesce(string_agg(format('%s %s %s %s %s %s %s', to_char(e.work_date, 'MM-DD'), trim_scale(e.hours),
    e.status, e.source, coalesce(right(e.entered_by::text, 1), '-'), coalesce(e.note, '-'),
    case when e.id::text like 'a9000000-%' then right(e.id::text, 2) else 'new' end), ', ' order by e.work_date),
    '(none)')
  from public.time_entries e
  where e.member_id = 'a2000000-0000-4000-8000-000000000004' and e.work_date between '2026-11-01' and '2026-11-07'
$$;

-- A save as a persona: its answer.
create function gx_test.save_as(p_persona text, p_cells text) returns jsonb
language plpgsql
as $$
declare
  v_answer jsonb;
begin
  perform gx_test.act_as(p_persona);
  v_answer := public.hours_save('a1000000-0000-4000-8000-000000000000', p_cells::jsonb);
  perform gx_test.act_as(null);
  return v_answer;
end
$$;

-- Wes's cells: "day/hours" on Harbourview, or "day/hours/3" on Cedar Street.
create function gx_test.wes_cells(p_cells text) returns text
language sql immutable
as $$
  select jsonb_agg(jsonb_build_object('member_id', 'a2000000-0000-4000-8000-000000000004',
    'project_id', 'a3000000-0000-4000-8000-00000000000' || coalesce(p[3], '1'), 'work_date', p[1],
    'hours', p[2]::numeric, 'note', null))::text
  from unnest(string_to_array(p_cells, ' ')) c (cell), lateral string_to_array(c.cell, '/') p
$$;

select plan(14);

-- ---------------------------------------------------------------- a closed project

select is(gx_test.failure($$select gx_test.save_as('owner', gx_test.wes_cells('2026-10-02/8/3'))$$),
  '22023: 2026-10-02: this project is closed; open it again to add hours to it.', 'no new hours on a closed project');
select is(gx_test.save_as('owner', gx_test.wes_cells('2026-10-01/7.5/3')) ->> 'saved', '1',
  'a line the closed project already has can still be corrected');

-- ---------------------------------------------------------------- Undo

create temp table office_save as
select gx_test.save_as('office', gx_test.wes_cells('2026-11-02/8 2026-11-03/9 2026-11-04/6 2026-11-05/0')) as answer;
select is((select answer - 'undo_id' from office_save), '{"saved": 3, "removed": 1}', 'the office saves four cells');
select is(gx_test.wes_week(), '11-02 8 approved office 2 - d1, 11-03 9 approved office 2 - d2, '
  || '11-04 6 approved office 2 - new', 'typed over, the waiting lines became approved office lines');
grant select on office_save to authenticated;

select gx_test.act_as('owner');
select is(gx_test.failure(format('select public.hours_undo_save(%L, %L)', 'a1000000-0000-4000-8000-000000000000',
    (select answer ->> 'undo_id' from office_save))),
  'P0002: this save can no longer be undone.', 'someone else cannot undo the office''s save');
select gx_test.act_as('office');
select is(public.hours_undo_save('a1000000-0000-4000-8000-000000000000', (select (answer ->> 'undo_id')::uuid
  from office_save)), '{"restored": 4}', 'the office undoes its save');
select gx_test.act_as(null);
select is(gx_test.wes_week(), '11-02 7.5 entered field - - d1, 11-03 8 entered foreman 3 Rain d2, '
  || '11-05 5 approved office 2 - d3', 'each line is back as it was: waiting, from its source, by its typist; '
  || 'the new line is gone and the removed one is back under its id');
select is((select format('%s %s %s', created_at = '2026-11-05 17:00-08', approved_by is not null,
    approved_at = '2026-11-05 17:00-08') from public.time_entries where id = 'a9000000-0000-4000-8000-0000000000d3'),
  't t t', 'the removed line keeps when it was saved first and its approval');
select gx_test.act_as('office');
select is(gx_test.failure(format('select public.hours_undo_save(%L, %L)', 'a1000000-0000-4000-8000-000000000000',
    (select answer ->> 'undo_id' from office_save))),
  'P0002: this save can no longer be undone.', 'a save is undone once');

-- A line changed after the save: nothing is put back. The save is moved a
-- minute back, as if it had been its own request, so the later change has a
-- version of its own.
create temp table second_save as
select gx_test.save_as('office', gx_test.wes_cells('2026-11-02/8 2026-11-06/4')) as answer;
grant select on second_save to authenticated;
set local session_replication_role = replica;
update public.time_entries set updated_at = updated_at - interval '1 minute'
where member_id = 'a2000000-0000-4000-8000-000000000004' and work_date in ('2026-11-02', '2026-11-06');
reset session_replication_role;
update public.hours_save_undo u
set lines = (select jsonb_agg(c || jsonb_build_object('after', (c ->> 'after')::timestamptz - interval '1 minute'))
  from jsonb_array_elements(u.lines) c)
where u.id = (select (answer ->> 'undo_id')::uuid from second_save);
select gx_test.save_as('owner', gx_test.wes_cells('2026-11-06/5'));
select gx_test.act_as('office');
select is(gx_test.failure(format('select public.hours_undo_save(%L, %L)', 'a1000000-0000-4000-8000-000000000000',
    (select answer ->> 'undo_id' from second_save))),
  '40001: 2026-11-06: these hours changed after the save, so it was not undone; change them in the grid.',
  'an Undo after someone else changed a line of the save is refused');
select gx_test.act_as(null);
select is(gx_test.wes_week(), '11-02 8 approved office 2 - d1, 11-03 8 entered foreman 3 Rain d2, '
  || '11-05 5 approved office 2 - d3, 11-06 5 approved office 1 - new', 'and nothing of it was put back');

-- A foreman's own save, undone.
create temp table foreman_save as
select gx_test.save_as('foreman', gx_test.wes_cells('2026-11-03/6')) as answer;
grant select on foreman_save to authenticated;
select gx_test.act_as('foreman');
select is(public.hours_undo_save('a1000000-0000-4000-8000-000000000000', (select (answer ->> 'undo_id')::uuid
  from foreman_save)), '{"restored": 1}', 'a foreman undoes his save');
select gx_test.act_as(null);
select is((select format('%s %s', trim_scale(hours), note) from public.time_entries
    where id = 'a9000000-0000-4000-8000-0000000000d2'), '8 Rain', 'and his line is as it was');

select gx_test.act_as('signed out');
select is(gx_test.failure(format('select public.hours_undo_save(%L, %L)', 'a1000000-0000-4000-8000-000000000000',
    gen_random_uuid())), '42501: permission denied for function hours_undo_save', 'nobody signed in undoes anything');
select gx_test.act_as(null);

select * from finish();
rollback;
