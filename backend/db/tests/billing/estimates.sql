-- Estimates and change orders: numbering when two people send at once, saves
-- against a stale version, the sent snapshot, the rules of each action and
-- the contract built from an estimate and its change orders.
begin;
\ir ../lib/personas.psql

select * from no_plan();

-- ---------------------------------------------------------------- two senders at once
-- Two real sessions of company B send a draft each; the second waits for the
-- first's number and takes the next one. Their work is committed, so it is
-- removed again at the end of this section.
create extension if not exists dblink;

create function gx_test.remote(p_name text) returns void
language plpgsql
as $$
begin
  perform dblink_connect(p_name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
    split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')));
end
$$;

select gx_test.remote('setup');
select gx_test.remote('one');
select gx_test.remote('two');

select dblink_exec('setup', $$
  insert into public.estimates (id, tenant_id, project_id, customer_id, kind, status, title) values
    ('e7000000-0000-4000-8000-0000000000b1', 'b1000000-0000-4000-8000-000000000000',
      'b3000000-0000-4000-8000-000000000003', 'b5000000-0000-4000-8000-000000000003', 'estimate', 'draft', 'Race one'),
    ('e7000000-0000-4000-8000-0000000000b2', 'b1000000-0000-4000-8000-000000000000',
      'b3000000-0000-4000-8000-000000000003', 'b5000000-0000-4000-8000-000000000003', 'estimate', 'draft', 'Race two');
  insert into public.estimate_lines (tenant_id, estimate_id, position, description, quantity, unit_price_cents,
    amount_cents, tax_code)
  select 'b1000000-0000-4000-8000-000000000000', id, 1, 'Framing', 1, 100, 100, 'gst'
  from (values ('e7000000-0000-4000-8000-0000000000b1'::uuid), ('e7000000-0000-4000-8000-0000000000b2'::uuid)) d (id)
$$);
create temporary table race_start as
select next_estimate_number as n, estimate_prefix as prefix from public.billing_settings
where tenant_id = 'b1000000-0000-4000-8000-000000000000';

select dblink_exec(name, 'begin'),
  (select x from dblink(name, $$select set_config('request.jwt.claims',
    '{"sub": "b0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true)$$) as t (x text)),
  dblink_exec(name, 'set local role authenticated')
from (values ('one'), ('two')) s (name);

create temporary table race_numbers (who text, number_text text);
insert into race_numbers
select 'one', r ->> 'number_text' from dblink('one', $$select public.billing_estimate_action(
  'b1000000-0000-4000-8000-000000000000', 'e7000000-0000-4000-8000-0000000000b1', 'send',
  (select updated_at from public.estimates where id = 'e7000000-0000-4000-8000-0000000000b1'))$$) as t (r jsonb);
select dblink_send_query('two', $$select public.billing_estimate_action(
  'b1000000-0000-4000-8000-000000000000', 'e7000000-0000-4000-8000-0000000000b2', 'send',
  (select updated_at from public.estimates where id = 'e7000000-0000-4000-8000-0000000000b2'))$$);
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the second sender waits while the first holds the next number');
select dblink_exec('one', 'commit');
insert into race_numbers select 'two', r ->> 'number_text' from dblink_get_result('two') as t (r jsonb);
select count(*) from dblink_get_result('two') as t (r jsonb);
select dblink_exec('two', 'commit');

select is((select string_agg(number_text, ' ' order by who) from race_numbers),
  (select format('%s%s %s%s', prefix, n, prefix, n + 1) from race_start),
  'two sends at once take two consecutive numbers');
select is((select next_estimate_number from public.billing_settings
  where tenant_id = 'b1000000-0000-4000-8000-000000000000'), (select n + 2 from race_start),
  'the next number moved on by exactly two');

select dblink_exec('setup', format($$
  delete from public.document_issued_revisions where estimate_id in
    ('e7000000-0000-4000-8000-0000000000b1', 'e7000000-0000-4000-8000-0000000000b2');
  delete from public.estimates where id in
    ('e7000000-0000-4000-8000-0000000000b1', 'e7000000-0000-4000-8000-0000000000b2');
  update public.billing_settings set next_estimate_number = %s
    where tenant_id = 'b1000000-0000-4000-8000-000000000000'$$, (select n from race_start)));
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

-- ---------------------------------------------------------------- helpers

-- A call as a persona; answers the function's answer, or the refusal.
create function gx_test.call_as(p_persona text, p_call text) returns text
language plpgsql
as $$
declare
  v_answer text;
begin
  perform gx_test.act_as(p_persona);
  execute p_call into v_answer;
  perform gx_test.act_as(null);
  return coalesce(v_answer, 'ok');
exception
  when others then
    perform gx_test.act_as(null);
    return sqlstate || ': ' || sqlerrm;
end
$$;

-- An action on the version as it is now, as the page sends it; the answer
-- without its new version, which differs at every run.
create function gx_test.act(p_persona text, p_id text, p_action text) returns text
language sql
as $$
  select case when answer like '{%' then (answer::jsonb - 'updated_at')::text else answer end
  from gx_test.call_as(p_persona, format(
    'select public.billing_estimate_action(''a1000000-0000-4000-8000-000000000000'', %L, %L, %L)', p_id, p_action,
    (select updated_at from public.estimates where id = p_id::uuid))) answer
$$;

create function gx_test.save(p_persona text, p_estimate jsonb) returns text
language sql
as $$
  select gx_test.call_as(p_persona, format(
    'select public.billing_save_estimate(''a1000000-0000-4000-8000-000000000000'', %L)', p_estimate))
$$;

create function gx_test.estimate(p_id text) returns public.estimates
language sql
as $$
  select * from public.estimates where id = p_id::uuid
$$;

-- A project of company A with no documents yet, and its customer.
insert into public.projects (id, tenant_id, name, customer_id) values
  ('a3000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000', 'Test contract house',
    'a5000000-0000-4000-8000-000000000003');

-- ---------------------------------------------------------------- saving

select is(gx_test.save('office', '{"id": "e7000000-0000-4000-8000-000000000001", "kind": "estimate",
    "project_id": "a3000000-0000-4000-8000-0000000000f1", "customer_id": "a5000000-0000-4000-8000-000000000003",
    "title": "Framing package", "lines": []}') like '{"updated_at":%"estimate_id": "e7000000-0000-4000-8000-000000000001"}',
  true, 'office starts an estimate');
select is((gx_test.estimate('e7000000-0000-4000-8000-000000000001')).document_config,
  (select v.config from public.document_defaults d join public.document_template_versions v on v.id = d.version_id
    where d.tenant_id = 'a1000000-0000-4000-8000-000000000000' and d.family = 'estimate'),
  'a new estimate takes the company''s current estimate template');

select is(left(gx_test.save(persona, '{"id": "e7000000-0000-4000-8000-000000000009", "kind": "estimate",
    "project_id": "a3000000-0000-4000-8000-0000000000f1", "customer_id": "a5000000-0000-4000-8000-000000000003",
    "title": "No", "lines": []}'), 6), '42501:', format('%s cannot start an estimate', persona))
from (values ('foreman'), ('worker'), ('owner.b'), ('signed out')) c (persona);

-- A draft seeded in an earlier transaction: its version is older than any save here.
create temporary table seeded_draft as
select id, updated_at, project_id, customer_id from public.estimates
where tenant_id = 'a1000000-0000-4000-8000-000000000000' and status = 'draft' and number is null
  and created_at < now() limit 1;
grant select on seeded_draft to authenticated;

create function gx_test.draft_save(p_title text, p_version timestamptz) returns text
language sql
as $$
  select gx_test.save('office', jsonb_build_object('id', d.id, 'kind', 'estimate', 'project_id', d.project_id,
    'customer_id', d.customer_id, 'title', p_title, 'valid_until', '2027-01-31', 'notes', '  Excludes paint.  ',
    'expected_updated_at', p_version, 'lines', jsonb_build_array(
      jsonb_build_object('description', 'Framing', 'quantity', 2.5, 'unit', 'hr', 'unit_price_cents', 1001,
        'tax_code', 'gst'),
      jsonb_build_object('description', E'Windows\nSupply only', 'quantity', 1, 'unit', ' ', 'unit_price_cents', 1000000,
        'tax_code', 'gst_pst'),
      jsonb_build_object('description', 'Permit', 'quantity', 1, 'unit_price_cents', 12345, 'tax_code', 'none'))))
  from seeded_draft d
$$;

select isnt(gx_test.draft_save('First person''s title', (select updated_at from seeded_draft)), null,
  'the first save from a version is taken');
select is(gx_test.draft_save('Second person''s title', (select updated_at from seeded_draft)),
  '40001: This estimate was changed by someone else since you opened it. Reload it to see their changes.',
  'a second save from the same version is refused as a conflict');
select is(gx_test.draft_save('Without a version', null) like '40001:%', true,
  'a known id without a version does not write over the draft');
select is((select title || ' | ' || notes || ' | ' || valid_until from public.estimates e join seeded_draft d using (id)),
  'First person''s title | Excludes paint. | 2027-01-31', 'the first save is what stays');
select is((select string_agg(format('%s %s %s %s', l.position, l.amount_cents, coalesce(l.unit, '-'), l.tax_code), ', '
    order by l.position) from public.estimate_lines l join seeded_draft d on d.id = l.estimate_id),
  '1 2503 hr gst, 2 1000000 - gst_pst, 3 12345 - none', 'lines are numbered in order and priced by the money rules');
select is((select format('%s %s %s %s', subtotal_cents, gst_cents, pst_cents, total_cents)
    from public.estimates e join seeded_draft d using (id)),
  -- GST on 1 002 503 at 5 %, PST on 1 000 000 at 7 %.
  '1014848 50125 70000 1134973', 'the sums are stored at the company''s rates');

select is(gx_test.save('office', jsonb_build_object('id', 'e7000000-0000-4000-8000-000000000001', 'kind', 'estimate',
    'project_id', 'a3000000-0000-4000-8000-0000000000f1', 'customer_id', 'a5000000-0000-4000-8000-000000000003',
    'title', 'Bad', 'expected_updated_at', (gx_test.estimate('e7000000-0000-4000-8000-000000000001')).updated_at,
    'lines', lines)), expected, label)
from (values
  ('[{"description": " ", "quantity": 1, "unit_price_cents": 1}]'::jsonb, '22023: Line 1: type a description.',
    'a blank description'),
  ('[{"description": "a", "quantity": 1, "unit_price_cents": 1}, {"description": "b", "quantity": 1.2345, "unit_price_cents": 1}]',
    '22023: Line 2: the quantity must be more than 0, at most 999 999 999, with at most 3 decimals.',
    'a fourth decimal in the quantity'),
  ('[{"description": "a", "quantity": 0, "unit_price_cents": 1}]',
    '22023: Line 1: the quantity must be more than 0, at most 999 999 999, with at most 3 decimals.', 'a zero quantity'),
  ('[{"description": "a", "quantity": 1, "unit_price_cents": -5}]',
    '22023: Line 1: the unit price must be whole cents, 0 or more.', 'a negative price'),
  ('[{"description": "a", "quantity": 1, "unit_price_cents": 5, "tax_code": "hst"}]',
    '22023: Line 1: the tax code must be gst, gst_pst or none.', 'an unknown tax code')
) c (lines, expected, label);

-- ---------------------------------------------------------------- sending and its snapshot

select is(gx_test.act('office', (select id::text from seeded_draft), 'send'),
  (select format('{"status": "sent", "number_text": "%s%s"}', estimate_prefix, next_estimate_number)
    from public.billing_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'),
  'sending gives the next number');
create temporary table sent_copy as
select e.document_snapshot as snapshot, e.number_text from public.estimates e join seeded_draft d using (id);

select is((select format('%s | %s | %s | %s', snapshot #>> '{document,number_text}', snapshot #>> '{document,total_cents}',
    jsonb_array_length(snapshot -> 'lines'), snapshot #>> '{company,business_name}') from sent_copy),
  (select format('%s | 1134973 | 3 | Alder Ridge Builders Ltd.', number_text) from sent_copy),
  'the snapshot holds the number, the sums, the lines and the company');
select is((select r.snapshot from public.document_issued_revisions r join seeded_draft d on d.id = r.estimate_id
    where r.revision = 1), (select snapshot from sent_copy), 'the send is kept as revision 1');

-- Later edits of the template, the company's details and the customer.
update public.document_template_versions set config = config || '{"accent": "#000000", "footer": "New footer"}'
where tenant_id = 'a1000000-0000-4000-8000-000000000000';
update public.billing_settings set business_name = 'Renamed Builders', gst_rate_bp = 600
where tenant_id = 'a1000000-0000-4000-8000-000000000000';
update public.customers set name = 'Renamed customer' where id = (select customer_id from seeded_draft);
select is((select e.document_snapshot from public.estimates e join seeded_draft d using (id)),
  (select snapshot from sent_copy), 'the sent snapshot is unchanged by later template and settings edits');
select is((select e.gst_rate_bp from public.estimates e join seeded_draft d using (id)), 500,
  'a sent estimate keeps the rates fixed when it was sent');

select is(gx_test.draft_save('Edited after sending', (gx_test.estimate((select id::text from seeded_draft))).updated_at),
  '22023: only a draft can be changed: move it back to draft first.', 'a sent estimate cannot be saved');

-- Back to draft and sent again: the number stays, a second revision is kept.
select is(gx_test.act('office', (select id::text from seeded_draft), 'reopen'),
  (select format('{"status": "draft", "number_text": "%s"}', number_text) from sent_copy), 'back to draft keeps the number');
select is(gx_test.act('office', (select id::text from seeded_draft), 'delete'),
  '22023: This draft was sent before: it keeps its number and cannot be deleted.',
  'a draft that was sent once cannot be deleted');
select is(gx_test.act('office', (select id::text from seeded_draft), 'send'),
  (select format('{"status": "sent", "number_text": "%s"}', number_text) from sent_copy),
  'sending again keeps the first number');
select is((select string_agg(r.revision || ' ' || (r.snapshot #>> '{company,business_name}'), ', ' order by r.revision)
    from public.document_issued_revisions r join seeded_draft d on d.id = r.estimate_id),
  '1 Alder Ridge Builders Ltd., 2 Renamed Builders', 'each send is its own revision, the first unchanged');
select is((select format('%s %s', e.gst_rate_bp, e.gst_cents) from public.estimates e join seeded_draft d using (id)),
  '600 60150', 'sending again fixes the rates of that day');

-- ---------------------------------------------------------------- actions by state

select is(gx_test.act('office', 'e7000000-0000-4000-8000-000000000001', action), expected,
  format('%s on a draft', action))
from (values ('accept', '22023: only a sent estimate can be accepted.'),
  ('decline', '22023: only a sent estimate can be declined.'),
  ('reopen', '22023: only a sent or declined estimate goes back to draft.'),
  ('archive', '22023: the action must be send, reopen, accept, decline or delete.')) c (action, expected);
select is(gx_test.call_as('owner.b', $$select public.billing_estimate_action('b1000000-0000-4000-8000-000000000000',
    'e7000000-0000-4000-8000-000000000001', 'send')$$), 'P0002: Estimate not found in this company.',
  'another company cannot reach the estimate');

-- Declined, then the undo: back to draft and sent again with the same number.
select is(gx_test.act('owner', (select id::text from seeded_draft), 'decline') like '{"status": "declined"%', true,
  'a sent estimate is declined');
select is(gx_test.act('owner', (select id::text from seeded_draft), 'reopen') || ' ' ||
    gx_test.act('owner', (select id::text from seeded_draft), 'send'),
  (select format('{"status": "draft", "number_text": "%1$s"} {"status": "sent", "number_text": "%1$s"}', number_text)
    from sent_copy), 'undoing a decline ends sent with the same number');

-- ---------------------------------------------------------------- the contract

create function gx_test.document(p_id text, p_kind text, p_lines jsonb) returns text
language sql
as $$
  select gx_test.save('office', jsonb_build_object('id', p_id, 'kind', p_kind,
    'project_id', 'a3000000-0000-4000-8000-0000000000f1', 'customer_id', 'a5000000-0000-4000-8000-000000000003',
    'title', p_kind, 'lines', p_lines))
$$;

create function gx_test.contract() returns text
language sql
as $$
  select coalesce(string_agg(format('%s %s %s %s', c ->> 'position', c ->> 'description', c ->> 'amount_cents',
      c ->> 'tax_code'), ', ' order by (c ->> 'position')::integer), '(none)')
  from jsonb_array_elements(gx_test.call_as('office', $q$select public.billing_contract(
    'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1')$q$)::jsonb) c
$$;

select gx_test.document('e7000000-0000-4000-8000-0000000000c1', 'change_order',
  '[{"description": "Extra beam", "quantity": 1, "unit_price_cents": 300000}]');
select is(gx_test.act('office', 'e7000000-0000-4000-8000-0000000000c1', 'send'),
  '22023: This project has no accepted estimate yet: a change order can be sent only after that.',
  'a change order is not sent before the project has a contract');

select is(gx_test.save('office', jsonb_build_object('id', 'e7000000-0000-4000-8000-000000000001', 'kind', 'estimate',
    'project_id', 'a3000000-0000-4000-8000-0000000000f1', 'customer_id', 'a5000000-0000-4000-8000-000000000003',
    'title', 'Framing package', 'expected_updated_at',
    (gx_test.estimate('e7000000-0000-4000-8000-000000000001')).updated_at, 'lines',
    '[{"description": "Walls", "quantity": 1000, "unit": "sq ft", "unit_price_cents": 800},
      {"description": "Doors", "quantity": 1, "unit_price_cents": 250000, "tax_code": "gst_pst"}]'::jsonb)) like '{%',
  true, 'the estimate gets its lines');
select gx_test.act('office', 'e7000000-0000-4000-8000-000000000001', 'send');
select is(gx_test.contract(), '(none)', 'a sent estimate is not a contract yet');
select is(gx_test.act('office', 'e7000000-0000-4000-8000-000000000001', 'accept') like '{"status": "accepted"%', true,
  'the estimate is accepted');
select is(gx_test.act('office', 'e7000000-0000-4000-8000-000000000001', 'reopen'),
  '22023: only a sent or declined estimate goes back to draft.', 'acceptance cannot be undone');

-- A second estimate on the same project cannot become a second contract.
select gx_test.document('e7000000-0000-4000-8000-000000000002', 'estimate',
  '[{"description": "Alternative", "quantity": 1, "unit_price_cents": 100}]');
select gx_test.act('office', 'e7000000-0000-4000-8000-000000000002', 'send');
select is(gx_test.act('office', 'e7000000-0000-4000-8000-000000000002', 'accept'),
  '22023: This project already has a contract: use a change order for extra work.', 'one contract per project');

-- Two change orders: one accepted before the other, whatever their numbers.
select gx_test.act('office', 'e7000000-0000-4000-8000-0000000000c1', 'send');
select gx_test.document('e7000000-0000-4000-8000-0000000000c2', 'change_order',
  '[{"description": "Upgraded doors", "quantity": 2, "unit_price_cents": 125000, "tax_code": "gst_pst"}]');
select gx_test.act('office', 'e7000000-0000-4000-8000-0000000000c2', 'send');
-- Acceptance order decides the contract order: the later-numbered one first.
update public.estimates set decided_at = now() - interval '1 day', status = 'accepted'
where id = 'e7000000-0000-4000-8000-0000000000c2';
select gx_test.act('office', 'e7000000-0000-4000-8000-0000000000c1', 'accept');
select is(gx_test.contract(),
  '1 Walls 800000 gst, 2 Doors 250000 gst_pst, 3 Upgraded doors 250000 gst_pst, 4 Extra beam 300000 gst',
  'the contract is the estimate''s lines, then each change order''s in the order they were accepted');
select is((select string_agg(c ->> 'id', ',' order by (c ->> 'position')::integer)
    from jsonb_array_elements(gx_test.call_as('office', $q$select public.billing_contract(
      'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1')$q$)::jsonb) c),
  (select string_agg(l.id::text, ',' order by e.kind = 'change_order', e.decided_at, l.position)
    from public.estimate_lines l join public.estimates e on e.id = l.estimate_id
    where e.project_id = 'a3000000-0000-4000-8000-0000000000f1' and e.status = 'accepted'),
  'a contract line''s id is its estimate line''s id');
select is(gx_test.call_as('foreman', $q$select public.billing_contract('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1')$q$) like '42501:%', true, 'a foreman cannot read the contract');

-- ---------------------------------------------------------------- delete and re-create

select is(gx_test.act('office', 'e7000000-0000-4000-8000-000000000003', 'delete'),
  'P0002: Estimate not found in this company.', 'deleting an unknown estimate');
select gx_test.document('e7000000-0000-4000-8000-000000000003', 'estimate',
  '[{"description": "Shed", "quantity": 1, "unit_price_cents": 500}]');
select is(gx_test.act('office', 'e7000000-0000-4000-8000-000000000003', 'delete'),
  '{"status": "deleted", "number_text": null}', 'a draft never sent is deleted');
select is((select count(*) from public.estimate_lines where estimate_id = 'e7000000-0000-4000-8000-000000000003'), 0::bigint,
  'its lines go with it');
select is(gx_test.document('e7000000-0000-4000-8000-000000000003', 'estimate',
    '[{"description": "Shed", "quantity": 1, "unit_price_cents": 500}]') like '{%', true,
  'undo re-creates it with the same id');

select * from finish();
rollback;
