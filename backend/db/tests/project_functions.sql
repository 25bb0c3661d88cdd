-- Creating a project with its site and saving the project form, each in one
-- call: who may, what they refuse, that a call sent again makes nothing twice,
-- and that a failure leaves nothing half-written.
begin;
\ir lib/personas.psql

select plan(32);

create temp table ids (name text primary key, id uuid);
insert into ids values
  ('project', 'a3000000-0000-4000-8000-0000000000f1'),
  ('site', 'a4000000-0000-4000-8000-0000000000f1'),
  ('bare project', 'a3000000-0000-4000-8000-0000000000f2'),
  ('bare site', 'a4000000-0000-4000-8000-0000000000f2');
grant select on ids to anon, authenticated;

-- ---------------------------------------------------------------- project_create

select gx_test.act_as('office');
select is(public.project_create('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'a4000000-0000-4000-8000-0000000000f1', '  Cedar Lane Duplex '),
  '{"id": "a3000000-0000-4000-8000-0000000000f1", "name": "Cedar Lane Duplex", "created": true}'::jsonb,
  'office creates a project under its trimmed name');
select results_eq($$select name, status, on_hold from public.projects where id = 'a3000000-0000-4000-8000-0000000000f1'$$,
  $$values ('Cedar Lane Duplex'::text, 'active'::text, false)$$, 'the project is active and not on hold');
select results_eq($$select id, name, known_hazards from public.project_sites where project_id = 'a3000000-0000-4000-8000-0000000000f1'$$,
  $$values ('a4000000-0000-4000-8000-0000000000f1'::uuid, 'Cedar Lane Duplex'::text, '{}'::text[])$$,
  'its one site is made with it, under the project''s name');

select is(public.project_create('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000e7', 'a4000000-0000-4000-8000-0000000000e7', E'Tel Aviv Street\x0b\t') ->> 'name',
  'Tel Aviv Street', 'the trim takes white space and a vertical tab, never a closing "v"');

select is(public.project_create('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'a4000000-0000-4000-8000-0000000000f1', 'Cedar Lane Duplex') ->> 'created',
  'false', 'the same Create sent again finds its project made');
select is((select count(*) from public.projects where name = 'Cedar Lane Duplex'), 1::bigint,
  'and makes no second project');
select is((select count(*) from public.project_sites where project_id = 'a3000000-0000-4000-8000-0000000000f1'), 1::bigint,
  'nor a second site');

create temp table create_refusals (persona text, tenant uuid, project uuid, site uuid, name text, expected text, why text);
insert into create_refusals values
  ('foreman', 'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), gen_random_uuid(), 'Taken', '42501: Only the owner and office of the company can change its projects.', 'a foreman'),
  ('worker', 'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), gen_random_uuid(), 'Taken', '42501: Only the owner and office of the company can change its projects.', 'a worker'),
  ('owner.b', 'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), gen_random_uuid(), 'Taken', '42501: Only the owner and office of the company can change its projects.', 'another company''s owner'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), gen_random_uuid(), 'Taken', '42501: permission denied for function project_create', 'someone signed out'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), gen_random_uuid(), E' \n ', '22023: Type a project name.', 'a blank name'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', gen_random_uuid(), gen_random_uuid(), repeat('é', 201), '22023: The name is too long (200 characters at most).', 'a name of 201 characters'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', null, gen_random_uuid(), 'Taken', '22023: A new project needs its own ids.', 'no project id'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', gen_random_uuid(), 'Another name', '22023: This project id is already in use. Press Create again.', 'an id in use under another name'),
  ('owner.b', 'b1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', gen_random_uuid(), 'Cedar Lane Duplex', '22023: This project id is already in use. Press Create again.', 'an id in use in another company');
grant select on create_refusals to anon, authenticated;

select gx_test.act_as(null);
create temp table create_results as select * from create_refusals where false;
alter table create_results add column actual text;
grant insert, select on create_results to anon, authenticated;
do $$
declare
  r record;
begin
  for r in select * from create_refusals loop
    perform gx_test.act_as(r.persona);
    insert into create_results values (r.persona, r.tenant, r.project, r.site, r.name, r.expected, r.why,
      gx_test.failure(format('select public.project_create(%L, %L, %L, %L)',
      r.tenant, r.project, r.site, r.name)));
  end loop;
  perform gx_test.act_as(null);
end
$$;
select is(actual, expected, 'refuses ' || why) from create_results;
select is((select count(*) from public.projects where name = 'Taken'), 0::bigint, 'no refused call made a project');

-- A site that cannot be made takes its project with it.
select gx_test.act_as('owner');
select is(left(gx_test.failure($$select public.project_create('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f9', 'a4000000-0000-4000-8000-000000000001', 'Half made')$$), 5),
  '23505', 'a site id already in use fails the call');
select is((select count(*) from public.projects where id = 'a3000000-0000-4000-8000-0000000000f9'), 0::bigint,
  'and leaves no project without its site');

-- ---------------------------------------------------------------- project_save

select gx_test.act_as(null);
insert into public.projects (id, tenant_id, name)
values ('a3000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000', 'Bare Project');

create temp table payloads (name text primary key, body jsonb);
insert into payloads values
  ('project', '{"name": "Cedar Lane Duplex II", "customer_id": null, "start_date": "2026-12-01",
    "end_date": "2027-03-31", "on_hold": true, "color": "green", "permit_number": "BP-2026-0042",
    "notes": "Gate code 1234"}'),
  ('site', '{"name": "Cedar Lane", "address_parts": {"line1": "100 Example Road", "line2": "",
    "city": "Langley", "province": "BC", "postal_code": ""}, "site_address": "100 Example Road\nLangley BC",
    "contact_name": "Dana", "contact_phone": "(604) 555-0123", "site_contact": null,
    "known_hazards": ["Fall from height", "Overhead power line"]}'),
  ('bad project', '{"name": " untrimmed", "customer_id": null, "start_date": null, "end_date": null,
    "on_hold": false, "color": null, "permit_number": null, "notes": null}'),
  ('short project', '{"name": "Only a name"}');
grant select on payloads to anon, authenticated;

select gx_test.act_as('office');
select is(public.project_save('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1',
    (select body from payloads where name = 'project'), null, null),
  '{"project": true, "site": false}'::jsonb, 'saves the project part alone');
select results_eq($$select p.name, p.start_date, p.end_date, p.on_hold, p.color, p.permit_number, p.notes, s.name
    from public.projects p join public.project_sites s on s.project_id = p.id
    where p.id = 'a3000000-0000-4000-8000-0000000000f1'$$,
  $$values ('Cedar Lane Duplex II'::text, '2026-12-01'::date, '2027-03-31'::date, true, 'green'::text,
    'BP-2026-0042'::text, 'Gate code 1234'::text, 'Cedar Lane Duplex'::text)$$,
  'writes every project field and leaves the site as it was');

select is(public.project_save('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1',
    null, null, (select body from payloads where name = 'site')),
  '{"project": false, "site": true}'::jsonb, 'saves the site part alone');
select results_eq($$select name, address_parts ->> 'city', site_address, contact_name, contact_phone, known_hazards
    from public.project_sites where project_id = 'a3000000-0000-4000-8000-0000000000f1'$$,
  $$values ('Cedar Lane'::text, 'Langley'::text, E'100 Example Road\nLangley BC'::text, 'Dana'::text,
    '(604) 555-0123'::text, '{"Fall from height","Overhead power line"}'::text[])$$,
  'writes every site field');

select is(public.project_save('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f2',
    null, 'a4000000-0000-4000-8000-0000000000f2', (select body from payloads where name = 'site')) ->> 'site',
  'true', 'a project without a site gets one');
select lives_ok($$select public.project_save('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f2',
    null, 'a4000000-0000-4000-8000-0000000000f2', (select body from payloads where name = 'site'))$$,
  'the same save sent again goes through');
select results_eq($$select id from public.project_sites where project_id = 'a3000000-0000-4000-8000-0000000000f2'$$,
  $$values ('a4000000-0000-4000-8000-0000000000f2'::uuid)$$, 'and the project still has one site');

select is(gx_test.failure($$select public.project_save('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', (select body from payloads where name = 'bad project'), null,
    '{"name": "Changed", "address_parts": null, "site_address": null, "contact_name": null,
      "contact_phone": null, "site_contact": null, "known_hazards": []}')$$) ~ '^23514: ', true,
  'a project part the rules refuse fails the save');
select is((select name from public.project_sites where project_id = 'a3000000-0000-4000-8000-0000000000f1'),
  'Cedar Lane', 'and the site part of the same save is not written');

select is(gx_test.failure($$select public.project_save('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', (select body from payloads where name = 'short project'), null, null)$$),
  '22023: The project''s fields are incomplete.', 'a part missing fields is refused, not stored with blanks');

select gx_test.act_as('foreman');
select is(gx_test.failure($$select public.project_save('a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', (select body from payloads where name = 'project'), null, null)$$),
  '42501: Only the owner and office of the company can change its projects.', 'a foreman cannot save a project');

select gx_test.act_as('owner.b');
select is(gx_test.failure($$select public.project_save('b1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', (select body from payloads where name = 'project'), null, null)$$),
  'P0002: This project no longer exists.', 'another company''s project cannot be saved under one''s own company');
select gx_test.act_as(null);
select is((select name from public.projects where id = 'a3000000-0000-4000-8000-000000000001'),
  'Harbourview Duplex', 'and stays as it was');

select * from finish();
rollback;
