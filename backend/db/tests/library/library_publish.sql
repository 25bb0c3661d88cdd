-- Publishing safety documents: who may, the numbered versions of a key with
-- one current, the orientation's key, the checks on key, title and body, and
-- no reach into another company. Two publications of one key at once take
-- two numbers.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

-- The versions of a key in company A, oldest first, the current one starred.
create function gx_test.versions(p_key text, p_tenant uuid default 'a1000000-0000-4000-8000-000000000000')
returns text
language sql stable
as $$
  select string_agg(version::text || case when is_current then '*' else '' end, ',' order by version)
  from public.library_templates where tenant_id = p_tenant and template_key = p_key
$$;

create function gx_test.publish(p_tenant text, p_key text, p_kind text, p_title text, p_body text) returns text
language sql immutable
as $$
  select format('select public.library_publish(%L, %L, %L, %L, %L::jsonb)', p_tenant, p_key, p_kind, p_title, p_body)
$$;

-- A body whose compact JSON is exactly p_bytes bytes: 38 bytes of frame and
-- a text of three-byte euro signs and letters.
create function gx_test.body_of(p_bytes integer) returns text
language sql immutable
as $$
  select format('{"sections":[{"title":"x","text":"%s%s"}]}', repeat('€', (p_bytes - 38) / 3),
    repeat('a', (p_bytes - 38) % 3))
$$;

create temp table publish_cases (persona text, tenant text, key text, kind text, title text, body text,
  expected text, why text);
insert into publish_cases values
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'swp.working-at-heights', 'swp', ' Working at heights ',
    '{"sections": [{"title": "Anchors"}], "required": true, "trades": []}', 'ok 1*',
    'the owner publishes a new procedure as version 1'),
  ('office', 'a1000000-0000-4000-8000-000000000000', 'toolbox.ladder-safety', 'toolbox', 'Ladder safety',
    '{"sections": [{"title": "Set-up"}]}', 'ok 1,2*', 'the office publishes version 2 of a talk'),
  ('multi', 'a1000000-0000-4000-8000-000000000000', 'orientation', 'orientation', 'Crew orientation',
    '{"sections": [{"title": "Welcome"}]}', 'ok 1,2,3,4*', 'an office member of two companies, a fourth orientation'),
  ('owner.b', 'b1000000-0000-4000-8000-000000000000', 'orientation', 'orientation', 'Birchwood orientation',
    '{"sections": [{"title": "Welcome"}]}', 'ok 1*', 'another company starts its own orientation at 1'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', 'toolbox.ladder-safety', 'toolbox', 'Ladder safety', '{}',
    '42501: only owners and office staff publish safety documents.', 'a foreman'),
  ('worker', 'a1000000-0000-4000-8000-000000000000', 'toolbox.ladder-safety', 'toolbox', 'Ladder safety', '{}',
    '42501: only owners and office staff publish safety documents.', 'a worker'),
  ('owner.b', 'a1000000-0000-4000-8000-000000000000', 'toolbox.ladder-safety', 'toolbox', 'Ladder safety', '{}',
    '42501: only owners and office staff publish safety documents.', 'the owner of another company'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', 'toolbox.ladder-safety', 'toolbox', 'Ladder safety', '{}',
    '42501: permission denied for function library_publish', 'nobody signed in'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'swp.x', 'memo', 'Memo', '{}',
    '22023: a document is an orientation, a safe work procedure, a toolbox talk or an inspection checklist.',
    'a kind outside the four'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'swp.orientation', 'orientation', 'Second orientation', '{}',
    '22023: the orientation always uses the key "orientation", and no other document can.',
    'an orientation under another key'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'orientation', 'swp', 'Not the orientation', '{}',
    '22023: the orientation always uses the key "orientation", and no other document can.',
    'another kind under the orientation''s key'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.ladder-safety', 'swp', 'Ladder safety', '{}',
    '22023: the key toolbox.ladder-safety already belongs to a document of another kind.',
    'a version of another kind under a key in use'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.' || repeat('k', 52), 'toolbox', 'Long key', '{}',
    'ok 1*', 'a key of 60 characters'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.' || repeat('k', 53), 'toolbox', 'Long key', '{}',
    '22023: a document key has 1 to 60 lower-case letters, digits, ".", "_" or "-", and starts with a letter or digit.',
    'a key of 61 characters'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'Toolbox.Ladders', 'toolbox', 'Ladders', '{}',
    '22023: a document key has 1 to 60 lower-case letters, digits, ".", "_" or "-", and starts with a letter or digit.',
    'a key with capitals'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', '-toolbox', 'toolbox', 'Ladders', '{}',
    '22023: a document key has 1 to 60 lower-case letters, digits, ".", "_" or "-", and starts with a letter or digit.',
    'a key starting with a hyphen'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.astral', 'toolbox', repeat('𝔸', 200), '{}',
    'ok 1*', 'a title of 200 characters outside the Basic Multilingual Plane'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.astral', 'toolbox', repeat('t', 201), '{}',
    '22023: type a title of 200 characters at most.', 'a title of 201 characters'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.blank', 'toolbox', E' \t ', '{}',
    '22023: type a title of 200 characters at most.', 'a blank title'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.list', 'toolbox', 'A list', '[]',
    '22023: the document must be a JSON object.', 'a body that is not an object'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.big', 'toolbox', 'Big', gx_test.body_of(200000),
    'ok 1*', 'a body of 200,000 bytes as compact JSON, though jsonb prints it longer'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'toolbox.big', 'toolbox', 'Big', gx_test.body_of(200001),
    '22023: the document is too long (200 KB at most).', 'a body of 200,001 bytes');
grant select on publish_cases to anon, authenticated;

