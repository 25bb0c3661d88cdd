-- The office's review of a safety record: who may review, which records,
-- once and never again, the note's limit; and the change times the forms
-- pages refresh by.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(20);

-- Three records of company A: an incident and an FLHA not reviewed yet, and
-- a sign-off.
insert into public.field_records (id, tenant_id, project_id, record_type, author_id, author_member_id, payload,
  submission_hash, created_at_device)
values
  ('f3000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'incident', 'a0000000-0000-4000-8000-000000000004',
    'a2000000-0000-4000-8000-000000000004', '{"kind": "near_miss"}', repeat('cd', 32), now() - interval '1 hour'),
  ('f3000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'flha', 'a0000000-0000-4000-8000-000000000004',
    'a2000000-0000-4000-8000-000000000004', '{"task": "Framing"}', repeat('ce', 32), now() - interval '1 hour'),
  ('f3000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', null, 'doc_ack',
    'a0000000-0000-4000-8000-000000000004', 'a2000000-0000-4000-8000-000000000004',
    '{"template_key": "orientation"}', repeat('cf', 32), now() - interval '1 hour');

create function gx_test.review(p_op text, p_note text default null,
  p_tenant text default 'a1000000-0000-4000-8000-000000000000') returns text
language sql
as $$
  select format('select public.review_field_record(%L, %L, %L)', p_tenant, p_op, p_note)
$$;

create function gx_test.review_of(p_op text) returns text
language sql
as $$
  select format($q$select coalesce((select format('%%s by %%s as %%s', coalesce(v.note, '(no note)'),
      v.reviewed_by, v.reviewer_member_id) from public.field_reviews v where v.op_id = %L), 'none')$q$, p_op)
$$;

-- ---------------------------------------------------------------- who

select is(gx_test.outcome(p.persona, gx_test.review('f3000000-0000-4000-8000-000000000001', '  Talked to the crew.  '),
    gx_test.review_of('f3000000-0000-4000-8000-000000000001')),
  p.expected, p.persona || ': ' || p.why)
from (values
  ('owner', 'ok Talked to the crew. by a0000000-0000-4000-8000-000000000001 as a2000000-0000-4000-8000-000000000001',
    'the owner reviews, the note trimmed, by the signed-in person and their membership'),
  ('office', 'ok Talked to the crew. by a0000000-0000-4000-8000-000000000002 as a2000000-0000-4000-8000-000000000002',
    'the office reviews'),
  ('multi', 'ok Talked to the crew. by c0000000-0000-4000-8000-000000000001 as a2000000-0000-4000-8000-000000000005',
    'someone who is office here and owner elsewhere reviews as their membership here'),
  ('foreman', '42501: only owners and office staff review safety records.', 'a foreman may not'),
  ('worker', '42501: only owners and office staff review safety records.', 'nor the crew'),
  ('owner.b', '42501: only owners and office staff review safety records.', 'nor the owner of another company'),
  ('signed out', '42501: permission denied for function review_field_record', 'nor anyone signed out')
) p (persona, expected, why);

select is(gx_test.outcome('owner.b',
    gx_test.review('f3000000-0000-4000-8000-000000000001', null, 'b1000000-0000-4000-8000-000000000000'),
    gx_test.review_of('f3000000-0000-4000-8000-000000000001')),
  'P0002: this record is not in this company.',
  'an owner naming their own company cannot reach a record of another');

-- ---------------------------------------------------------------- what

select is(gx_test.outcome('office', gx_test.review('f3000000-0000-4000-8000-000000000003'),
    gx_test.review_of('f3000000-0000-4000-8000-000000000003')),
  '22023: only FLHAs, toolbox talks, incidents and inspections are reviewed; a sign-off stands as signed.',
  'a sign-off is never reviewed');

select is(gx_test.outcome('office', gx_test.review('f3000000-0000-4000-8000-000000000002', '   '),
    gx_test.review_of('f3000000-0000-4000-8000-000000000002')),
  'ok (no note) by a0000000-0000-4000-8000-000000000002 as a2000000-0000-4000-8000-000000000002',
  'a note of spaces is no note');

