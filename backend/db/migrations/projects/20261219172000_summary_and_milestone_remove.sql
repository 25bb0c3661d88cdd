-- The project page's figures, with what a first real week asked for: PST
-- paid on expenses counts in the job's cost (GST does not: it is recovered);
-- the labour section says whether the company set a burden at all; the result
-- says whether revenue is counted (it is not while Billing is off); and the
-- contract section adds what was invoiced to date, before tax, so the page
-- shows what is left to bill.

create or replace function public.project_summary(p_tenant_id uuid, p_project_id uuid)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_rank integer := app.member_role(p_tenant_id);
  v_owner boolean := v_rank >= 4;
  v_billing boolean;
  v_answer jsonb;
begin
  if auth.uid() is null then
    raise exception 'sign in first.' using errcode = '42501';
  end if;
  if v_rank < 3 then
    raise exception 'only owners and office staff see a project''s figures.' using errcode = '42501';
  end if;
  if not exists (select 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id) then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  v_billing := exists (select 1 from public.tenant_modules t
    where t.tenant_id = p_tenant_id and t.module = 'billing' and t.enabled);

  -- What one hours line costs: hours × the member's rate of that day, plus
  -- the company's burden of that day on top. A day without a rate costs
  -- nothing (and is reported as missing); a day before the first burden gets
  -- none. Each line is rounded to the cent on its own, halves up (written out
  -- here rather than through app.round_divide: a function call per line is
  -- most of the time on a large project), so every sum of lines (a worker, a
  -- milestone, the project) adds up to the same total.
  --
  -- Each rate and burden with the day it stops (null: still running), so a
  -- line finds its own with one join instead of a search per line.
  with rates as (
    select pr.member_id, pr.rate_cents, pr.effective_from,
      lead(pr.effective_from) over (partition by pr.member_id order by pr.effective_from) as until
    from public.member_pay_rates pr
    where pr.tenant_id = p_tenant_id
  ),
  burdens as (
    select lb.burden_bp, lb.effective_from, lead(lb.effective_from) over (order by lb.effective_from) as until
    from public.labour_burden_rates lb
    where lb.tenant_id = p_tenant_id
  ),
  lines as (
    select e.member_id, e.hours, e.status, e.milestone_id, e.work_date,
      r.rate_cents is null as missing_rate, b.burden_bp is null as no_burden,
      coalesce(w.wage_cents, 0) as wage_cents,
      coalesce(div(w.wage_cents * b.burden_bp * 2 + 10000, 20000), 0)::bigint as burden_cents
    from public.time_entries e
    left join rates r on r.member_id = e.member_id and e.work_date >= r.effective_from
      and (r.until is null or e.work_date < r.until)
    left join burdens b on e.work_date >= b.effective_from and (b.until is null or e.work_date < b.until)
    cross join lateral (
      select div(round(e.hours * 100)::bigint * r.rate_cents * 2 + 100, 200)::bigint as wage_cents
    ) w
    where e.tenant_id = p_tenant_id and e.project_id = p_project_id
  ),
  -- One row per worker and milestone: every section below sums these.
  parts as (
    select l.member_id, l.milestone_id,
      sum(l.hours) as hours,
      coalesce(sum(l.hours) filter (where l.status = 'entered'), 0) as entered,
      coalesce(sum(l.hours) filter (where l.status = 'approved'), 0) as approved,
      coalesce(sum(l.hours) filter (where l.missing_rate), 0) as missing_rate_hours,
      coalesce(sum(l.hours) filter (where l.no_burden), 0) as no_burden_hours,
      sum(l.wage_cents + l.burden_cents) as cost_cents,
      sum(l.burden_cents) as burden_cents,
      min(l.work_date) as first_date, max(l.work_date) as last_date
    from lines l
    group by l.member_id, l.milestone_id
  ),
  workers as (
    select p.member_id, coalesce(pf.display_name, '') as name, sum(p.hours) as hours, sum(p.entered) as entered,
      sum(p.approved) as approved, sum(p.cost_cents) as cost_cents, sum(p.missing_rate_hours) as missing_rate_hours
    from parts p
    left join public.profiles pf on pf.tenant_id = p_tenant_id and pf.member_id = p.member_id
    group by p.member_id, pf.display_name
  ),
  expenses as (
    select x.milestone_id, sum(x.amount_cents + x.pst_cents) as total_cents, count(*) as count
    from public.project_expenses x
    where x.tenant_id = p_tenant_id and x.project_id = p_project_id and x.voided_at is null
    group by x.milestone_id
  ),
  -- Payments carry tax; the share before tax of each invoice's payments is
  -- paid × subtotal ÷ total, rounded once per invoice.
  paid as (
    select i.id, i.subtotal_cents, i.total_cents, sum(py.amount_cents) as received_cents
    from public.invoices i
    join public.payments py on py.tenant_id = i.tenant_id and py.invoice_id = i.id and py.voided_at is null
    where i.tenant_id = p_tenant_id and i.project_id = p_project_id and i.status <> 'void'
    group by i.id
  ),
  revenue as (
    select coalesce(sum(case when p.total_cents > 0
        then app.round_divide(p.received_cents::numeric * p.subtotal_cents, p.total_cents) else 0 end), 0)::bigint
        as before_tax_cents,
      coalesce(sum(p.received_cents), 0)::bigint as received_cents
    from paid p
  ),
  milestone_rows as (
    select m.id, m.name, m.status, m.start_date, m.end_date, m.budget_hours, m.budget_cents, m.sort, 0 as unassigned
    from public.project_milestones m
    where m.tenant_id = p_tenant_id and m.project_id = p_project_id
    union all
    -- Work on no milestone, when there is some.
    select null, 'Unassigned', 'open', null, null, null, null, null, 1
    where exists (select 1 from parts p where p.milestone_id is null)
      or exists (select 1 from expenses x where x.milestone_id is null)
  ),
  milestone_figures as (
    select r.*,
      coalesce((select sum(p.hours) from parts p where p.milestone_id is not distinct from r.id), 0) as hours,
      coalesce((select sum(p.approved) from parts p where p.milestone_id is not distinct from r.id), 0) as approved,
      coalesce((select sum(p.cost_cents) from parts p where p.milestone_id is not distinct from r.id), 0)
        as labour_cents,
      coalesce((select sum(p.missing_rate_hours) from parts p where p.milestone_id is not distinct from r.id), 0)
        as missing_rate_hours,
      coalesce((select x.total_cents from expenses x where x.milestone_id is not distinct from r.id), 0)
        as expense_cents
    from milestone_rows r
  ),
  totals as (
    select coalesce(sum(p.hours), 0) as hours, coalesce(sum(p.entered), 0) as entered,
      coalesce(sum(p.approved), 0) as approved, min(p.first_date) as first_date, max(p.last_date) as last_date,
      coalesce(sum(p.cost_cents), 0)::bigint as labour_cents, coalesce(sum(p.burden_cents), 0)::bigint as burden_cents,
      coalesce(sum(p.no_burden_hours), 0) as no_burden_hours,
      (select coalesce(sum(x.total_cents), 0) from expenses x)::bigint as expense_cents,
      (select coalesce(sum(x.count), 0) from expenses x)::bigint as expense_count
    from parts p
  )
  select jsonb_strip_nulls(jsonb_build_object(
    'as_of', app.company_today(p_tenant_id),
    'hours', jsonb_build_object(
      'total', t.hours, 'entered', t.entered, 'approved', t.approved,
      'first_date', t.first_date, 'last_date', t.last_date,
      'workers', coalesce((select jsonb_agg(jsonb_build_object('member_id', w.member_id, 'name', w.name,
          'hours', w.hours, 'entered', w.entered, 'approved', w.approved) order by w.name, w.member_id)
        from workers w), '[]')),
    'labour', case when v_owner then jsonb_build_object(
      'total_cents', t.labour_cents, 'burden_cents', t.burden_cents,
      'missing_rate', coalesce((select jsonb_agg(jsonb_build_object('member_id', w.member_id, 'name', w.name,
          'hours', w.missing_rate_hours) order by w.name, w.member_id)
        from workers w where w.missing_rate_hours > 0), '[]'),
      'no_burden_hours', t.no_burden_hours,
      'burden_set', exists (select 1 from public.labour_burden_rates lb where lb.tenant_id = p_tenant_id),
      'workers', coalesce((select jsonb_agg(jsonb_build_object('member_id', w.member_id, 'cost_cents', w.cost_cents,
          'missing_rate_hours', w.missing_rate_hours) order by w.name, w.member_id)
        from workers w), '[]')) end,
    'expenses', jsonb_build_object('total_cents', t.expense_cents, 'count', t.expense_count),
    'revenue', case when v_billing then jsonb_build_object(
      'before_tax_cents', rv.before_tax_cents, 'received_cents', rv.received_cents) end,
    'result', case when v_owner then jsonb_build_object(
      'profit_cents', (case when v_billing then rv.before_tax_cents else 0 end) - t.labour_cents - t.expense_cents,
      'labour_incomplete', exists (select 1 from workers w where w.missing_rate_hours > 0),
      'revenue_counted', v_billing) end,
    'contract', case when v_billing then jsonb_build_object('value_cents',
      (select coalesce(sum(es.subtotal_cents), 0) from public.estimates es
        where es.tenant_id = p_tenant_id and es.project_id = p_project_id and es.status = 'accepted'),
      'invoiced_cents', (select coalesce(sum(i.subtotal_cents), 0) from public.invoices i
        where i.tenant_id = p_tenant_id and i.project_id = p_project_id and i.status = 'issued')) end,
    'invoices', case when v_billing then jsonb_build_object('count',
      (select count(*) from public.invoices i where i.tenant_id = p_tenant_id and i.project_id = p_project_id)) end
  )) || jsonb_build_object('milestones', jsonb_build_object(
    'current_milestone_id', (select m.id from public.project_milestones m
      where m.tenant_id = p_tenant_id and m.project_id = p_project_id and m.is_current),
    -- Fields a role may not see are left out; the owner's budgets are there
    -- even when empty, which is how the page knows it may set them.
    'rows', coalesce((select jsonb_agg(
        jsonb_build_object('milestone_id', f.id, 'name', f.name, 'status', f.status, 'start_date', f.start_date,
          'end_date', f.end_date, 'hours', f.hours, 'approved', f.approved, 'expense_cents', f.expense_cents)
        || case when v_owner then jsonb_build_object('labour_cents', f.labour_cents,
          'cost_cents', f.labour_cents + f.expense_cents, 'missing_rate_hours', f.missing_rate_hours,
          'budget_hours', f.budget_hours, 'budget_cents', f.budget_cents) else '{}' end
        order by f.unassigned, f.sort, f.name)
      from milestone_figures f), '[]')))
  into v_answer
  from totals t, revenue rv;
  return v_answer;
end
$$;

-- A milestone that hours lines or expenses still name stays: their foreign
-- keys refuse the delete (23503). Void expenses do not hold it: they let go of
-- it and keep its name, so their history still reads right.
create or replace function public.milestone_remove(p_tenant_id uuid, p_milestone_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_name text;
begin
  perform app.require_milestone_manager(p_tenant_id);
  select m.name into v_name from public.project_milestones m
  where m.tenant_id = p_tenant_id and m.id = p_milestone_id
  for update;
  if not found then
    raise exception 'this milestone is not in this company.' using errcode = 'P0002';
  end if;
  update public.project_expenses x
  set milestone_id = null, milestone_name = v_name
  where x.tenant_id = p_tenant_id and x.milestone_id = p_milestone_id and x.voided_at is not null;
  delete from public.project_milestones m where m.tenant_id = p_tenant_id and m.id = p_milestone_id;
end
$$;
