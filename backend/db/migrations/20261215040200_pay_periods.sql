-- Closing a pay period: the pay-period rule, the summary with its overtime
-- split, exact approval, reopening with a reason, and the payroll export.

-- ---------------------------------------------------------------- the rule

-- The pay period that holds a day; the page's payPeriod module is the same
-- rule. Weekly and bi-weekly periods count from the first day of any period,
-- also one in the future; semi-monthly periods are the 1st to the 15th and
-- the 16th to the month's end.
create function app.pay_period(p_period_type text, p_anchor_date date, p_day date,
  out period_start date, out period_end date)
language plpgsql immutable parallel safe
set search_path = ''
as $$
declare
  v_length integer;
  v_month date := make_date(extract(year from p_day)::integer, extract(month from p_day)::integer, 1);
  v_month_end date := (v_month + interval '1 month')::date - 1;
begin
  if p_period_type in ('weekly', 'biweekly') then
    v_length := case p_period_type when 'weekly' then 7 else 14 end;
    period_start := p_anchor_date + v_length * floor((p_day - p_anchor_date)::numeric / v_length)::integer;
    period_end := period_start + v_length - 1;
  elsif p_period_type = 'semimonthly' and extract(day from p_day) <= 15 then
    period_start := v_month;
    period_end := v_month + 14;
  elsif p_period_type = 'semimonthly' then
    period_start := v_month + 15;
    period_end := v_month_end;
  else
    period_start := v_month;
    period_end := v_month_end;
  end if;
end
$$;

-- The company's settings, or the defaults when it has none.
create function app.hours_settings_of(p_tenant_id uuid,
  out period_type text, out anchor_date date, out overtime_rule text)
language sql stable
set search_path = ''
as $$
  select coalesce(s.period_type, 'biweekly'), coalesce(s.anchor_date, date '2026-01-04'), coalesce(s.overtime_rule, 'bc')
  from (select 1) one
  left join public.hours_settings s on s.tenant_id = p_tenant_id
$$;

-- The period that p_period_start starts, refused when it starts none (the
-- settings changed since the page worked the period out).
create function app.pay_period_starting(p_tenant_id uuid, p_period_start date,
  out period_start date, out period_end date, out overtime_rule text)
language plpgsql stable
set search_path = ''
as $$
declare
  v_settings record := app.hours_settings_of(p_tenant_id);
begin
  if p_period_start is null or not app.is_real_date(p_period_start) then
    raise exception 'choose a pay period.' using errcode = '22023';
  end if;
  select p.period_start, p.period_end into period_start, period_end
  from app.pay_period(v_settings.period_type, v_settings.anchor_date, p_period_start) p;
  if period_start <> p_period_start then
    raise exception '% does not start a pay period under the hours settings; reload the page.', p_period_start
      using errcode = '22023';
  end if;
  overtime_rule := v_settings.overtime_rule;
end
$$;

-- ---------------------------------------------------------------- the split

-- Every line of a period with its share of regular, overtime and double-time
-- hours. With the BC rule a person's day is split first: its first 8 hours
-- regular, the next 4 overtime, the rest double time; then, in each
-- Sunday-to-Saturday week, regular hours past 40 become overtime, day by day
-- in date order. A week cut by the period's start counts its days before the
-- period toward the 40 (whatever their status), so the two periods share the
-- week's overtime and nothing is counted twice; days after the period's end
-- belong to the next period. A day with lines on two projects is split over
-- its lines in the order they were first saved: the first line's hours are
-- the day's first hours. Without a split every hour is regular.
create function app.hours_period_lines(p_tenant_id uuid, p_start date, p_end date, p_rule text)
returns table (id uuid, member_id uuid, project_id uuid, work_date date, hours numeric, note text, status text,
  export_id uuid, updated_at timestamptz, regular numeric, overtime numeric, double_time numeric)
