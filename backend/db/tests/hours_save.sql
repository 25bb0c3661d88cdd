-- Saving the weekly grid: who may write which line, the locks of approved and
-- exported lines, the checks of each cell, and that a save is all or nothing.
begin;
\ir lib/personas.psql
\ir lib/own_hours_only.psql

-- Wes Worker's week of 2026-11-01 in company A: a clock-in line waiting, a
-- foreman line approved, an exported line, and a line on Maple Lane (the
-- project Fern Foreman is not on). Company B has a line of its own.
insert into public.time_exports (id, tenant_id, period_start, period_end, entry_count, total_hours) values
  ('a9000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000', '2026-10-25', '2026-11-07', 1, 8);
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source, export_id) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001',
    '2026-11-02', 7.5, 'entered', 'field', null),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001',
    '2026-11-03', 8, 'approved', 'foreman', null),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001',
    '2026-11-04', 8, 'approved', 'office', 'a9000000-0000-4000-8000-0000000000e1'),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000002',
    '2026-11-05', 6, 'approved', 'office', null),
  ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000002', 'b3000000-0000-4000-8000-000000000001',
    '2026-11-02', 9, 'entered', 'field', null);

-- Every line of the two companies in that week: day, project (a1, a2, b1),
-- hours, status and source.
create function gx_test.week_lines() returns text
language sql stable
as $$
  select coalesce(string_agg(format('%s %s%s %s %s %s', to_char(e.work_date, 'MM-DD'), left(e.project_id::text, 1),
    right(e.project_id::text, 1), trim_scale(e.hours), e.status, e.source), ', '
    order by e.tenant_id, e.work_date, e.project_id), '(none)')
  from public.time_entries e
  where e.work_date between '2026-11-01' and '2026-11-07'
$$;

-- One save as a persona, undone afterwards: the answer and the week's lines,
-- or the refusal as "SQLSTATE: message".
create function gx_test.save_outcome(p_persona text, p_tenant text, p_cells text) returns text
language plpgsql
as $$
declare
  v_answer jsonb;
  v_lines text;
begin
  begin
    perform gx_test.act_as(p_persona);
    v_answer := public.hours_save(p_tenant::uuid, p_cells::jsonb);
    perform gx_test.act_as(null);
    v_lines := gx_test.week_lines();
    raise exception using errcode = 'GX000', message = format('%s saved, %s removed: %s', v_answer ->> 'saved',
      v_answer ->> 'removed', v_lines);
  exception
    when sqlstate 'GX000' then
      return sqlerrm;
    when others then
      return sqlstate || ': ' || sqlerrm;
  end;
end
$$;
grant execute on function gx_test.save_outcome(text, text, text), gx_test.week_lines() to anon, authenticated;

-- Cells are written {member}/{project}/{day}/{hours}[/{note}] here and made
-- into the page's JSON below; ids are the seed's a24 (Wes Worker), b22
-- (Max Multi in B), a31 Harbourview, a32 Maple Lane, b31 Birch Hollow.
create function gx_test.cells(p_cells text) returns text
language sql immutable
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
      'member_id', left(p[1], 2) || '000000-0000-4000-8000-00000000000' || right(p[1], 1),
      'project_id', left(p[2], 2) || '000000-0000-4000-8000-00000000000' || right(p[2], 1),
      'work_date', p[3], 'hours', p[4]::numeric, 'note', p[5]) order by n), '[]')::text
  from unnest(string_to_array(p_cells, ' ')) with ordinality as c (cell, n),
    lateral string_to_array(c.cell, '/') p
$$;

