-- Forms arriving from the phones, the office's decision on held forms, the
-- photo check's two calls and who may upload or sign field photos.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(39);

-- A worker of company A whose access was removed while a form waited on
-- the phone; Wes Worker is on the first two projects of company A.
insert into auth.users (id, email) values ('e0000000-0000-4000-8000-000000000001', 'gone@example.test');
insert into gx_test.personas values ('gone', 'gone@example.test', 'e0000000-0000-4000-8000-000000000001');
insert into public.memberships (id, tenant_id, user_id, role, status, inactive_since) values
  ('a2000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000',
    'e0000000-0000-4000-8000-000000000001', 'worker', 'removed', now() - interval '1 hour');

-- One call of the intake, with a form id, project, photo list and fingerprint.
create function gx_test.submit(p_op text, p_project text, p_photos jsonb, p_hash text default repeat('ab', 32),
  p_tenant text default 'a1000000-0000-4000-8000-000000000000') returns text
language sql
as $$
  select format('select public.field_submit_form(%L, %L, %L, ''flha'', 2, %L, %L, now() - interval ''10 minutes'', '
    'now(), ''America/Vancouver'', null, %L)',
    p_tenant, p_op, p_project, '{"task": "Framing", "hazards": ["Nail gun"]}', p_hash, p_photos)
$$;

create function gx_test.photo(p_id text) returns jsonb
language sql
as $$
  select jsonb_build_object('id', p_id, 'mime', 'image/jpeg', 'size_bytes', 1234, 'sha256', repeat('0f', 32))
$$;

-- ---------------------------------------------------------------- intake

select is(gx_test.outcome('worker',
  gx_test.submit('f1000000-0000-4000-8000-000000000001', 'a3000000-0000-4000-8000-000000000001',
    jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000001'),
      gx_test.photo('f2000000-0000-4000-8000-000000000002'))),
  $$select format('%s %s %s %s photos=%s', r.status, r.author_id = 'a0000000-0000-4000-8000-000000000004',
      r.submission_hash = repeat('ab', 32), r.device_time_verified,
      (select string_agg(a.state || ':' || (a.sha256 = repeat('0f', 32)), ',') from public.field_attachments a
       where a.op_id = r.id))
    from public.field_records r where r.id = 'f1000000-0000-4000-8000-000000000001'$$),
  'ok pending t t t photos=pending:true,pending:true',
  'a worker on the project sends a form: a record waiting for its two declared photos');

select is(gx_test.outcome('worker',
  gx_test.submit('f1000000-0000-4000-8000-000000000002', 'a3000000-0000-4000-8000-000000000001', '[]'),
  $$select status from public.field_records where id = 'f1000000-0000-4000-8000-000000000002'$$),
  'ok complete', 'a form without photos is complete at once');

select is(gx_test.outcome('gone',
  gx_test.submit('f1000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000001',
    jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000003'))),
  $$select format('%s %s record=%s photo=%s', q.review_status, q.envelope -> 'payload' ->> 'task',
      exists (select 1 from public.field_records r where r.id = q.id),
      (select a.state from public.field_attachments a where a.op_id = q.id))
    from public.field_quarantine q where q.id = 'f1000000-0000-4000-8000-000000000003'$$),
  'ok pending Framing record=f photo=quarantined',
  'a removed member''s form is held for the office, not recorded');

select is(gx_test.outcome('foreman',
  gx_test.submit('f1000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000002', '[]'), 'select 1'),
  '42501: you are not on this project, so you cannot send forms for it.',
  'a foreman not on the project is refused');

select is(gx_test.outcome('owner.b',
  gx_test.submit('f1000000-0000-4000-8000-000000000005', 'a3000000-0000-4000-8000-000000000001', '[]'), 'select 1'),
  '42501: you are not a member of this company.', 'someone of another company cannot send a form here');

select is(gx_test.outcome('owner.b',
  gx_test.submit('f1000000-0000-4000-8000-000000000005', 'a3000000-0000-4000-8000-000000000001', '[]',
    repeat('ab', 32), 'b1000000-0000-4000-8000-000000000000'), 'select 1'),
  'P0002: this project is not in this company.', 'nor send one to their own company for a project of ours');

select is(gx_test.outcome('signed out',
  gx_test.submit('f1000000-0000-4000-8000-000000000005', 'a3000000-0000-4000-8000-000000000001', '[]'), 'select 1'),
  '42501: permission denied for function field_submit_form', 'nobody signed out can send one');

-- Refusals of what the phone sends, each leaving nothing behind.
create temp table bad_submissions (photos jsonb, hash text, expected text, why text);
insert into bad_submissions values
  (jsonb_build_array(gx_test.photo('F2000000-0000-4000-8000-000000000009')), repeat('ab', 32),
    '22023: each photo needs its photo ID in lower case.', 'a photo id in upper case'),
  (jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000009') || '{"mime": "text/html"}'), repeat('ab', 32),
    '22023: photo f2000000-0000-4000-8000-000000000009 is not declared as an image.', 'a photo that is not an image'),
  (jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000009') || '{"sha256": "abc"}'), repeat('ab', 32),
    '22023: photo f2000000-0000-4000-8000-000000000009 needs its SHA-256 fingerprint as 64 lower-case hex digits.',
    'a photo without a real fingerprint'),
  (jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000009'),
    gx_test.photo('f2000000-0000-4000-8000-000000000009')), repeat('ab', 32),
    '22023: photo f2000000-0000-4000-8000-000000000009 is declared twice.', 'the same photo twice'),
  ('[]', 'not-a-hash', '22023: the form needs its fingerprint as 64 lower-case hex digits.', 'a form without a fingerprint');
