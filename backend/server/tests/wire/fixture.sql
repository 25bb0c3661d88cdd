-- Tables, functions and accounts the wire tests use, in their own database.
create table wire_clients (id int primary key, name text not null);
create table wire_projects (
  id int primary key,
  name text not null,
  client_id int references wire_clients,
  tags text[] not null default '{}',
  budget_cents bigint
);
insert into wire_clients values (1, 'Alder'), (2, 'Birch');
insert into wire_projects (id, name, client_id, tags, budget_cents) values
  (1, 'Deck, rear', 1, '{wood}', 500000),
  (2, 'Garage "B"', 1, '{}', null),
  (3, 'Kitchen (main)', 2, '{tile,plumbing}', 1200000),
  (4, 'Basement', 2, '{}', 800000),
  (5, 'Orphan shed', null, '{}', null);

create table wire_reviews (op_id int primary key references wire_projects, note text);
insert into wire_reviews values (3, 'looks good');

-- Row security: each account sees and changes only its own notes.
create table wire_notes (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null default auth.uid(),
  body text not null
);
alter table wire_notes enable row level security;
create policy "owners read their notes" on wire_notes for select to authenticated
  using (owner_id = (select auth.uid()));
create policy "owners add their notes" on wire_notes for insert to authenticated
  with check (owner_id = (select auth.uid()));
create policy "owners change their notes" on wire_notes for update to authenticated
  using (owner_id = (select auth.uid()));
create policy "owners remove their notes" on wire_notes for delete to authenticated
  using (owner_id = (select auth.uid()));

-- Checked only when the transaction commits.
create table wire_links (
  id int primary key,
  project_id int references wire_projects deferrable initially deferred
);
-- A table whose shape a call changes between two reads.
create table wire_shapes (id int primary key);
insert into wire_shapes values (1);
create function wire_widen() returns void language sql security definer set search_path = public
  as $$ alter table wire_shapes add column note text default 'new' $$;
create function wire_forget() returns void language sql as $$ deallocate all $$;

create table wire_private (id int primary key);
revoke all on wire_private from anon, authenticated;

create function wire_add(a int, b int) returns int language sql as $$ select a + b $$;
create function wire_hello(p_name text, p_greeting text default 'Hello') returns text
  language sql immutable as $$ select p_greeting || ', ' || p_name $$;
create function wire_nothing() returns void language sql as '';
create function wire_range(p_min int, p_max int) returns setof wire_projects
  language sql stable as $$ select * from wire_projects where id > p_min and id <= p_max order by id $$;
create function wire_ints() returns setof int language sql as $$ values (1), (2), (3) $$;
create function wire_summary(p_ids int[]) returns jsonb language sql stable
  as $$ select jsonb_build_object('count', count(*), 'ids', coalesce(jsonb_agg(id order by id), '[]'))
        from wire_projects where id = any(p_ids) $$;
create type wire_point as (x int, y int);
create function wire_point() returns wire_point language sql as $$ select row(10, 5)::wire_point $$;
create function wire_whoami() returns text language sql stable as $$ select coalesce(auth.uid()::text, 'nobody') $$;
create function wire_fail(p_code text) returns void language plpgsql
  as $$ begin raise exception 'refused: %', p_code using errcode = p_code, hint = 'a hint'; end $$;

insert into auth.users (email, encrypted_password) values
  ('wire.a@example.test', extensions.crypt(:'password', extensions.gen_salt('bf', 6))),
  ('wire.b@example.test', extensions.crypt(:'password', extensions.gen_salt('bf', 6))),
  ('wire.code@example.test', null),
  ('wire.reuse@example.test', extensions.crypt(:'password', extensions.gen_salt('bf', 6)));

-- Accounts of the hardening tests: one whose address has letters that other
-- alphabets write differently, and fresh ones for code requests.
insert into auth.users (email, encrypted_password) values
  ('kit.spelling@example.test', extensions.crypt(:'password', extensions.gen_salt('bf', 6))),
  ('code.one@example.test', null),
  ('code.two@example.test', null),
  ('code.three@example.test', null),
  ('code.guarded@example.test', null),
  ('cost.old@example.test', extensions.crypt(:'password', extensions.gen_salt('bf', 6)));

-- Rows that together make a very large answer: 1,200 rows of 9 kB.
create table wire_big (id int primary key, body text not null);
insert into wire_big select n, repeat(chr(97 + n % 26), 9000) from generate_series(1, 1200) n;
