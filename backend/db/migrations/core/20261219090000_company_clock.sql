-- The company's calendar as the backend keeps it: its time zone, its day and
-- the backend's own time, so pages never take "today" from the PC's clock.
create function public.admin_company_clock(p_tenant_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_zone text;
begin
  if app.member_role(p_tenant_id) = 0 then
    raise exception 'you are not a member of this company.' using errcode = '42501';
  end if;
  select t.time_zone into v_zone from public.tenants t where t.id = p_tenant_id;
  return jsonb_build_object('time_zone', v_zone, 'today', (now() at time zone v_zone)::date, 'now', now());
end
$$;

revoke execute on function public.admin_company_clock(uuid) from public, anon;
grant execute on function public.admin_company_clock(uuid) to authenticated;