language sql stable
set search_path = ''
as $$
  with lines as (
    select e.id, e.member_id, e.project_id, e.work_date, e.hours, e.note, e.status, e.export_id, e.updated_at,
      coalesce(sum(e.hours) over (partition by e.member_id, e.work_date order by e.created_at, e.id
        rows between unbounded preceding and 1 preceding), 0) as hours_before
    from public.time_entries e
    where e.tenant_id = p_tenant_id
      and e.work_date between p_start - extract(dow from p_start)::integer and p_end
  ),
  days as (
    select l.member_id, l.work_date, sum(l.hours) as day_hours,
      case when p_rule = 'bc' then least(sum(l.hours), 8) else sum(l.hours) end as day_regular,
      case when p_rule = 'bc' then least(greatest(sum(l.hours) - 8, 0), 4) else 0 end as day_overtime
    from lines l
    group by l.member_id, l.work_date
  ),
  weeks as (
    select d.*,
      coalesce(sum(d.day_regular) over (partition by d.member_id, d.work_date - extract(dow from d.work_date)::integer
        order by d.work_date rows between unbounded preceding and 1 preceding), 0) as regular_before
    from days d
  ),
  split as (
    select w.member_id, w.work_date,
      w.day_regular - x.week_overtime as regular,
      w.day_overtime + x.week_overtime as overtime
    from weeks w,
      lateral (select case when p_rule = 'bc'
        then greatest(0, least(w.day_regular, w.regular_before + w.day_regular - 40)) else 0 end as week_overtime) x
  )
  select l.id, l.member_id, l.project_id, l.work_date, l.hours, l.note, l.status, l.export_id, l.updated_at,
    r.regular, o.overtime, l.hours - r.regular - o.overtime
  from lines l
  join split s on s.member_id = l.member_id and s.work_date = l.work_date,
    lateral (select greatest(0, least(l.hours_before + l.hours, s.regular) - l.hours_before) as regular) r,
    lateral (select greatest(0, least(l.hours_before + l.hours, s.regular + s.overtime)
      - greatest(l.hours_before, s.regular)) as overtime) o
  where l.work_date between p_start and p_end
$$;

revoke execute on function app.pay_period(text, date, date), app.hours_settings_of(uuid),
  app.pay_period_starting(uuid, date), app.hours_period_lines(uuid, date, date, text) from public;
grant execute on function app.pay_period(text, date, date) to anon, authenticated, service_role;

-- ---------------------------------------------------------------- summary

-- The period's people: their waiting, approved and exported lines, the
-- versions of the waiting ones (what hours_approve_exact checks), and their
-- hours with the company's split.
create function public.hours_period_summary(p_tenant_id uuid, p_period_start date)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_period record;
  v_people jsonb;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff see pay periods.' using errcode = '42501';
  end if;
  v_period := app.pay_period_starting(p_tenant_id, p_period_start);

  select coalesce(jsonb_agg(jsonb_build_object(
      'member_id', s.member_id, 'name', s.name, 'employee_id', s.employee_id,
      'entered', s.entered, 'approved', s.approved, 'exported', s.exported,
      'entered_ids', s.entered_ids, 'entered_versions', s.entered_versions, 'approved_ids', s.approved_ids,
      'total', s.total, 'regular', s.regular, 'overtime', s.overtime, 'double_time', s.double_time)
    order by s.name, s.member_id), '[]')
  into v_people
  from (
    select l.member_id, coalesce(p.display_name, '') as name, coalesce(h.employee_code, '') as employee_id,
      count(*) filter (where l.status = 'entered') as entered,
      count(*) filter (where l.status = 'approved' and l.export_id is null) as approved,
      count(*) filter (where l.export_id is not null) as exported,
      coalesce(jsonb_agg(l.id order by l.work_date, l.id) filter (where l.status = 'entered'), '[]') as entered_ids,
      coalesce(jsonb_agg(jsonb_build_object('id', l.id, 'updated_at', l.updated_at) order by l.work_date, l.id)
        filter (where l.status = 'entered'), '[]') as entered_versions,
      coalesce(jsonb_agg(l.id order by l.work_date, l.id) filter (where l.status = 'approved'), '[]') as approved_ids,
      trim_scale(sum(l.hours)) as total, trim_scale(sum(l.regular)) as regular,
      trim_scale(sum(l.overtime)) as overtime, trim_scale(sum(l.double_time)) as double_time
    from app.hours_period_lines(p_tenant_id, v_period.period_start, v_period.period_end, v_period.overtime_rule) l
    left join public.profiles p on p.tenant_id = p_tenant_id and p.member_id = l.member_id
    left join public.hours_people h on h.tenant_id = p_tenant_id and h.member_id = l.member_id
    group by l.member_id, p.display_name, h.employee_code
  ) s;

  return jsonb_build_object('period_start', v_period.period_start, 'period_end', v_period.period_end,
    'people', v_people);
