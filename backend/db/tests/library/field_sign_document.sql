-- Signing a library document on the phone: the sign-off record and the
-- signature made together, the same form sent twice stored once, and who
-- may sign what.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

insert into gx_test.personas values ('new labourer', 'owen.tremblay@example.test', 'a0000000-0000-4000-8000-000000000017');

create temp table docs as
select template_key, id, version from public.library_templates
where tenant_id = 'a1000000-0000-4000-8000-000000000000' and (is_current or template_key = 'orientation' and version = 2);
grant select on docs to anon, authenticated;

create function gx_test.sign(p_tenant text, p_op text, p_key text, p_version integer default null) returns text
language sql stable
as $$
  select format('select public.field_sign_document(%L, %L, %L, %L, %L, now() - interval ''1 minute'', now())',
    p_tenant, p_op,
    (select d.id from docs d where d.template_key = p_key and (p_version is null or d.version = p_version)
     order by d.version desc limit 1),
    '{"read_seconds": 240, "signature": {"name": "Owen Tremblay", "kind": "typed"}}', repeat('a', 64))
$$;

-- What the new labourer has signed, and the sign-off forms behind it.
create function gx_test.owen() returns text
language sql stable
as $$
  select coalesce(string_agg(format('%s v%s %s', a.template_key, a.version,
    (select r.record_type || ' ' || r.template_version || ' ' || r.template_current || ' ' || (r.payload ->> 'template_key')
     from public.field_records r where r.id = a.op_id)), '; ' order by a.template_key, a.version), 'nothing')
  from public.member_acks a where a.member_id = 'a2000000-0000-4000-8000-000000000017'
$$;

create temp table sign_cases (persona text, op text, key text, version integer, expected text, why text);
insert into sign_cases values
  ('new labourer', 'f2000000-0000-4000-8000-000000000001', 'orientation', null,
    'ok orientation v3 doc_ack 3 true orientation', 'the new labourer signs the current orientation'),
  ('new labourer', 'f2000000-0000-4000-8000-000000000001', 'orientation', 2,
    'ok orientation v2 doc_ack 2 false orientation', 'an older version the phone still had is kept as not current'),
  ('new labourer', 'f2000000-0000-4000-8000-000000000001', 'swp.lifting-and-carrying-materials', null,
    'ok swp.lifting-and-carrying-materials v1 doc_ack 1 true swp.lifting-and-carrying-materials', 'a procedure of his trade'),
  ('new labourer', 'f2000000-0000-4000-8000-000000000001', 'toolbox.ladder-safety', null,
    '22023: only the orientation and safe work procedures are signed this way; a toolbox talk is signed on the foreman''s phone.',
    'a toolbox talk'),
  ('new labourer', 'f2000000-0000-4000-8000-000000000001', 'nothing', null,
    'P0002: this document is not in this company.', 'no document'),
  ('owner.b', 'f2000000-0000-4000-8000-000000000001', 'orientation', null,
    '42501: you are not a member of this company.', 'someone of another company'),
  ('signed out', 'f2000000-0000-4000-8000-000000000001', 'orientation', null,
    '42501: permission denied for function field_sign_document', 'nobody signed in');
grant select on sign_cases to anon, authenticated;

select plan((select count(*)::integer from sign_cases) + 6);

select is(gx_test.outcome(persona, gx_test.sign('a1000000-0000-4000-8000-000000000000', op, key, version),
    'select gx_test.owen()'), expected, why)
from sign_cases;

-- The same form again: the same answer, stored once.
select gx_test.act_as('new labourer');
create temp table answers as
select public.field_sign_document('a1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000002',
  (select id from docs where template_key = 'orientation' and version = 3), '{"read_seconds": 300}', repeat('b', 64),
  now() - interval '2 minutes', now()) as answer;
insert into answers
select public.field_sign_document('a1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000002',
  (select id from docs where template_key = 'orientation' and version = 3), '{"read_seconds": 300}', repeat('b', 64),
  now() - interval '2 minutes', now());
select is(gx_test.failure(format('select public.field_sign_document(%L, %L, %L, %L, %L, now(), now())',
    'a1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000002',
    (select id from docs where template_key = 'orientation' and version = 3), '{}', repeat('c', 64))),
  '22023: this form ID was already used for another form.', 'the same form ID with other contents is refused');
select gx_test.act_as(null);
select is((select array_agg(distinct answer) from answers),
  array['{"op_id": "f2000000-0000-4000-8000-000000000002", "outcome": "received", "uploads": []}'::jsonb],
  'a form sent twice gets the same answer');
select is(gx_test.owen(), 'orientation v3 doc_ack 3 true orientation', 'and is stored once');
select is((select signed_at from public.member_acks where op_id = 'f2000000-0000-4000-8000-000000000002'),
  (select created_at_device from public.field_records where id = 'f2000000-0000-4000-8000-000000000002'),
  'the signature is dated when the phone signed, its clock being right');

-- A second sign-off of a version already signed keeps the first signature.
select gx_test.act_as('worker');
select public.field_sign_document('a1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000003',
  (select id from docs where template_key = 'orientation' and version = 3), '{}', repeat('d', 64), now(), now());
select gx_test.act_as(null);
select is((select count(*)::integer from public.member_acks
  where member_id = 'a2000000-0000-4000-8000-000000000004' and template_key = 'orientation' and version = 3), 1,
  'signing a version again adds no second signature');

-- Someone whose access ended signs nothing.
update public.memberships set status = 'removed', inactive_since = now() where id = 'a2000000-0000-4000-8000-000000000017';
select is(gx_test.outcome('new labourer', gx_test.sign('a1000000-0000-4000-8000-000000000000',
    'f2000000-0000-4000-8000-000000000004', 'orientation'), 'select 1'),
  '42501: your access to this company has ended, so you cannot sign its documents.', 'a removed worker');

select * from finish();
rollback;
