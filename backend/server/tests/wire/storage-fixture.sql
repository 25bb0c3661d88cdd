-- Company membership for the storage tests. Where the database has no
-- membership rules yet, a small stand-in answers the caller's rank.
do $$
begin
  if to_regprocedure('app.member_role(uuid)') is null then
    create schema if not exists app;
    create table app.wire_ranks (user_id uuid not null, tenant_id uuid not null, rank integer not null);
    create function app.member_role(p_tenant_id uuid) returns integer
    language sql stable security definer set search_path = ''
    as $f$
      select coalesce((select r.rank from app.wire_ranks r
                       where r.user_id = auth.uid() and r.tenant_id = p_tenant_id), 0)
    $f$;
    grant usage on schema app to anon, authenticated;
    grant execute on function app.member_role(uuid) to anon, authenticated;
    insert into app.wire_ranks
      select id, '0a11ce00-0000-4000-8000-000000000001', 4 from auth.users where email = 'wire.a@example.test';
    raise warning 'gx-wire-stand-in';
  end if;
end
$$;

-- A bucket of the tests' own, for what the server's storage must hold
-- whatever a real bucket's rules allow (names that nest, sizes): any active
-- member of the company that starts the path adds and signs. The real
-- buckets keep their own rules (declared photos, receipts under expenses).
insert into storage.buckets (id, name, file_size_limit) values ('wire-files', 'wire-files', 52428800)
on conflict (id) do nothing;
create policy "wire tests read their company's files" on storage.objects for select to authenticated
  using (bucket_id = 'wire-files' and coalesce(app.member_role(storage.gx_company_of(name)), 0) >= 1);
create policy "wire tests add files to their company" on storage.objects for insert to authenticated
  with check (bucket_id = 'wire-files' and owner = (select auth.uid())
    and coalesce(app.member_role(storage.gx_company_of(name)), 0) >= 1);
