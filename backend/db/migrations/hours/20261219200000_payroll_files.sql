-- Payroll files that a payroll service imports as they are: the company's
-- choice of service and the codes that service needs, the person behind each
-- row of a stored export, and the facts the check before each file reads.
--
-- The files themselves are written by the page from a stored export, so a
-- payroll file and the export's own CSV always hold the same lines and hours.

-- ---------------------------------------------------------------- settings

-- An ADP hours code: one letter, or a number from 0 to 79 other than the
-- four ADP keeps for itself (40, 50, 60 and 61).
create function app.is_adp_hours_code(p_code text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select coalesce(p_code ~ '^([A-Z]|[0-9]|[1-7][0-9])$' and p_code not in ('40', '50', '60', '61'), false)
$$;

revoke execute on function app.is_adp_hours_code(text) from public;
grant execute on function app.is_adp_hours_code(text) to authenticated, service_role;

-- The payroll service the company imports into (null: only the app's own
-- CSV) and what that service needs besides the people's numbers.
alter table public.hours_settings
  add column payroll_format text,
  add column payroll_company_code text,
  add column payroll_batch_id text,
  add column payroll_double_time_code text,
  add constraint chk_hours_settings_payroll_format
    check (payroll_format is null or payroll_format in ('paymentevolution', 'adp_wfn')),
  add constraint chk_hours_settings_payroll_company_code
    check (payroll_company_code is null or payroll_company_code ~ '^[A-Z0-9]{2,3}$'),
  add constraint chk_hours_settings_payroll_batch_id
    check (payroll_batch_id is null or payroll_batch_id ~ '^[A-Za-z0-9]{1,25}$'),
  add constraint chk_hours_settings_payroll_double_time_code
    check (payroll_double_time_code is null or app.is_adp_hours_code(payroll_double_time_code));

-- p_settings: {payroll_format, payroll_company_code, payroll_batch_id,
-- payroll_double_time_code}; an empty or missing value clears it. The pay
-- period settings stay as they are.
create function public.hours_save_payroll_settings(p_tenant_id uuid, p_settings jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_format text;
  v_company text;
  v_batch text;
  v_double text;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff change the payroll file settings.' using errcode = '42501';
  end if;
  if jsonb_typeof(p_settings) is distinct from 'object' then
    raise exception 'the settings are missing.' using errcode = '22023';
  end if;
  v_format := nullif(btrim(coalesce(p_settings ->> 'payroll_format', '')), '');
  v_company := nullif(btrim(coalesce(p_settings ->> 'payroll_company_code', '')), '');
  v_batch := nullif(btrim(coalesce(p_settings ->> 'payroll_batch_id', '')), '');
  v_double := nullif(btrim(coalesce(p_settings ->> 'payroll_double_time_code', '')), '');
  if v_format is not null and v_format not in ('paymentevolution', 'adp_wfn') then
    raise exception 'choose a payroll service from the list.' using errcode = '22023';
  end if;
  if v_company is not null and v_company !~ '^[A-Z0-9]{2,3}$' then
    raise exception 'ADP company code: 2 or 3 capital letters or digits.' using errcode = '22023';
  end if;
  if v_batch is not null and v_batch !~ '^[A-Za-z0-9]{1,25}$' then
    raise exception 'ADP batch ID: up to 25 letters or digits.' using errcode = '22023';
  end if;
  if v_double is not null and not app.is_adp_hours_code(v_double) then
    raise exception 'ADP hours code: one capital letter, or a number from 0 to 79 but 40, 50, 60 and 61.'
      using errcode = '22023';
  end if;

  insert into public.hours_settings (tenant_id, payroll_format, payroll_company_code, payroll_batch_id,
    payroll_double_time_code)
  values (p_tenant_id, v_format, v_company, v_batch, v_double)
  on conflict (tenant_id) do update
    set payroll_format = excluded.payroll_format, payroll_company_code = excluded.payroll_company_code,
      payroll_batch_id = excluded.payroll_batch_id, payroll_double_time_code = excluded.payroll_double_time_code;
end
$$;

revoke execute on function public.hours_save_payroll_settings(uuid, jsonb) from public, anon;
grant execute on function public.hours_save_payroll_settings(uuid, jsonb) to authenticated, service_role;

-- ---------------------------------------------------------------- pay rates on work days

-- For each person of a set of work days, the day the pay rate first changes
-- among those days (null while every day is paid at one rate). A day before
-- any rate has none and counts for nothing. Only the date leaves: the rates
-- themselves are the owner's.
create function app.hours_rate_changes(p_tenant_id uuid, p_days jsonb)
returns table (member_id uuid, rate_change_from date)
language sql stable
set search_path = ''
as $$
  with days as (
    select distinct d.member_id, d.work_date
    from jsonb_to_recordset(p_days) as d (member_id uuid, work_date date)
    where d.member_id is not null and d.work_date is not null
  ),
  applied as (
    select d.member_id, d.work_date, r.effective_from, r.rate_cents,
      lag(r.rate_cents) over (partition by d.member_id order by d.work_date) as rate_before
    from days d
    cross join lateral (
      select pr.effective_from, pr.rate_cents from public.member_pay_rates pr
      where pr.tenant_id = p_tenant_id and pr.member_id = d.member_id and pr.effective_from <= d.work_date
      order by pr.effective_from desc
      limit 1
    ) r
  )
  select a.member_id, min(a.effective_from) filter (where a.rate_cents <> a.rate_before)
  from applied a
  group by a.member_id
$$;

revoke execute on function app.hours_rate_changes(uuid, jsonb) from public;

-- ---------------------------------------------------------------- export

-- As before, and each row names its person (member_id), so a payroll file
-- made from the stored export later finds the person's payroll number as it
-- is then. The app's CSV reads only its own columns.
create or replace function public.hours_export(p_tenant_id uuid, p_period_start date)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_period record;
  v_waiting integer;
  v_lines integer;
  v_new integer;
  v_last record;
  v_correction boolean;
  v_id uuid := gen_random_uuid();
  v_export public.time_exports%rowtype;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff export hours.' using errcode = '42501';
  end if;
  v_period := app.pay_period_starting(p_tenant_id, p_period_start);
  if v_period.period_end >= app.company_today(p_tenant_id) then
    raise exception 'this pay period is not finished yet.' using errcode = '22023';
  end if;

  perform app.hours_lines_lock(p_tenant_id, true);

  select count(*) filter (where e.status = 'entered'), count(*),
    count(*) filter (where e.status = 'approved' and e.export_id is null)
  into v_waiting, v_lines, v_new
  from public.time_entries e
  where e.tenant_id = p_tenant_id and e.work_date between v_period.period_start and v_period.period_end;
  if v_waiting > 0 then
    raise exception '% % not approved yet.', v_waiting,
      case when v_waiting = 1 then 'line is' else 'lines are' end using errcode = '22023';
  end if;
  select * into v_last from app.hours_last_export(p_tenant_id, v_period.period_start, v_period.period_end);
  v_correction := v_last.id is not null;
  if not v_correction and v_lines = 0 then
    raise exception 'there are no hours in this pay period.' using errcode = '22023';
  end if;
  if v_new = 0 and not (v_correction and app.hours_export_changed(p_tenant_id, v_period.period_start,
      v_period.period_end, v_period.overtime_rule)) then
    raise exception 'everything in this pay period is already exported.' using errcode = '22023';
  end if;

  with lines as (
    select l.*, coalesce(p.display_name, '') as worker, coalesce(h.employee_code, '') as employee_id,
      pr.name as project
    from app.hours_period_lines(p_tenant_id, v_period.period_start, v_period.period_end, v_period.overtime_rule) l
    join public.projects pr on pr.tenant_id = p_tenant_id and pr.id = l.project_id
    left join public.profiles p on p.tenant_id = p_tenant_id and p.member_id = l.member_id
    left join public.hours_people h on h.tenant_id = p_tenant_id and h.member_id = l.member_id
    where l.status = 'approved' and (v_correction or l.export_id is null)
  ),
  marked as (
    update public.time_entries e
    set export_id = v_id
    from lines l
    where e.tenant_id = p_tenant_id and e.id = l.id and e.status = 'approved'
      and (v_correction or e.export_id is null)
    returning e.id, e.tenant_id, e.member_id, e.project_id, e.work_date, e.hours, e.note, l.worker, l.employee_id,
      l.project, l.regular, l.overtime, l.double_time
  ),
  stored as (
    insert into public.time_exports (id, tenant_id, period_start, period_end, entry_count, total_hours, rows,
      created_by, replaces_export_id, replaces_created_at)
    select v_id, p_tenant_id, v_period.period_start, v_period.period_end, count(*), coalesce(sum(m.hours), 0),
      coalesce(jsonb_agg(jsonb_build_object(
          'period_start', v_period.period_start, 'period_end', v_period.period_end,
          'employee_id', m.employee_id, 'worker', m.worker, 'date', m.work_date, 'project', m.project,
          'regular_hours', trim_scale(m.regular), 'overtime_hours', trim_scale(m.overtime),
          'double_time_hours', trim_scale(m.double_time), 'notes', m.note, 'member_id', m.member_id)
        order by m.worker, m.member_id, m.work_date, m.project, m.id), '[]'),
      auth.uid(), v_last.id, v_last.created_at
    from marked m
    returning *
  ),
  kept as (
    insert into public.time_export_entries (tenant_id, export_id, entry_id, hours, regular, overtime, double_time)
    select p_tenant_id, v_id, m.id, m.hours, m.regular, m.overtime, m.double_time from marked m
  ),
  logged as (
    insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action,
      export_id, by_user_id)
    select m.tenant_id, m.id, m.member_id, m.project_id, m.work_date, m.hours, 'export', v_id, auth.uid()
    from marked m
  )
  select s.* into v_export from stored s;

  return jsonb_build_object('id', v_export.id, 'period_start', v_export.period_start,
    'period_end', v_export.period_end, 'entry_count', v_export.entry_count,
    'total_hours', trim_scale(v_export.total_hours), 'created_at', v_export.created_at,
    'replaces_export_id', v_export.replaces_export_id, 'replaces_created_at', v_export.replaces_created_at,
    'rows', v_export.rows);
end
$$;

-- ---------------------------------------------------------------- what the check reads

-- The people of a payroll file and what its check looks at: their payroll
-- number as it is now, their lines still waiting for approval, the hours the
-- file would hold with the company's split, and the day their pay rate
-- changes within those days.
--
-- Without p_export_id: the lines the next export of the period would take
-- (every approved line that was not exported, or, for a correction, every
-- approved line). With it: the rows of that stored export, read by the
-- person each row names (rows stored before they named one are left out;
-- the page falls back to the number the row holds).
create function public.hours_payroll_people(p_tenant_id uuid, p_period_start date, p_export_id uuid default null)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_period record;
  v_start date;
  v_end date;
  v_export public.time_exports%rowtype;
  v_correction boolean;
  v_lines jsonb;
  v_people jsonb;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff make payroll files.' using errcode = '42501';
  end if;

  if p_export_id is not null then
    select * into v_export from public.time_exports x where x.tenant_id = p_tenant_id and x.id = p_export_id;
    if not found then
      raise exception 'this export is not in this company.' using errcode = 'P0002';
    end if;
    select coalesce(jsonb_agg(jsonb_build_object(
        'member_id', r ->> 'member_id', 'work_date', r ->> 'date', 'waiting', false,
        'regular', coalesce((r ->> 'regular_hours')::numeric, 0),
        'overtime', coalesce((r ->> 'overtime_hours')::numeric, 0),
        'double_time', coalesce((r ->> 'double_time_hours')::numeric, 0))), '[]')
    into v_lines
    from jsonb_array_elements(v_export.rows) r
    where coalesce(r ->> 'member_id', '') ~ '^[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}$';
    v_start := v_export.period_start;
    v_end := v_export.period_end;
  else
    v_period := app.pay_period_starting(p_tenant_id, p_period_start);
    v_start := v_period.period_start;
    v_end := v_period.period_end;
    v_correction := exists (select 1 from app.hours_last_export(p_tenant_id, v_start, v_end));
    select coalesce(jsonb_agg(jsonb_build_object(
        'member_id', l.member_id, 'work_date', l.work_date, 'waiting', l.status = 'entered',
        'regular', l.regular, 'overtime', l.overtime, 'double_time', l.double_time)), '[]')
    into v_lines
    from app.hours_period_lines(p_tenant_id, v_start, v_end, v_period.overtime_rule) l
    where l.status = 'entered' or v_correction or l.export_id is null;
  end if;

  with lines as (
    select * from jsonb_to_recordset(v_lines)
      as l (member_id uuid, work_date date, waiting boolean, regular numeric, overtime numeric, double_time numeric)
  ),
  filed as (
    select l.member_id, l.work_date from lines l where not l.waiting
  ),
  per_person as (
    select l.member_id,
      count(*) filter (where l.waiting) as waiting,
      count(*) filter (where not l.waiting) as lines,
      coalesce(sum(l.regular) filter (where not l.waiting), 0) as regular,
      coalesce(sum(l.overtime) filter (where not l.waiting), 0) as overtime,
      coalesce(sum(l.double_time) filter (where not l.waiting), 0) as double_time
    from lines l
    group by l.member_id
  )
  select coalesce(jsonb_agg(jsonb_build_object(
      'member_id', s.member_id, 'name', coalesce(p.display_name, ''), 'employee_code', coalesce(h.employee_code, ''),
      'waiting', s.waiting, 'lines', s.lines, 'regular', trim_scale(s.regular), 'overtime', trim_scale(s.overtime),
      'double_time', trim_scale(s.double_time), 'rate_change_from', c.rate_change_from)
    order by coalesce(p.display_name, ''), s.member_id), '[]')
  into v_people
  from per_person s
  left join public.profiles p on p.tenant_id = p_tenant_id and p.member_id = s.member_id
  left join public.hours_people h on h.tenant_id = p_tenant_id and h.member_id = s.member_id
  left join app.hours_rate_changes(p_tenant_id,
    (select coalesce(jsonb_agg(jsonb_build_object('member_id', f.member_id, 'work_date', f.work_date)), '[]')
     from filed f)) c on c.member_id = s.member_id;

  return jsonb_build_object('period_start', v_start, 'period_end', v_end, 'people', v_people);
end
$$;

revoke execute on function public.hours_payroll_people(uuid, date, uuid) from public, anon;
grant execute on function public.hours_payroll_people(uuid, date, uuid) to authenticated, service_role;
