-- What the page relies on when it writes projects, sites and customers:
-- defaults, the safety rules that refuse bad rows, and updated_at.
begin;
\ir lib/personas.psql

select plan(17);

select gx_test.act_as('office');

insert into public.projects (id, tenant_id, name)
values ('e3000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'Defaults');
insert into public.customers (id, tenant_id, name)
values ('e5000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'Defaults');
select is((select row(status, on_hold, created_at is not null)::text from public.projects
  where id = 'e3000000-0000-4000-8000-000000000001'), '(active,f,t)', 'a new project is active, not on hold, dated');
select is((select row(customer_type, payment_terms_days)::text from public.customers
  where id = 'e5000000-0000-4000-8000-000000000001'), '(general_contractor,30)', 'a new customer is a GC on net 30');

-- Each bad row is refused with the code the page shows as a safety rule,
-- or as "still in use" for a customer that a project uses.
create temp table bad_writes (sql text, expected text, why text);
insert into bad_writes values
  ($$update public.projects set name = '   ' where id = 'e3000000-0000-4000-8000-000000000001'$$, '23514', 'a blank project name'),
  ($$update public.projects set name = repeat('x', 201) where id = 'e3000000-0000-4000-8000-000000000001'$$, '23514', 'a 201-character project name'),
  ($$update public.projects set status = 'archived' where id = 'e3000000-0000-4000-8000-000000000001'$$, '23514', 'a status outside active and closed'),
  ($$update public.projects set start_date = '2026-05-02', end_date = '2026-05-01' where id = 'e3000000-0000-4000-8000-000000000001'$$, '23514', 'an end before the start'),
  ($$update public.projects set start_date = '2100-01-02' where id = 'e3000000-0000-4000-8000-000000000001'$$, '23514', 'a date after 2100-01-01'),
  ($$update public.projects set color = 'pink' where id = 'e3000000-0000-4000-8000-000000000001'$$, '23514', 'a colour outside the list'),
  ($$insert into public.project_sites (tenant_id, project_id, name, known_hazards) values ('a1000000-0000-4000-8000-000000000000', 'e3000000-0000-4000-8000-000000000001', 'S', '{Ladder,LADDER}')$$, '23514', 'two hazards equal ignoring case'),
  ($$insert into public.project_sites (tenant_id, project_id, name, known_hazards) values ('a1000000-0000-4000-8000-000000000000', 'e3000000-0000-4000-8000-000000000001', 'S', array[repeat('x', 81)])$$, '23514', 'an 81-character hazard'),
  ($$update public.project_sites set radius_m = 49 where id = 'a4000000-0000-4000-8000-000000000001'$$, '23514', 'a site radius under 50 m'),
  ($$insert into public.project_sites (tenant_id, project_id, name) values ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000001', 'Second')$$, '23505', 'a second site for one project'),
  ($$update public.customers set payment_terms_days = 121 where id = 'e5000000-0000-4000-8000-000000000001'$$, '23514', 'payment terms over 120 days'),
  ($$update public.customers set gst_number = '123456789 RT 0001' where id = 'e5000000-0000-4000-8000-000000000001'$$, '23514', 'a GST number not in its stored form'),
  ($$delete from public.customers where id = 'a5000000-0000-4000-8000-000000000001'$$, '23503', 'deleting a customer a project uses');
grant select on bad_writes to authenticated;
select is(gx_test.attempt(sql), expected, 'refuses ' || why) from bad_writes;

-- Thirty distinct hazards fit.
select is(gx_test.attempt($$update public.project_sites set known_hazards = array(select 'Hazard ' || n from generate_series(1, 30) n)
  where id = 'a4000000-0000-4000-8000-000000000001'$$), '1', 'thirty distinct hazards are kept');

select gx_test.act_as(null);

-- updated_at is the database's, not the writer's.
update public.projects set updated_at = '2026-01-01' where id = 'a3000000-0000-4000-8000-000000000001';
select is((select updated_at from public.projects where id = 'a3000000-0000-4000-8000-000000000001'), now(),
  'a change stamps updated_at, whatever the writer sent');

select * from finish();
rollback;