select is(gx_test.outcome('office', gx_test.review('f3000000-0000-4000-8000-000000000002', repeat('é', 1001)),
    gx_test.review_of('f3000000-0000-4000-8000-000000000002')),
  '22023: the note is too long (1000 characters at most).', 'a note of 1001 characters is refused');

select is(gx_test.outcome('office',
    gx_test.review('f3000000-0000-4000-8000-000000000002', ' ' || repeat('é', 1000) || E'\n'),
    $$select char_length(note)::text from public.field_reviews where op_id = 'f3000000-0000-4000-8000-000000000002'$$),
  'ok 1000', 'one of 1000 characters passes, counted after trimming and in characters, not bytes');

-- ---------------------------------------------------------------- once

select gx_test.act_as('office');
select is(gx_test.failure(gx_test.review('f3000000-0000-4000-8000-000000000001', 'First look.')), 'ok',
  'the office reviews the incident');
select gx_test.act_as(null);
select is(gx_test.outcome('owner', gx_test.review('f3000000-0000-4000-8000-000000000001', 'Second look.'),
    gx_test.review_of('f3000000-0000-4000-8000-000000000001')),
  '22023: this record was already reviewed; a review cannot be changed.',
  'a second review, even by the owner, is refused');
select is((select note from public.field_reviews where op_id = 'f3000000-0000-4000-8000-000000000001'), 'First look.',
  'and the first review stands');

-- ---------------------------------------------------------------- two at once
-- Two real sessions of the office review one record at the same time: the
-- second waits for the first, then is refused with the sentence, not a key
-- error. Their work is committed, so it is removed at the end.
create extension if not exists dblink;
select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('setup'), ('one'), ('two')) s (name);
select dblink_exec('setup', $$
  insert into public.field_records (id, tenant_id, project_id, record_type, payload)
  values ('f3000000-0000-4000-8000-0000000000a0', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'incident', '{}')$$);
select dblink_exec(name, 'begin'),
  (select x from dblink(name, format($$select set_config('request.jwt.claims', %L, true)$$,
    json_build_object('sub', user_id, 'role', 'authenticated')::text)) as t (x text)),
  dblink_exec(name, 'set local role authenticated')
from (values ('one', 'a0000000-0000-4000-8000-000000000002'::uuid), ('two', 'a0000000-0000-4000-8000-000000000001'))
  s (name, user_id);

select is((select x from dblink('one', gx_test.review('f3000000-0000-4000-8000-0000000000a0', 'Office first.') || '::text')
    as t (x text)) is not null, true, 'the office''s review is taken');
select dblink_send_query('two', gx_test.review('f3000000-0000-4000-8000-0000000000a0', 'Owner too.') || '::text');
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the owner''s review of the same record waits for it');
select dblink_exec('one', 'commit');
select is((select split_part(dblink_error_message('two'), E'\n', 1)
    from (select count(*) from dblink_get_result('two', false) as t (x text)) w),
  'ERROR:  this record was already reviewed; a review cannot be changed.',
  'and is refused once the first is in');
select count(*) from dblink_get_result('two', false) as t (x text);
select dblink_exec('two', 'rollback');
select is((select note from dblink('setup', $$select note from public.field_reviews
    where op_id = 'f3000000-0000-4000-8000-0000000000a0'$$) as t (note text)), 'Office first.',
  'one review stands');
select dblink_exec('setup', $$delete from public.field_records where id = 'f3000000-0000-4000-8000-0000000000a0'$$);
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

-- ---------------------------------------------------------------- change times

insert into public.field_records (id, tenant_id, project_id, record_type, payload, status, updated_at)
values ('f3000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000',
  'a3000000-0000-4000-8000-000000000001', 'flha', '{}', 'pending', now() - interval '1 day');
update public.field_records set status = 'complete' where id = 'f3000000-0000-4000-8000-000000000004';
select ok((select updated_at = now() from public.field_records where id = 'f3000000-0000-4000-8000-000000000004'),
  'a change to a received form moves its change time, so the next refresh reads it');

select finish();
rollback;