create temp table save_cases (persona text, company text, cells text, expected text, why text);
insert into save_cases values
  ('owner', 'a', 'a24/a31/2026-11-06/8', '1 saved, 0 removed: 11-02 a1 7.5 entered field, 11-03 a1 8 approved foreman, '
    || '11-04 a1 8 approved office, 11-05 a2 6 approved office, 11-06 a1 8 approved office, 11-02 b1 9 entered field',
    'an owner''s new line is approved at once'),
  ('office', 'a', 'a24/a31/2026-11-02/8 a24/a31/2026-11-03/9.25', '2 saved, 0 removed: 11-02 a1 8 approved office, '
    || '11-03 a1 9.25 approved office, 11-04 a1 8 approved office, 11-05 a2 6 approved office, 11-02 b1 9 entered field',
    'the office types over a clock-in line and changes an approved line; both count as approved'),
  ('foreman', 'a', 'a24/a31/2026-11-02/7.75 a24/a31/2026-11-01/4', '2 saved, 0 removed: 11-01 a1 4 entered foreman, '
    || '11-02 a1 7.75 entered foreman, 11-03 a1 8 approved foreman, 11-04 a1 8 approved office, 11-05 a2 6 approved office, '
    || '11-02 b1 9 entered field',
    'a foreman''s lines on his project wait for approval'),
  ('office', 'a', 'a24/a31/2026-11-02/0 a24/a31/2026-11-06/0', '0 saved, 1 removed: 11-03 a1 8 approved foreman, '
    || '11-04 a1 8 approved office, 11-05 a2 6 approved office, 11-02 b1 9 entered field',
    'hours 0 removes the line; a 0 without a line changes nothing'),
  ('owner', 'a', 'a24/a32/2026-11-05/7', '1 saved, 0 removed: 11-02 a1 7.5 entered field, 11-03 a1 8 approved foreman, '
    || '11-04 a1 8 approved office, 11-05 a2 7 approved office, 11-02 b1 9 entered field',
    'the line on the other project itself can be changed'),
  ('multi', 'b', 'b22/b31/2026-11-02/10', '1 saved, 0 removed: 11-02 a1 7.5 entered field, 11-03 a1 8 approved foreman, '
    || '11-04 a1 8 approved office, 11-05 a2 6 approved office, 11-02 b1 10 approved office',
    'someone in two companies writes in the company named'),
  ('foreman', 'a', 'a24/a31/2026-11-03/6',
    '42501: 2026-11-03: this line is approved; only the office can change it.', 'a foreman changing an approved line'),
  ('foreman', 'a', 'a24/a31/2026-11-03/0',
    '42501: 2026-11-03: this line is approved; only the office can change it.', 'a foreman removing an approved line'),
  ('foreman', 'a', 'a24/a32/2026-11-06/8',
    '42501: a foreman types hours only on the projects they are on.', 'a foreman on a project he is not on'),
  ('owner', 'a', 'a24/a31/2026-11-04/7',
    '22023: 2026-11-04: this line was exported; reopen it under Pay periods to change it.', 'an owner changing an exported line'),
  ('office', 'a', 'a24/a31/2026-11-04/0',
    '22023: 2026-11-04: this line was exported; reopen it under Pay periods to change it.', 'the office removing an exported line'),
  ('foreman', 'a', 'a24/a31/2026-11-04/7',
    '22023: 2026-11-04: this line was exported; reopen it under Pay periods to change it.', 'a foreman on an exported line'),
  ('owner', 'a', 'a24/a31/2026-11-05/2',
    '22023: 2026-11-05: this person already has hours on another project that day; change that line instead.',
    'a new line on a day taken on another project'),
  ('owner', 'a', 'a24/a31/2026-11-07/4 a24/a32/2026-11-07/4',
    '22023: 2026-11-07: this person already has hours on another project that day; change that line instead.',
    'two new lines of one day on two projects in one save'),
  ('owner', 'a', 'a24/a31/2026-11-06/7.3', '22023: 2026-11-06: hours are whole quarter hours from 0 to 24.',
    'hours that are not quarter hours'),
  ('owner', 'a', 'a24/a31/2026-11-06/24.25', '22023: 2026-11-06: hours are whole quarter hours from 0 to 24.',
    'more than 24 hours'),
  ('owner', 'a', 'a24/a31/2026-11-06/-1', '22023: 2026-11-06: hours are whole quarter hours from 0 to 24.',
    'negative hours'),
  ('owner', 'a', 'a24/a31/2026-02-30/8', '22023: 2026-02-30: not a real day.', 'a day that does not exist'),
  ('owner', 'a', 'a24/a31/2026-11-06/8 a24/a31/2026-11-06/7',
    '22023: 2026-11-06: the same person and project twice in one save.', 'the same cell twice'),
  ('owner', 'a', 'a24/b31/2026-11-06/8', 'P0002: this project is not in this company.', 'another company''s project'),
  ('owner', 'a', 'b21/a31/2026-11-06/8', 'P0002: this person is not in this company.', 'another company''s person'),
  ('owner.b', 'a', 'a24/a31/2026-11-06/8', '42501: only owners, office staff and foremen type hours.',
    'another company''s owner'),
  ('worker', 'a', 'a24/a31/2026-11-06/8', '42501: only owners, office staff and foremen type hours.', 'a worker'),
  ('signed out', 'a', 'a24/a31/2026-11-06/8', '42501: permission denied for function hours_save', 'nobody signed in');
grant select on save_cases to anon, authenticated;

select plan((select count(*)::integer from save_cases) + 11);

