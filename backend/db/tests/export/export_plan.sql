-- What a company's export holds: every company table from the catalogue,
-- each read by a query that answers this company's rows and no other's,
-- without secrets, and only for an active owner.
begin;
\ir ../lib/personas.psql

select plan(12);

create function gx_test.plan_of(p_user uuid, p_tenant uuid) returns text
language plpgsql
as $$
begin
  perform app.export_plan(p_user, p_tenant);
  return 'ok';
exception when others then
  return sqlstate || ': ' || sqlerrm;
end
$$;

create temp table refusal_cases (who text, user_id uuid, tenant uuid, why text);
insert into refusal_cases values
  ('office', 'a0000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'the office'),
  ('foreman', 'a0000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'a foreman'),
  ('worker', 'a0000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000', 'a worker'),
  ('owner.b', 'b0000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000',
    'the owner of another company'),
  ('nobody', null, 'a1000000-0000-4000-8000-000000000000', 'nobody signed in');
select is(
  (select string_agg(r.why, ', ') from refusal_cases r
    where gx_test.plan_of(r.user_id, r.tenant) <> '42501: Only an owner of the company can export all its data.'),
  null, 'everyone but an active owner is refused with 42501');

update public.memberships set status = 'removed'
where user_id = 'a0000000-0000-4000-8000-000000000001' and tenant_id = 'a1000000-0000-4000-8000-000000000000';
select is(gx_test.plan_of('a0000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000'),
  '42501: Only an owner of the company can export all its data.', 'a removed owner is refused');
update public.memberships set status = 'active'
where user_id = 'a0000000-0000-4000-8000-000000000001' and tenant_id = 'a1000000-0000-4000-8000-000000000000';

select gx_test.act_as('owner');
select throws_ok($$select app.export_plan('a0000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000')$$,
  '42501', null, 'no page role may call the plan itself');
select gx_test.act_as(null);

-- A table added after this migration, and a child table that belongs to the
-- company only through its key, are in the plan without an edit.
create table public.gx_test_later (id uuid primary key, tenant_id uuid not null, note text);
create table public.gx_test_later_child (id uuid primary key, later_id uuid references public.gx_test_later (id),
  tenant_id_of_nothing text);
alter table public.gx_test_later add constraint uq_gx_test_later unique (id, tenant_id);
-- Owned like every app table, by whoever applied the migrations.
do $$
declare
  v_owner text := (select p.proowner::regrole::text from pg_proc p where p.oid = 'app.export_plan'::regproc);
begin
  execute format('alter table public.gx_test_later owner to %s', v_owner);
  execute format('alter table public.gx_test_later_child owner to %s', v_owner);
end
$$;
insert into public.gx_test_later values
  ('a9000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', '=1+1'),
  ('b9000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'other');
insert into public.gx_test_later_child values
  ('a9000000-0000-4000-8000-000000000002', 'a9000000-0000-4000-8000-000000000001', null),
  ('b9000000-0000-4000-8000-000000000002', 'b9000000-0000-4000-8000-000000000001', null);

create temp table plan_a as
select x.value as part from jsonb_array_elements(
  app.export_plan('a0000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000') -> 'parts') x;

select is(
  (select array_agg(c.relname::text order by c.relname) from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where n.nspname = 'public' and c.relkind = 'r'
      and exists (select 1 from pg_attribute a where a.attrelid = c.oid and a.attname = 'tenant_id')
      and c.relname not in (select part ->> 'table' from plan_a where part ->> 'table' is not null)),
  null, 'every table with tenant_id is in the plan');
select ok(exists (select 1 from plan_a where part ->> 'table' = 'gx_test_later'), 'a table made later is in it');
select ok(exists (select 1 from plan_a where part ->> 'table' = 'gx_test_later_child'),
  'a table owned through a key into a company table is in it');
select ok(exists (select 1 from plan_a where part ->> 'table' = 'tenants'), 'the company''s own row is in it');
select is((select array_agg(part ->> 'table' order by part ->> 'table') from plan_a
    where part ->> 'table' in ('permits', 'permit_sources', 'permit_scans', 'builders', 'builder_contacts',
      'lead_presets')),
  null, 'the shared permit feeds, builders and lead presets are not');

-- Each query answers exactly the company's rows, as many as the plan says.
create function gx_test.part_problems(p_tenant uuid) returns setof text
language plpgsql
as $$
declare
  v_part jsonb;
  v_got bigint;
  v_other bigint;
  v_has_tenant boolean;
begin
  for v_part in select part from plan_a loop
    execute format('select count(*) from (%s) q', v_part ->> 'query') into v_got using p_tenant;
    if v_got <> (v_part ->> 'rows')::bigint then
      return next format('%s: %s rows, the plan says %s', v_part ->> 'file', v_got, v_part ->> 'rows');
    end if;
    v_has_tenant := v_part -> 'columns' @> '[{"name": "tenant_id"}]';
    if v_has_tenant then
      execute format('select count(*) from (%s) q where q.tenant_id <> $1::text', v_part ->> 'query')
        into v_other using p_tenant;
      if v_other > 0 then
        return next format('%s: %s rows of another company', v_part ->> 'file', v_other);
      end if;
    end if;
  end loop;
end
$$;
select is_empty($$select * from gx_test.part_problems('a1000000-0000-4000-8000-000000000000')$$,
  'each part''s query answers the company''s rows only, as many as counted');
select is((select (part ->> 'rows')::int from plan_a where part ->> 'table' = 'gx_test_later_child'), 1,
  'the child table holds only the rows under the company''s own');

select is(
  (select array_agg(format('%s.%s', part ->> 'table', c ->> 'name')) from plan_a, jsonb_array_elements(part -> 'columns') c
    where (part ->> 'table', c ->> 'name') in (('site_tags', 'key_material'), ('invites', 'token_hash'))),
  null, 'columns that hold secrets are left out');

select is(
  (select p -> 'files' ->> 'count' from app.export_plan('a0000000-0000-4000-8000-000000000001',
    'a1000000-0000-4000-8000-000000000000') p)::bigint,
  (select count(*) from storage.objects where name like 'a1000000-0000-4000-8000-000000000000/%'),
  'the stored files are the ones under the company''s id');

select * from finish();
rollback;