select plan((select count(*)::integer from publish_cases) + 12);

select is(
  gx_test.outcome(persona, gx_test.publish(tenant, key, kind, title, body),
    format('select gx_test.versions(%L, %L)', key, tenant)),
  expected, why)
from publish_cases;

-- The compact size counts what the page sends: no spaces, bytes not characters.
select is(
  array(select app.json_compact_bytes(t::jsonb) - octet_length(t) from unnest(array[
    '{}', '[]', '{"a":[1,2,{"b":[]}],"c":{"d":{}}}', '{"t":"a \"quoted\" text,\nwith: a line break"}',
    '{"e":"été 𝔸 €","n":null,"x":true,"y":[false,0]}']) t),
  array[0, 0, 0, 0, 0]::bigint[], 'the compact size of a body is its compact JSON text in bytes');

-- The new version's row is the answer; the older ones stay as they were.
select gx_test.act_as('office');
create temp table answered as
select public.library_publish('a1000000-0000-4000-8000-000000000000', 'inspection.scaffold-inspection', 'inspection',
  '  Scaffold inspection  ', '{"equipment_type": "Scaffold", "items": [{"id": "planks-secured", "label": "Planks secured"}]}')
  as row;
select gx_test.act_as(null);
select is((select (row ->> 'version')::integer from answered), 3, 'the answer carries the new version');
select is((select row ->> 'title' from answered), 'Scaffold inspection', 'the title is stored trimmed');
select is((select array[row ->> 'language', row ->> 'record_type', row ->> 'created_by', row ->> 'is_current'] from answered),
  array['en', 'inspection', 'a0000000-0000-4000-8000-000000000002', 'true'], 'in English, by the office, current');
select is(gx_test.versions('inspection.scaffold-inspection'), '1,2,3*', 'only the newest version is current');
select is(
  (select jsonb_array_length(body -> 'items') from public.library_templates
   where tenant_id = 'a1000000-0000-4000-8000-000000000000' and template_key = 'inspection.scaffold-inspection'
     and version = 2),
  5, 'the version before keeps its own items');
select is(
  (select count(*)::integer from public.field_records r join public.library_templates t on t.id = r.template_id
   where r.tenant_id = 'a1000000-0000-4000-8000-000000000000' and t.template_key = 'toolbox.ladder-safety'
     and t.version = 1),
  (select count(*)::integer from public.field_records r join public.library_templates t on t.id = r.template_id
   where r.tenant_id = 'a1000000-0000-4000-8000-000000000000' and t.template_key = 'toolbox.ladder-safety'),
  'forms signed on a talk still point at the version they were made on');

-- A published version is locked; only its current mark goes.
select is(gx_test.failure($$update public.library_templates set title = 'Changed'
    where tenant_id = 'a1000000-0000-4000-8000-000000000000' and template_key = 'orientation' and version = 1$$),
  '23514: A published version of a document cannot be changed; publish a new version.', 'an old version''s text is locked');
select is(gx_test.failure($$update public.library_templates set is_current = true
    where tenant_id = 'a1000000-0000-4000-8000-000000000000' and template_key = 'orientation' and version = 1$$),
  '23514: A published version of a document cannot be changed; publish a new version.',
  'an old version cannot become current again');
select gx_test.act_as('owner');
select is(gx_test.attempt($$update public.library_templates set title = 'Changed'$$), '0',
  'the page roles write no library row directly');
select gx_test.act_as(null);

-- Each company numbers its own keys: B's first orientation leaves A's alone.
select gx_test.act_as('owner.b');
select public.library_publish('b1000000-0000-4000-8000-000000000000', 'orientation', 'orientation', 'Birchwood orientation',
  '{"sections": [{"title": "Welcome"}]}');
select gx_test.act_as(null);
select is(array[gx_test.versions('orientation', 'b1000000-0000-4000-8000-000000000000'), gx_test.versions('orientation')],
  array['1*', '1,2,3*'], 'B''s orientation is its version 1, and A''s is still at 3');

-- ---------------------------------------------------------------- two at once
-- Two real sessions of the office publish the same key at the same moment:
-- the second waits for the first and takes the next number. Their work is
-- committed, so it is removed at the end.
create extension if not exists dblink;
select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('setup'), ('one'), ('two')) s (name);
select dblink_exec(name, 'begin'),
  (select x from dblink(name, $$select set_config('request.jwt.claims',
    '{"sub": "a0000000-0000-4000-8000-000000000002", "role": "authenticated"}', true)$$) as t (x text)),
  dblink_exec(name, 'set local role authenticated')
from (values ('one'), ('two')) s (name);

select count(*) from dblink('one', gx_test.publish('a1000000-0000-4000-8000-000000000000', 'toolbox.race', 'toolbox',
  'Race', '{"sections": [{"title": "One"}]}')) as t (x text);
select dblink_send_query('two', gx_test.publish('a1000000-0000-4000-8000-000000000000', 'toolbox.race', 'toolbox',
  'Race', '{"sections": [{"title": "Two"}]}'));
select pg_sleep(0.3);
select dblink_exec('one', 'commit');
select count(*) from dblink_get_result('two') as t (x text);
select count(*) from dblink_get_result('two', false) as t (x text);
select dblink_exec('two', 'commit');
select is(
  (select x from dblink('setup', $$select string_agg(version || ':' || (body #>> '{sections,0,title}') || ':' || is_current,
    ',' order by version) from public.library_templates where template_key = 'toolbox.race'$$) as t (x text)),
  '1:One:false,2:Two:true', 'two publications at once take versions 1 and 2, and only the second is current');
select dblink_exec('setup', $$delete from public.library_templates where template_key = 'toolbox.race'$$);
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

select * from finish();
rollback;