select is(gx_test.outcome('worker', gx_test.submit('f1000000-0000-4000-8000-000000000009',
    'a3000000-0000-4000-8000-000000000001', b.photos, b.hash),
    $$select count(*) from public.field_records where id = 'f1000000-0000-4000-8000-000000000009'$$),
  b.expected, b.why)
from bad_submissions b;

-- Retrying and reusing form ids: these stay in the test's transaction.
select gx_test.act_as('worker');
select public.field_submit_form('a1000000-0000-4000-8000-000000000000', 'f1000000-0000-4000-8000-000000000010',
  'a3000000-0000-4000-8000-000000000001', 'flha', 2, '{"task": "Roof"}', repeat('cd', 32), now(), now(), null, null,
  jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000010'))) as first_answer \gset
select is(public.field_submit_form('a1000000-0000-4000-8000-000000000000', 'f1000000-0000-4000-8000-000000000010',
    'a3000000-0000-4000-8000-000000000001', 'flha', 2, '{"task": "Roof"}', repeat('cd', 32), now(), now(), null, null,
    jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000010'))),
  :'first_answer'::jsonb, 'sending the same form again answers the same, with where its photo goes');
select is(:'first_answer'::jsonb -> 'uploads' -> 0 ->> 'path',
  'a1000000-0000-4000-8000-000000000000/f1000000-0000-4000-8000-000000000010/f2000000-0000-4000-8000-000000000010',
  'the photo goes under company, form and photo id');
select is(gx_test.failure($$select public.field_submit_form('a1000000-0000-4000-8000-000000000000',
    'f1000000-0000-4000-8000-000000000010', 'a3000000-0000-4000-8000-000000000001', 'flha', 2, '{"task": "Other"}',
    repeat('ef', 32), now())$$),
  '22023: this form ID was already used for another form.', 'a form id cannot carry a different form');
select is(gx_test.failure($$select public.field_submit_form('a1000000-0000-4000-8000-000000000000',
    'f1000000-0000-4000-8000-000000000011', 'a3000000-0000-4000-8000-000000000001', 'flha', 2, '{}',
    repeat('ef', 32), now(), now(), null, null, jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000010')))$$),
  '22023: a photo ID on this form was already used.', 'nor can a photo id of another form');
select gx_test.act_as(null);
select is((select count(*)::integer from public.field_records where id = 'f1000000-0000-4000-8000-000000000010'), 1,
  'the repeated form is stored once');

-- A phone whose clock is an hour off sends a form: its device time is not checked.
select is(gx_test.outcome('worker',
  $$select public.field_submit_form('a1000000-0000-4000-8000-000000000000', 'f1000000-0000-4000-8000-000000000012',
    'a3000000-0000-4000-8000-000000000001', 'flha', 2, '{}', repeat('ab', 32), now() - interval '2 hours',
    now() - interval '1 hour')$$,
  $$select device_time_verified::text from public.field_records where id = 'f1000000-0000-4000-8000-000000000012'$$),
  'ok false', 'a phone clock an hour off leaves the device time unchecked');

-- ---------------------------------------------------------------- office decision

-- The held form of the removed worker, for the decisions below.
select gx_test.act_as('gone');
select public.field_submit_form('a1000000-0000-4000-8000-000000000000', 'f1000000-0000-4000-8000-000000000020',
  'a3000000-0000-4000-8000-000000000001', 'incident', 1, '{"task": "Held"}', repeat('12', 32), now(), now(), null, null,
  jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000020')));
select gx_test.act_as(null);

create function gx_test.held_state() returns text
language sql
as $$
  select format('%s note=%s by=%s at=%s record=%s photo=%s', q.review_status, coalesce(q.review_note, 'null'),
    q.reviewed_by, q.reviewed_at is not null,
    coalesce((select r.record_type || '/' || r.status || '/' || r.submission_hash = 'incident/pending/' || repeat('12', 32)
      from public.field_records r where r.id = q.id)::text, 'none'),
    (select a.state from public.field_attachments a where a.op_id = q.id))
  from public.field_quarantine q where q.id = 'f1000000-0000-4000-8000-000000000020'
$$;

create temp table decision_cases (persona text, decision text, note text, expected text, why text);
insert into decision_cases values
  ('office', 'accepted', '  Checked with the foreman.  ',
    'ok accepted note=Checked with the foreman. by=a0000000-0000-4000-8000-000000000002 at=t record=true photo=pending',
    'the office accepts: the form becomes a record waiting for its photo, the note trimmed'),
  ('owner', 'rejected', '   ',
    'ok rejected note=null by=a0000000-0000-4000-8000-000000000001 at=t record=none photo=quarantined',
    'an owner rejects with an empty note: no note, no record'),
  ('foreman', 'accepted', null, '42501: only owners and office staff decide on held forms.', 'a foreman cannot decide'),
  ('owner.b', 'accepted', null, '42501: only owners and office staff decide on held forms.',
    'another company cannot decide'),
  ('office', 'kept', null, '22023: the decision must be accepted or rejected.', 'a decision that is neither');
select is(gx_test.outcome(c.persona,
    format('select public.review_quarantine(%L, %L, %L, %L)', 'a1000000-0000-4000-8000-000000000000',
      'f1000000-0000-4000-8000-000000000020', c.decision, c.note),
    'select gx_test.held_state()'),
  c.expected, c.why)
from decision_cases c;

select is(gx_test.outcome('owner.b',
    $$select public.review_quarantine('b1000000-0000-4000-8000-000000000000', 'f1000000-0000-4000-8000-000000000020',
      'accepted', null)$$, 'select 1'),
  'P0002: this form is not held for review in this company.', 'nor through its own company');

select gx_test.act_as('office');
select public.review_quarantine('a1000000-0000-4000-8000-000000000000', 'f1000000-0000-4000-8000-000000000020',
  'rejected', repeat('x', 600));
select is(gx_test.failure($$select public.review_quarantine('a1000000-0000-4000-8000-000000000000',
    'f1000000-0000-4000-8000-000000000020', 'accepted', null)$$),
  '22023: this form was already rejected; a decision cannot be changed.', 'a decision is final');
select gx_test.act_as(null);
select is((select char_length(review_note) || ' ' || review_status from public.field_quarantine
    where id = 'f1000000-0000-4000-8000-000000000020'),
  '500 rejected', 'the note is cut to 500 characters and the first decision stands');

-- ---------------------------------------------------------------- photo check

-- Form f1…01 declared two photos; only the first has arrived.
insert into storage.objects (bucket_id, name, owner, content_type, size) values
  ('field', 'a1000000-0000-4000-8000-000000000000/f1000000-0000-4000-8000-000000000010/f2000000-0000-4000-8000-000000000010',
    'a0000000-0000-4000-8000-000000000004', 'image/jpeg', 1234);
select gx_test.act_as('worker');
select is(jsonb_array_length(public.field_submit_form('a1000000-0000-4000-8000-000000000000',
    'f1000000-0000-4000-8000-000000000001', 'a3000000-0000-4000-8000-000000000001', 'flha', 2, '{"task": "Framing"}',
    repeat('ab', 32), now(), now(), null, null, jsonb_build_array(gx_test.photo('f2000000-0000-4000-8000-000000000001'),
      gx_test.photo('f2000000-0000-4000-8000-000000000002'))) -> 'uploads'), 2, 'a form with two photos to upload');
-- The worker uploads the first photo, answering with its own row.
select is(gx_test.attempt($$insert into storage.objects (bucket_id, name, content_type, size) values ('field',
    'a1000000-0000-4000-8000-000000000000/f1000000-0000-4000-8000-000000000001/f2000000-0000-4000-8000-000000000001',
    'image/jpeg', 1234) returning id$$), '1', 'the author uploads a declared photo');
insert into storage.objects (bucket_id, name, content_type, size) values ('field',
  'a1000000-0000-4000-8000-000000000000/f1000000-0000-4000-8000-000000000001/f2000000-0000-4000-8000-000000000001',
  'image/jpeg', 1234);
select is(gx_test.attempt($$insert into storage.objects (bucket_id, name, content_type, size) values ('field',
    'a1000000-0000-4000-8000-000000000000/f1000000-0000-4000-8000-000000000001/f2000000-0000-4000-8000-000000000099',
    'image/jpeg', 1) returning id$$), '42501', 'but not a file no form declared');
select gx_test.act_as('foreman');
select is(gx_test.attempt($$insert into storage.objects (bucket_id, name, content_type, size) values ('field',
    'a1000000-0000-4000-8000-000000000000/f1000000-0000-4000-8000-000000000001/f2000000-0000-4000-8000-000000000002',
    'image/jpeg', 1234)$$), '42501', 'nor someone else the photo of a worker''s form');
select gx_test.act_as(null);

create function gx_test.office_sees(p_photo text) returns bigint
language sql
as $$
  select count(*) from storage.objects o where o.bucket_id = 'field' and o.name like '%/' || p_photo
$$;
grant execute on function gx_test.office_sees(text) to authenticated;
select gx_test.act_as('office');
select is(gx_test.office_sees('f2000000-0000-4000-8000-000000000001'), 0::bigint,
  'the office cannot sign a link for a photo that has not passed its check');
select gx_test.act_as(null);

set local role service_role;
select is((select string_agg(right(d.id::text, 2) || ' ' || (d.sha256 = repeat('0f', 32)), ',' order by d.id)
    from app.field_photos_due(100) d where d.id::text like 'f2000000-%'),
  '01 true,10 true', 'the check gets the arrived photos with their declared fingerprints');
select is((select count(*)::integer from app.field_photos_due(100) d where d.id::text like 'f2000000-%'), 0,
  'and not again within 5 minutes');
select app.field_photo_finish('f2000000-0000-4000-8000-000000000001', null);
select app.field_photo_finish('f2000000-0000-4000-8000-000000000010', 'The file is 99 bytes, not the 1234 declared.');
select app.field_photo_finish('f2000000-0000-4000-8000-000000000010', 'The fingerprint does not match.');
reset role;
select is((select string_agg(format('%s %s %s %s', right(a.id::text, 2), a.state, a.finalize_failures,
      coalesce(a.last_finalize_error, '-')), '; ' order by a.id)
    from public.field_attachments a where a.id in ('f2000000-0000-4000-8000-000000000001',
      'f2000000-0000-4000-8000-000000000002', 'f2000000-0000-4000-8000-000000000010')),
  '01 complete 0 -; 02 pending 0 -; 10 pending 2 The fingerprint does not match.',
  'a passed photo is complete; a failed one counts its failures and keeps the last error');
select is((select string_agg(right(id::text, 2) || ' ' || status, ',' order by id) from public.field_records
    where id in ('f1000000-0000-4000-8000-000000000001', 'f1000000-0000-4000-8000-000000000010')),
  '01 pending,10 pending', 'a form with a photo still waiting stays waiting');
set local role service_role;
select app.field_photo_finish('f2000000-0000-4000-8000-000000000002', null);
reset role;
select is((select status from public.field_records where id = 'f1000000-0000-4000-8000-000000000001'), 'complete',
  'the last photo passing completes the form');
select gx_test.act_as('office');
select is(gx_test.office_sees('f2000000-0000-4000-8000-000000000001'), 1::bigint, 'but can once it passed');
select gx_test.act_as(null);
update public.field_attachments set mime = 'application/pdf' where id = 'f2000000-0000-4000-8000-000000000001';
select gx_test.act_as('office');
select is(gx_test.office_sees('f2000000-0000-4000-8000-000000000001'), 0::bigint, 'and only when it is an image');
select gx_test.act_as(null);

select is(gx_test.outcome('office', 'select count(*) from app.field_photos_due(10)', 'select 1'),
  '42501: permission denied for function field_photos_due', 'only the backend runs the photo check');

select finish();
rollback;
