-- The local backend's storage policies ask the app's rule for stored files,
-- the same one the hosted service's storage policies ask.
create or replace function storage.gx_may(p_bucket text, p_name text, p_action text) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select app.stored_file_may(p_bucket, p_name, p_action)
$$;
