-- Payroll exports that always match the lines they mark, and corrections that
-- carry the whole pay period again.
--
-- An export reads a period's lines and marks them exported. A line saved or
-- approved in between must be in both or in neither, so every writer of a
-- company's hours lines holds the company's hours lock shared and an export
-- holds it alone; the export then reads and marks in one statement.
--
-- A period exported before is exported again as a correction: every approved
-- line of the period, with the overtime worked out over its weeks as they are
-- now, in a file that replaces the earlier one. Each export keeps the split of
-- every line it held, so a period whose overtime moved since (a reopened line
-- of its own, or a corrected day earlier in a week it shares) is seen as
-- changed and can be exported again.

-- ---------------------------------------------------------------- the lock

create function app.hours_lines_lock(p_tenant_id uuid, p_alone boolean) returns void
language plpgsql volatile
set search_path = ''
as $$
begin
  if p_alone then
    perform pg_advisory_xact_lock(hashtextextended('hours_lines ' || p_tenant_id::text, 0));
  else
    perform pg_advisory_xact_lock_shared(hashtextextended('hours_lines ' || p_tenant_id::text, 0));
  end if;
end
$$;

revoke execute on function app.hours_lines_lock(uuid, boolean) from public;
grant execute on function app.hours_lines_lock(uuid, boolean) to authenticated, service_role;

-- ---------------------------------------------------------------- what an export keeps

alter table public.time_exports
  add column replaces_export_id uuid,
  add column replaces_created_at timestamptz,
  add constraint fk_time_exports_replaces_export_id foreign key (tenant_id, replaces_export_id)
    references public.time_exports (tenant_id, id),
  add constraint chk_time_exports_replaces check ((replaces_export_id is null) = (replaces_created_at is null));
create index idx_time_exports_tenant_id_period_start_created_at
  on public.time_exports (tenant_id, period_start, created_at desc);

-- Exports made before this kept no split (null): they are never compared.
alter table public.time_export_entries
  add column hours numeric(4, 2),
  add column regular numeric(4, 2),
  add column overtime numeric(4, 2),
  add column double_time numeric(4, 2);

-- ---------------------------------------------------------------- changed since the last export

-- The latest export of a period, if any.
create function app.hours_last_export(p_tenant_id uuid, p_start date, p_end date)
returns table (id uuid, created_at timestamptz)
language sql stable
set search_path = ''
as $$
  select x.id, x.created_at from public.time_exports x
  where x.tenant_id = p_tenant_id and x.period_start = p_start and x.period_end = p_end
  order by x.created_at desc, x.id desc
  limit 1
$$;

-- Whether the approved lines of a period, with their split as it is now,
-- differ from what the period's latest export held. An export that kept no
-- split counts as unchanged.
create function app.hours_export_changed(p_tenant_id uuid, p_start date, p_end date, p_rule text)
returns boolean
language sql stable
set search_path = ''
as $$
  with last_export as (
    select l.id from app.hours_last_export(p_tenant_id, p_start, p_end) l
  ),
  kept as (
    select k.entry_id, k.hours, k.regular, k.overtime, k.double_time
    from public.time_export_entries k join last_export x on k.export_id = x.id
  ),
  lines as (
    select l.id, l.hours, l.regular, l.overtime, l.double_time
    from app.hours_period_lines(p_tenant_id, p_start, p_end, p_rule) l
    where l.status = 'approved'
  )
  select exists (select 1 from last_export)
    and not exists (select 1 from kept where kept.regular is null)
    and (exists (select * from kept except select * from lines)
      or exists (select * from lines except select * from kept))
$$;

revoke execute on function app.hours_last_export(uuid, date, date),
  app.hours_export_changed(uuid, date, date, text) from public;

-- ---------------------------------------------------------------- summary

-- The period's people: their waiting, approved and exported lines, the
-- versions of the waiting ones (what hours_approve_exact checks), and their
-- hours with the company's split; and the period's latest export, with
-- whether its lines changed since.
create or replace function public.hours_period_summary(p_tenant_id uuid, p_period_start date)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_period record;
  v_people jsonb;
  v_last record;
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

  select * into v_last from app.hours_last_export(p_tenant_id, v_period.period_start, v_period.period_end);

  return jsonb_build_object('period_start', v_period.period_start, 'period_end', v_period.period_end,
    'people', v_people,
    'last_export', case when v_last.id is not null
      then jsonb_build_object('id', v_last.id, 'created_at', v_last.created_at) end,
    'changed_since_export', v_last.id is not null and app.hours_export_changed(p_tenant_id, v_period.period_start,
      v_period.period_end, v_period.overtime_rule));
end
$$;

-- ---------------------------------------------------------------- approve and reopen

-- p_entries: [{id, updated_at}] as the summary gave them. A line approves
-- only while it still waits at that very version: one changed, removed or
-- approved since the summary was read is left as it is.
create or replace function public.hours_approve_exact(p_tenant_id uuid, p_entries jsonb)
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
  perform app.hours_lines_lock(p_tenant_id, false);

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
-- export (which keeps its file), and the period's next export is a
-- correction of the whole period. The reason is kept in the audit log for
-- each line.
create or replace function public.hours_reopen(p_tenant_id uuid, p_entry_ids uuid[], p_reason text)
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
  perform app.hours_lines_lock(p_tenant_id, false);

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

-- The first export of a finished period takes every approved line; a later
-- one is a correction that takes every approved line again (the ones exported
-- before too) and names the export it replaces. The page's blockers hold
-- here: an unfinished period, waiting lines, nothing new. The lines the file
-- holds are exactly the lines marked: they come from one statement, taken
-- while no other writer of the company's hours runs.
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
          'double_time_hours', trim_scale(m.double_time), 'notes', m.note)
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
