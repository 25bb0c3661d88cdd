-- The two private buckets and who may add or read their files, on the
-- storage tables the hosted service keeps for itself: applied once after the
-- app's migrations, by a role that may change the storage tables (on the
-- hosted service, its SQL editor). The rules themselves are the app's own
-- (app.stored_file_may), so they change with the app's migrations.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types) values
  ('field', 'field', false, 20971520, null),
  ('expense-receipts', 'expense-receipts', false, 10485760, array['image/jpeg', 'image/png', 'application/pdf'])
on conflict (id) do nothing;

drop policy if exists "members read their company's files" on storage.objects;
create policy "members read their company's files" on storage.objects for select to authenticated
  using (app.stored_file_may(bucket_id, name, 'read'));
drop policy if exists "members add files to their company" on storage.objects;
create policy "members add files to their company" on storage.objects for insert to authenticated
  with check (owner = (select auth.uid()) and app.stored_file_may(bucket_id, name, 'write'));
