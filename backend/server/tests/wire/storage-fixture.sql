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
