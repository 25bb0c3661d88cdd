-- File storage of the local backend server: buckets and the objects in them.
-- The bytes live on disk; who may add or read an object is decided here, by
-- row security keyed on the company id that starts every object path.

create schema if not exists storage;
grant usage on schema storage to anon, authenticated, service_role, authenticator;

create table storage.buckets (
  id text primary key,
  name text not null,
  public boolean not null default false,
  file_size_limit bigint,
  created_at timestamptz not null default now(),
  constraint chk_buckets_id check (id ~ '^[a-z0-9][a-z0-9_-]{0,62}$')
);
insert into storage.buckets (id, name, file_size_limit) values
  ('field', 'field', 20971520),
  ('expense-receipts', 'expense-receipts', 10485760);

create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets (id),
  name text not null,
  owner uuid default auth.uid(),
  content_type text not null default 'application/octet-stream',
  size bigint not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint chk_objects_name check (length(name) between 1 and 1024)
);
alter table storage.objects enable row level security;
create unique index idx_objects_bucket_id_name on storage.objects (bucket_id, name);

grant select on storage.buckets to anon, authenticated, service_role;
grant select, insert on storage.objects to authenticated, service_role;

-- The company id that starts an object path, or null.
create function storage.gx_company_of(p_name text) returns uuid
language plpgsql immutable
set search_path = ''
as $$
declare
  v_first text := split_part(p_name, '/', 1);
begin
  if v_first !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    return null;
  end if;
  return v_first::uuid;
end
$$;

-- Whether the caller may read (sign a link to) or add an object. Field files
-- come from crews, so every active member may add them; receipts belong to
-- the office's expenses. Reading needs a foreman or better.
create function storage.gx_may(p_bucket text, p_name text, p_action text) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_company uuid := storage.gx_company_of(p_name);
  v_rank integer;
begin
  if v_company is null then
    return false;
  end if;
  v_rank := app.member_role(v_company);
  if p_action = 'read' then
    return v_rank >= 2;
  end if;
  if p_bucket = 'field' then
    return v_rank >= 1;
  end if;
  return v_rank >= 3;
end
$$;
grant execute on function storage.gx_company_of(text), storage.gx_may(text, text, text)
  to authenticated, service_role;

create policy "members read their company's files" on storage.objects for select to authenticated
  using (storage.gx_may(bucket_id, name, 'read'));
create policy "members add files to their company" on storage.objects for insert to authenticated
  with check (owner = (select auth.uid()) and storage.gx_may(bucket_id, name, 'write'));

-- What a signed link serves. The link itself is the permission, so the
-- server looks the object up with its own login.
create function storage.gx_signed_object(p_bucket text, p_name text)
returns table (content_type text, size bigint, updated_at timestamptz)
language sql stable
security definer
set search_path = ''
as $$
  select o.content_type, o.size, o.updated_at from storage.objects o where o.bucket_id = p_bucket and o.name = p_name
$$;
revoke execute on function storage.gx_signed_object(text, text) from public;
grant execute on function storage.gx_signed_object(text, text) to authenticator;
