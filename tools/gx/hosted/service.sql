-- A database shaped like the hosted service's before any of the app's
-- migrations, made by the superuser: the service's roles, its own auth and
-- storage schemas owned by roles of its own, the extensions it offers, and
-- the owner role that the app's migrations run as. That role is no
-- superuser and owns nothing of the service's: it may use auth and storage
-- (read and write their rows) but not change them, so a migration that needs
-- a superuser, an extension the service lacks, or a change to the service's
-- schemas fails here as it would there.
-- psql variables: owner (the owner role's name).

-- Roles are the cluster's, shared with the local backend's databases there.
do $$
declare
  v_role text;
begin
  foreach v_role in array array['anon', 'authenticated', 'service_role', 'authenticator',
    'gx_hosted_auth_admin', 'gx_hosted_storage_admin'] loop
    if not exists (select 1 from pg_roles where rolname = v_role) then
      execute format('create role %I nologin noinherit', v_role);
    end if;
  end loop;
end
$$;
alter role service_role bypassrls;
alter role authenticator login;
grant anon, authenticated, service_role to authenticator;

select format('create role %I login nosuperuser nocreatedb createrole bypassrls', :'owner')
where not exists (select 1 from pg_roles where rolname = :'owner') \gexec
-- The project owner may act as the request roles, as it may on the service.
grant anon, authenticated, service_role to :"owner";

-- The database belongs to the owner, and so does its public schema (PG 15).
select format('alter database %I owner to %I', current_database(), :'owner') \gexec

-- Extensions live in their own schema; the common ones are there already.
create schema extensions;
grant usage, create on schema extensions to :"owner";
grant usage on schema extensions to anon, authenticated, service_role;
create extension pgcrypto with schema extensions;
create extension "uuid-ossp" with schema extensions;

-- Rights on what the owner makes in public, as the service grants them.
alter default privileges for role :"owner" in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges for role :"owner" in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges for role :"owner" in schema public grant execute on functions to anon, authenticated, service_role;
grant usage on schema public to anon, authenticated, service_role;

-- ---------------------------------------------------------------- auth

create schema auth authorization gx_hosted_auth_admin;
set role gx_hosted_auth_admin;

create table auth.users (
  instance_id uuid,
  id uuid primary key default gen_random_uuid(),
  aud text,
  role text,
  email text,
  encrypted_password text,
  email_confirmed_at timestamptz,
  invited_at timestamptz,
  confirmation_token text,
  recovery_token text,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb,
  raw_user_meta_data jsonb,
  is_super_admin boolean,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  phone text unique,
  phone_confirmed_at timestamptz,
  banned_until timestamptz,
  is_sso_user boolean not null default false,
  deleted_at timestamptz,
  is_anonymous boolean not null default false
);
-- One account per address among password and code sign-ins only.
create unique index users_email_partial_key on auth.users (email) where is_sso_user = false;

create function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim', true), ''),
    nullif(current_setting('request.jwt.claims', true), ''))::jsonb
$$;
create function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'))::uuid
$$;
create function auth.role() returns text
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'))::text
$$;
create function auth.email() returns text
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claim.email', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'email'))::text
$$;

grant usage on schema auth to anon, authenticated, service_role, :"owner";
grant execute on all functions in schema auth to anon, authenticated, service_role, :"owner";
grant select, insert, update, delete, references on auth.users to :"owner";

reset role;

-- ---------------------------------------------------------------- storage

create schema storage authorization gx_hosted_storage_admin;
set role gx_hosted_storage_admin;

create table storage.buckets (
  id text primary key,
  name text not null unique,
  owner uuid,
  owner_id text,
  public boolean default false,
  file_size_limit bigint,
  allowed_mime_types text[],
  created_at timestamptz default now(),
  updated_at timestamptz default now()
);
create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text references storage.buckets (id),
  name text,
  owner uuid,
  owner_id text,
  metadata jsonb,
  user_metadata jsonb,
  version text,
  path_tokens text[] generated always as (string_to_array(name, '/')) stored,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  last_accessed_at timestamptz default now()
);
create unique index bucketid_objname on storage.objects (bucket_id, name);
alter table storage.objects enable row level security;
alter table storage.buckets enable row level security;

grant usage on schema storage to anon, authenticated, service_role, :"owner";
grant all on storage.buckets, storage.objects to anon, authenticated, service_role, :"owner";
reset role;

-- ---------------------------------------------------------------- extensions

-- The service offers these; anything else fails as it would there.
create schema gx_hosted;
revoke all on schema gx_hosted from public;
create function gx_hosted.extensions_only() returns event_trigger
language plpgsql
as $$
declare
  v_name text;
begin
  for v_name in
    select e.extname from pg_event_trigger_ddl_commands() c join pg_extension e on e.oid = c.objid
    where c.command_tag = 'CREATE EXTENSION'
  loop
    if v_name <> all (array['plpgsql', 'pgcrypto', 'uuid-ossp', 'pg_trgm', 'citext', 'btree_gin',
        'btree_gist', 'unaccent', 'hstore', 'ltree', 'fuzzystrmatch', 'intarray', 'tablefunc',
        'pg_stat_statements', 'pgtap', 'dblink', 'pgjwt', 'moddatetime', 'insert_username']) then
      raise exception 'The hosted service offers no extension %.', v_name using errcode = '0A000';
    end if;
  end loop;
end
$$;
create event trigger gx_hosted_extensions_only on ddl_command_end when tag in ('CREATE EXTENSION')
  execute function gx_hosted.extensions_only();