select is(gx_test.save_outcome(c.persona, c.company || '1000000-0000-4000-8000-000000000000', gx_test.cells(c.cells)),
  c.expected, c.why)
from save_cases c;

-- The page's shapes that never come from the grid are refused whole.
select is(gx_test.save_outcome('owner', 'a1000000-0000-4000-8000-000000000000', c.cells), c.expected, c.why)
from (values
  ('[{"member_id": "a2000000-0000-4000-8000-000000000004", "project_id": "a3000000-0000-4000-8000-000000000001", '
    || '"work_date": "2026-11-06", "hours": "8", "note": null}]',
    '22023: each cell needs a person, a project, a day (YYYY-MM-DD), hours as a number and a note or null.',
    'hours as text'),
  ('[{"member_id": "a2", "project_id": "a3000000-0000-4000-8000-000000000001", "work_date": "2026-11-06", "hours": 8}]',
    '22023: each cell needs a person, a project, a day (YYYY-MM-DD), hours as a number and a note or null.',
    'an id that is no id'),
  ('{"cells": []}', '22023: the save holds no list of cells.', 'an object instead of a list'),
  ('[]', '0 saved, 0 removed: 11-02 a1 7.5 entered field, 11-03 a1 8 approved foreman, 11-04 a1 8 approved office, '
    || '11-05 a2 6 approved office, 11-02 b1 9 entered field', 'an empty save changes nothing')
) as c (cells, expected, why);

-- Days after today in the company's own calendar are refused; today is not.
select is(gx_test.save_outcome('owner', 'a1000000-0000-4000-8000-000000000000',
    gx_test.cells('a24/a31/' || ((now() at time zone 'America/Vancouver')::date + 1) || '/8')),
  '22023: ' || ((now() at time zone 'America/Vancouver')::date + 1) || ': hours cannot be typed for a day after today.',
  'tomorrow in Vancouver is refused');
select is(left(gx_test.save_outcome('owner', 'a1000000-0000-4000-8000-000000000000',
    gx_test.cells('a24/a31/' || (now() at time zone 'America/Vancouver')::date || '/8')), 19),
  '1 saved, 0 removed:', 'today in Vancouver is accepted');
update public.tenants set time_zone = 'Pacific/Kiritimati' where id = 'a1000000-0000-4000-8000-000000000000';
select is(left(gx_test.save_outcome('owner', 'a1000000-0000-4000-8000-000000000000',
    gx_test.cells('a24/a31/' || (now() at time zone 'Pacific/Kiritimati')::date || '/8')), 19),
  '1 saved, 0 removed:', 'a company a day ahead of Vancouver can type its own today');
update public.tenants set time_zone = 'America/Vancouver' where id = 'a1000000-0000-4000-8000-000000000000';

-- One bad cell leaves the good ones of the same save unwritten.
select gx_test.act_as('office');
select is(gx_test.failure($$select public.hours_save('a1000000-0000-4000-8000-000000000000',
    gx_test.cells('a24/a31/2026-11-06/8 a24/a31/2026-11-04/7')::jsonb)$$),
  '22023: 2026-11-04: this line was exported; reopen it under Pay periods to change it.', 'the save is refused');
select gx_test.act_as(null);
select is((select count(*)::integer from public.time_entries where work_date = '2026-11-06'), 0,
  'and its good cell was not written');

-- A new line takes the project's current milestone, the note and the typist;
-- a changed line keeps its milestone. The test's own milestone is the
-- current one.
update public.project_milestones set is_current = false
where project_id = 'a3000000-0000-4000-8000-000000000001';
insert into public.project_milestones (id, tenant_id, project_id, name, is_current) values
  ('a9000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'Framing (test)', true);
select gx_test.act_as('foreman');
select is(public.hours_save('a1000000-0000-4000-8000-000000000000',
  gx_test.cells('a24/a31/2026-11-06/8/Rain_delay a24/a31/2026-11-02/8')::jsonb) - 'undo_id', '{"saved": 2, "removed": 0}',
  'a foreman saves a new line and a changed one');
select gx_test.act_as(null);
select results_eq(
  $$select work_date::text, note, right(milestone_id::text, 2), entered_by::text, approved_at is null
    from public.time_entries where work_date in ('2026-11-02', '2026-11-06') and tenant_id = 'a1000000-0000-4000-8000-000000000000'
    order by work_date$$,
  $$values ('2026-11-02', null::text, null::text, 'a0000000-0000-4000-8000-000000000003', true),
    ('2026-11-06', 'Rain_delay', 'f1', 'a0000000-0000-4000-8000-000000000003', true)$$,
  'new lines go to the current milestone with their note and typist');

select * from finish();
rollback;
