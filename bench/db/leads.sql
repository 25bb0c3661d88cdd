-- The Leads list as the page sends it (the first page on the Open chip in
-- each sort, and a search on it) and the lead reports over twelve months,
-- for every company of public.bench_subjects.
do $$
declare
  s record;
  t text;
  v_leads text := 'id,tenant_id,name,status,customer_id,site_address,address_parts,job_type,est_sqft,est_value_cents,'
    || 'source,bid_due_on,follow_up_on,owner_member_id,project_id,contact_name,contact_email,contact_phone';
  v_open text := $o$status in ('new', 'contacted', 'quoted')$o$;
begin
  for s in select * from public.bench_subjects loop
    t := format('tenant_id = %L', s.tenant_id);
    insert into public.bench_queries (company, list, label, sql) values
      (s.label, 'leads (page)', 'Open, by name', format('select %s from public.leads where %s and %s order by name, id limit 51 offset 0', v_leads, t, v_open)),
      (s.label, 'leads (page)', 'Open, newest added', format('select %s from public.leads where %s and %s order by created_at desc, id limit 51 offset 0', v_leads, t, v_open)),
      (s.label, 'leads (page)', 'Open, oldest added', format('select %s from public.leads where %s and %s order by created_at, id limit 51 offset 0', v_leads, t, v_open)),
      (s.label, 'leads (page)', 'Open, highest value', format('select %s from public.leads where %s and %s order by est_value_cents desc nulls last, id limit 51 offset 0', v_leads, t, v_open)),
      (s.label, 'leads (page)', 'Open, lowest value', format('select %s from public.leads where %s and %s order by est_value_cents nulls last, id limit 51 offset 0', v_leads, t, v_open)),
      (s.label, 'leads (page)', 'Open, search "laneway"', format('select %s from public.leads where %s and %s and name ilike ''%%laneway%%'' order by name, id limit 51 offset 0', v_leads, t, v_open)),
      -- The function checks the caller itself; the run without row security
      -- asks as the owner, so it times the same work.
      (s.label, 'lead reports', 'last 12 months', format($q$with caller as materialized (select case when auth.uid() is null then set_config('request.jwt.claims', %L, true) end as claims) select public.crm_lead_reports(%L, current_date - 364, current_date) from caller$q$,
        json_build_object('sub', s.owner_id, 'role', 'authenticated')::text, s.tenant_id));
  end loop;
end
$$;
