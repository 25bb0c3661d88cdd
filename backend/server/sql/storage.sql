-- Stored files live on disk under their object's id, not its name: names
-- are the users' own, and a name that is also the folder of another would
-- not fit a file system. A signed link names the object; this finds the
-- file for it.
create or replace function storage.gx_signed_object_file(p_bucket text, p_name text)
returns table (id uuid, content_type text)
language sql stable
security definer
set search_path = ''
as $$
  select o.id, o.content_type from storage.objects o where o.bucket_id = p_bucket and o.name = p_name
$$;
revoke execute on function storage.gx_signed_object_file(text, text) from public;
grant execute on function storage.gx_signed_object_file(text, text) to authenticator;