end
$$;

-- ---------------------------------------------------------------- approve and reopen

-- p_entries: [{id, updated_at}] as the summary gave them. A line approves
-- only while it still waits at that very version: one changed, removed or
-- approved since the summary was read is left as it is.
create function public.hours_approve_exact(p_tenant_id uuid, p_entries jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_count integer;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff approve hours.' using errcode = '42501';
  end if;
  if p_entries is null or jsonb_typeof(p_entries) <> 'array' or exists (
    select 1 from jsonb_array_elements(p_entries) i
    where jsonb_typeof(i.value) <> 'object'
      or coalesce(i.value ->> 'id', '') !~ '^[0-9a-fA-F]{8}-([0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12}$'
      or jsonb_typeof(i.value -> 'updated_at') is distinct from 'string') then
    raise exception 'each line to approve needs its id and version from the summary.' using errcode = '22023';
  end if;

  begin
    with items as (
      select distinct i.id, i.updated_at from jsonb_to_recordset(p_entries) as i(id uuid, updated_at timestamptz)
    ),
    approved as (
      update public.time_entries e
      set status = 'approved', approved_by = auth.uid(), approved_at = now()
      from items i
      where e.tenant_id = p_tenant_id and e.id = i.id and e.updated_at = i.updated_at and e.status = 'entered'
      returning e.*
    )
    insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action, by_user_id)
    select a.tenant_id, a.id, a.member_id, a.project_id, a.work_date, a.hours, 'approve', auth.uid()
    from approved a;
  exception
    when invalid_datetime_format or datetime_field_overflow then
      raise exception 'each line to approve needs its id and version from the summary.' using errcode = '22023';
  end;
  get diagnostics v_count = row_count;
  return jsonb_build_object('approved', v_count);
end
$$;

-- Approved lines go back to waiting, exported ones too: they leave their
-- export (which keeps its file) and go into the next one. The reason is kept
-- in the audit log for each line.
create function public.hours_reopen(p_tenant_id uuid, p_entry_ids uuid[], p_reason text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_reason text := btrim(coalesce(p_reason, ''), E' \t\r\n');
  v_count integer;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff reopen hours.' using errcode = '42501';
  end if;
  if v_reason = '' then
    raise exception 'give the reason for reopening; it is kept in the audit log.' using errcode = '22023';
  end if;
  if char_length(v_reason) > 500 then
    raise exception 'the reason holds 500 characters at most.' using errcode = '22023';
  end if;

  with reopened as (
    update public.time_entries e
    set status = 'entered', export_id = null, approved_by = null, approved_at = null
    from (select e2.id, e2.export_id from public.time_entries e2
          where e2.tenant_id = p_tenant_id and e2.id = any (p_entry_ids) and e2.status = 'approved'
          for update) old_line
    where e.id = old_line.id
    returning e.*, old_line.export_id as old_export_id
  )
  insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action, reason,
    export_id, by_user_id)
  select r.tenant_id, r.id, r.member_id, r.project_id, r.work_date, r.hours, 'reopen', v_reason, r.old_export_id,
    auth.uid()
  from reopened r;
  get diagnostics v_count = row_count;
  return jsonb_build_object('reopened', v_count);
end
$$;

-- ---------------------------------------------------------------- export

