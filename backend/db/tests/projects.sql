-- The project form's rules as the database holds them, and who reads the
-- forms the projects list counts.
begin;
\ir lib/personas.psql

select plan(26);

select gx_test.act_as('office');

-- Each row the form would never send is refused as a safety rule.
create temp table bad_writes (sql text, why text);
insert into bad_writes values
  ($$update public.projects set name = ' Harbourview' where id = 'a3000000-0000-4000-8000-000000000001'$$, 'a name with a space in front'),
  ($$update public.projects set permit_number = '' where id = 'a3000000-0000-4000-8000-000000000001'$$, 'an empty permit number instead of null'),
  ($$update public.projects set permit_number = 'BP-1 ' where id = 'a3000000-0000-4000-8000-000000000001'$$, 'an untrimmed permit number'),
  ($$update public.projects set notes = E'\n' where id = 'a3000000-0000-4000-8000-000000000001'$$, 'blank notes instead of null'),
  ($$update public.project_sites set name = E'Site\n' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'an untrimmed site name'),
  ($$update public.project_sites set known_hazards = '{"Fall  from height"}' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'a hazard with a double space'),
  ($$update public.project_sites set known_hazards = array[E'Fall\tfrom height'] where id = 'a4000000-0000-4000-8000-000000000001'$$, 'a hazard with a tab'),
  ($$update public.project_sites set known_hazards = '{" Ladder"}' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'an untrimmed hazard'),
  ($$update public.project_sites set address_parts = '{"line1": "1 Main St", "city": "Surrey", "province": "BC", "note": "x"}' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'an address field outside the five'),
  ($$update public.project_sites set address_parts = '{"line1": "1 Main St", "city": "Surrey", "province": "XX"}' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'a province outside the list'),
  ($$update public.project_sites set address_parts = '{"line1": 1, "city": "Surrey", "province": "BC"}' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'an address field that is not a text'),
  ($$update public.project_sites set address_parts = '[]' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'an address that is not an object'),
  ($$update public.project_sites set site_address = '' where id = 'a4000000-0000-4000-8000-000000000001'$$, 'an empty address text instead of null'),
  ($$update public.project_sites set site_contact = ' Dana' where id = 'a4000000-0000-4000-8000-000000000002'$$, 'an untrimmed free-text contact');
grant select on bad_writes to authenticated;
select is(gx_test.attempt(sql), '23514', 'refuses ' || why) from bad_writes;

-- What the form sends for a site that moved to separate contact fields and
-- a structured address: an empty contact name is kept, not refused.
select is(gx_test.attempt($$update public.project_sites set
    name = 'Maple Lane Renovation',
    address_parts = '{"line1": "300 Placeholder Lane", "line2": "", "city": "Langley", "province": "", "postal_code": ""}',
    site_address = E'300 Placeholder Lane\nLangley', contact_name = '', contact_phone = null,
    site_contact = 'Site office, ask for Dana', known_hazards = '{"Fall from height","Overhead power line"}'
  where id = 'a4000000-0000-4000-8000-000000000002'$$), '1', 'the form''s site payload is stored');

select is(gx_test.attempt($$update public.projects set name = 'Harbourview Duplex II', notes = E'Gate code 1234\nCall first',
    permit_number = 'BP-2026-0042', on_hold = true, color = null, start_date = null, end_date = null
  where id = 'a3000000-0000-4000-8000-000000000001'$$), '1', 'the form''s project payload is stored');

-- A foreman or another company's owner changes nothing, even the projects
-- they can see.
select gx_test.act_as('foreman');
select is(gx_test.attempt($$update public.projects set status = 'closed' where id = 'a3000000-0000-4000-8000-000000000001'$$),
  '0', 'a foreman''s change of a project they are on touches no row');
select gx_test.act_as('owner.b');
select is(gx_test.attempt($$update public.project_sites set name = 'Taken' where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$),
  '0', 'another company''s owner changes no site');

-- ---------------------------------------------------------------- field records

select gx_test.act_as(null);
insert into public.field_records (id, tenant_id, project_id, record_type, received_at) values
  ('a9000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000001', 'flha', now()),
  ('a9000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', null, 'doc_ack', now()),
  ('b9000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'b3000000-0000-4000-8000-000000000001', 'flha', now());

select is(left(gx_test.failure($$insert into public.field_records (id, tenant_id, project_id, record_type)
    values ('a9000000-0000-4000-8000-000000000008', 'b1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000001', 'flha')$$), 5),
  '23503', 'a form cannot point at another company''s project');

create temp table readers (persona text, expected text);
insert into readers values
  ('owner', 'a9000000-0000-4000-8000-000000000001,a9000000-0000-4000-8000-000000000002'),
  ('office', 'a9000000-0000-4000-8000-000000000001,a9000000-0000-4000-8000-000000000002'),
  ('foreman', ''),
  ('worker', ''),
  ('owner.b', 'b9000000-0000-4000-8000-000000000001'),
  ('signed out', '');
grant select on readers to anon, authenticated;

create function gx_test.field_records_seen(p_persona text) returns text
language plpgsql
as $$
declare
  v_seen text;
begin
  perform gx_test.act_as(p_persona);
  begin
    -- Only this test's forms: the demo company's own are walked by the access matrix.
    select coalesce(string_agg(id::text, ',' order by id), '') into v_seen from public.field_records
    where id::text like '_9000000-%';
  exception when insufficient_privilege then
    v_seen := '';
  end;
  perform gx_test.act_as(null);
  return v_seen;
end
$$;

select is(gx_test.field_records_seen(persona), expected, persona || ' reads only their company''s forms')
from readers;

select gx_test.act_as('owner');
select is(gx_test.attempt($$insert into public.field_records (id, tenant_id, project_id, record_type)
    values ('a9000000-0000-4000-8000-000000000007', 'a1000000-0000-4000-8000-000000000000', null, 'flha')$$),
  '42501', 'an owner cannot write forms directly');

select * from finish();
rollback;
