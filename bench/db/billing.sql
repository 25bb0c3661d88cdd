-- The holdback's reads: the Invoices list's reminder of holdbacks due for
-- release (every project of the company that kept one) and a project's
-- ledger (its Invoices tab and Contract card), on the project with the most
-- sent invoices, for each company of public.bench_subjects.
do $$
declare
  s record;
  v_project_id uuid;
  v_as_owner text;
begin
  for s in select * from public.bench_subjects loop
    select v.project_id into v_project_id from public.invoices v
    where v.tenant_id = s.tenant_id and v.status = 'issued'
    group by v.project_id order by count(*) desc, v.project_id limit 1;
    continue when v_project_id is null;
    -- The functions check the caller themselves; the run without row
    -- security asks as the owner, so it times the same work.
    v_as_owner := format($q$with caller as materialized (select case when auth.uid() is null then set_config('request.jwt.claims', %L, true) end as claims) $q$,
      json_build_object('sub', s.owner_id, 'role', 'authenticated')::text);
    insert into public.bench_queries (company, list, label, sql) values
      (s.label, 'holdback', 'due for release (Invoices list)',
        v_as_owner || format('select public.billing_holdbacks_due(%L) from caller', s.tenant_id)),
      (s.label, 'holdback', 'ledger of the busiest project',
        v_as_owner || format('select public.billing_holdback(%L, %L) from caller', s.tenant_id, v_project_id));
  end loop;
end
$$;