-- Every approved, not exported line of a finished period, with its split,
-- into one stored export whose rows rebuild the same CSV file. The page's
-- blockers hold here too: an unfinished period, waiting lines, nothing left
-- to export. Two exports of one company run one after the other, so no line
-- goes into both.
create function public.hours_export(p_tenant_id uuid, p_period_start date)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_period record;
  v_waiting integer;
  v_lines integer;
  v_export public.time_exports%rowtype;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff export hours.' using errcode = '42501';
  end if;
  v_period := app.pay_period_starting(p_tenant_id, p_period_start);
  if v_period.period_end >= app.company_today(p_tenant_id) then
    raise exception 'this pay period is not finished yet.' using errcode = '22023';
  end if;

  perform pg_advisory_xact_lock(hashtextextended('hours_export ' || p_tenant_id::text, 0));
  perform 1 from public.time_entries e
  where e.tenant_id = p_tenant_id and e.work_date between v_period.period_start and v_period.period_end
  order by e.id
  for update;

  select count(*) filter (where e.status = 'entered'), count(*) into v_waiting, v_lines
  from public.time_entries e
  where e.tenant_id = p_tenant_id and e.work_date between v_period.period_start and v_period.period_end;
  if v_waiting > 0 then
    raise exception '% % not approved yet.', v_waiting,
      case when v_waiting = 1 then 'line is' else 'lines are' end using errcode = '22023';
  end if;
  if v_lines = 0 then
    raise exception 'there are no hours in this pay period.' using errcode = '22023';
  end if;
  if not exists (
    select 1 from public.time_entries e
    where e.tenant_id = p_tenant_id and e.work_date between v_period.period_start and v_period.period_end
      and e.export_id is null) then
    raise exception 'everything in this pay period is already exported.' using errcode = '22023';
  end if;

  v_export.id := gen_random_uuid();
  insert into public.time_exports (id, tenant_id, period_start, period_end, entry_count, total_hours, rows, created_by)
  select v_export.id, p_tenant_id, v_period.period_start, v_period.period_end, count(*), coalesce(sum(x.hours), 0),
    coalesce(jsonb_agg(jsonb_build_object(
        'period_start', v_period.period_start, 'period_end', v_period.period_end,
        'employee_id', x.employee_id, 'worker', x.worker, 'date', x.work_date, 'project', x.project,
        'regular_hours', trim_scale(x.regular), 'overtime_hours', trim_scale(x.overtime),
        'double_time_hours', trim_scale(x.double_time), 'notes', x.note)
      order by x.worker, x.member_id, x.work_date, x.project, x.id), '[]'),
    auth.uid()
  from (
    select l.*, coalesce(p.display_name, '') as worker, coalesce(h.employee_code, '') as employee_id,
      pr.name as project
    from app.hours_period_lines(p_tenant_id, v_period.period_start, v_period.period_end, v_period.overtime_rule) l
    join public.projects pr on pr.tenant_id = p_tenant_id and pr.id = l.project_id
    left join public.profiles p on p.tenant_id = p_tenant_id and p.member_id = l.member_id
    left join public.hours_people h on h.tenant_id = p_tenant_id and h.member_id = l.member_id
    where l.status = 'approved' and l.export_id is null
  ) x
  returning * into v_export;

  with exported as (
    update public.time_entries e
    set export_id = v_export.id
    where e.tenant_id = p_tenant_id and e.work_date between v_period.period_start and v_period.period_end
      and e.status = 'approved' and e.export_id is null
    returning e.*
  ),
  kept as (
    insert into public.time_export_entries (tenant_id, export_id, entry_id)
    select p_tenant_id, v_export.id, x.id from exported x
  )
  insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action, export_id,
    by_user_id)
  select x.tenant_id, x.id, x.member_id, x.project_id, x.work_date, x.hours, 'export', v_export.id, auth.uid()
  from exported x;

  return jsonb_build_object('id', v_export.id, 'period_start', v_export.period_start,
    'period_end', v_export.period_end, 'entry_count', v_export.entry_count,
    'total_hours', trim_scale(v_export.total_hours), 'created_at', v_export.created_at, 'rows', v_export.rows);
end
$$;

revoke execute on function public.hours_period_summary(uuid, date), public.hours_approve_exact(uuid, jsonb),
  public.hours_reopen(uuid, uuid[], text), public.hours_export(uuid, date) from public, anon;
grant execute on function public.hours_period_summary(uuid, date), public.hours_approve_exact(uuid, jsonb),
  public.hours_reopen(uuid, uuid[], text), public.hours_export(uuid, date) to authenticated, service_role;
