-- Saving the weekly grid: every changed cell of one save in one transaction.

-- The company's calendar day now.
create function app.company_today(p_tenant_id uuid) returns date
language sql stable security definer
set search_path = ''
as $$
  select (now() at time zone t.time_zone)::date from public.tenants t where t.id = p_tenant_id
$$;

-- A YYYY-MM-DD text that names a real day, as the Parts accept it. Checked
-- without a cast, so a bad text costs no caught error.
create function app.is_real_date_text(p_text text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select case
    when p_text is null or p_text !~ '^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$'
      or p_text not between '2000-01-01' and '2100-01-01' then false
    else substr(p_text, 9, 2)::integer <= extract(day from make_date(substr(p_text, 1, 4)::integer,
      substr(p_text, 6, 2)::integer, 1) + interval '1 month - 1 day')::integer
  end
$$;

revoke execute on function app.company_today(uuid), app.is_real_date_text(text) from public;
grant execute on function app.company_today(uuid) to authenticated, service_role;
grant execute on function app.is_real_date_text(text) to anon, authenticated, service_role;

-- p_cells: [{member_id, project_id, work_date, hours, note}], hours a whole
-- number of quarter hours from 0 to 24; 0 removes the line. Owner and office
-- lines are approved as they are written; a foreman's wait for approval, and a
-- foreman types only on the projects they are on and never over an approved
-- line. An exported line changes only after it is reopened. A person's day
-- that already has a line on another project takes no new line here: the
-- grid shows it as taken, and that line is the one to change.
-- Answers {saved, removed}: lines written and lines removed.
create function public.hours_save(p_tenant_id uuid, p_cells jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_rank integer := app.member_role(p_tenant_id);
  v_uuid constant text := '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$';
  v_today date;
  v_bad record;
  v_saved integer;
  v_removed integer;
begin
  if v_rank < 2 then
    raise exception 'only owners, office staff and foremen type hours.' using errcode = '42501';
  end if;
  if p_cells is null or jsonb_typeof(p_cells) <> 'array' then
    raise exception 'the save holds no list of cells.' using errcode = '22023';
  end if;
  if jsonb_array_length(p_cells) > 5000 then
    raise exception 'a save holds at most 5000 cells; save a week at a time.' using errcode = '54000';
  end if;

  -- The shape of every cell before any of them is read as typed values.
  select c.value as cell into v_bad
  from jsonb_array_elements(p_cells) c
  where jsonb_typeof(c.value) <> 'object'
    or coalesce(c.value ->> 'member_id', '') !~ v_uuid
    or coalesce(c.value ->> 'project_id', '') !~ v_uuid
    or coalesce(c.value ->> 'work_date', '') !~ '^\d{4}-\d{2}-\d{2}$'
    or jsonb_typeof(c.value -> 'hours') is distinct from 'number'
    or jsonb_typeof(coalesce(c.value -> 'note', 'null')) not in ('string', 'null')
  limit 1;
  if found then
    raise exception 'each cell needs a person, a project, a day (YYYY-MM-DD), hours as a number and a note or null.'
      using errcode = '22023';
  end if;
  select c.value ->> 'work_date' as day into v_bad
  from jsonb_array_elements(p_cells) c
  where not app.is_real_date_text(c.value ->> 'work_date')
  limit 1;
  if found then
    raise exception '%: not a real day.', v_bad.day using errcode = '22023';
  end if;

  select c.work_date, c.hours, c.note into v_bad
  from jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date, hours numeric, note text)
  where c.hours < 0 or c.hours > 24 or not app.is_quarter_hours(c.hours) or char_length(c.note) > 2000
  order by c.work_date
  limit 1;
  if found then
    if char_length(v_bad.note) > 2000 then
      raise exception '%: a note holds 2000 characters at most.', v_bad.work_date using errcode = '22023';
    end if;
    raise exception '%: hours are whole quarter hours from 0 to 24.', v_bad.work_date using errcode = '22023';
  end if;

  select c.work_date into v_bad
  from jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date)
  group by c.member_id, c.project_id, c.work_date
  having count(*) > 1
  limit 1;
  if found then
    raise exception '%: the same person and project twice in one save.', v_bad.work_date using errcode = '22023';
  end if;

  select c.project_id into v_bad
  from jsonb_to_recordset(p_cells) as c(project_id uuid)
  where not exists (select 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = c.project_id)
  limit 1;
  if found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  select c.member_id into v_bad
  from jsonb_to_recordset(p_cells) as c(member_id uuid)
  where not exists (select 1 from public.memberships m where m.tenant_id = p_tenant_id and m.id = c.member_id)
  limit 1;
  if found then
    raise exception 'this person is not in this company.' using errcode = 'P0002';
  end if;
  if v_rank = 2 then
    select c.project_id into v_bad
    from jsonb_to_recordset(p_cells) as c(project_id uuid)
    where c.project_id <> all (app.assigned_projects())
    limit 1;
    if found then
      raise exception 'a foreman types hours only on the projects they are on.' using errcode = '42501';
    end if;
  end if;

  v_today := app.company_today(p_tenant_id);
  select c.work_date into v_bad
  from jsonb_to_recordset(p_cells) as c(work_date date)
  where c.work_date > v_today
  order by c.work_date
  limit 1;
  if found then
    raise exception '%: hours cannot be typed for a day after today.', v_bad.work_date using errcode = '22023';
  end if;

  -- The lines this save touches stay as they are read until it commits.
  perform 1
  from public.time_entries e
  join jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date)
    on e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date
  where e.tenant_id = p_tenant_id
  order by e.id
  for update of e;
  -- Read under the lock: an approval or export that committed while this
  -- save waited counts.
  select e.work_date, e.export_id into v_bad
  from public.time_entries e
  join jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date)
    on e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date
  where e.tenant_id = p_tenant_id
    and (e.export_id is not null or (v_rank = 2 and e.status = 'approved'))
  order by e.export_id is null, e.work_date
  limit 1;
  if found then
    if v_bad.export_id is not null then
      raise exception '%: this line was exported; reopen it under Pay periods to change it.', v_bad.work_date
        using errcode = '22023';
    end if;
    raise exception '%: this line is approved; only the office can change it.', v_bad.work_date using errcode = '42501';
  end if;

  -- A new line on a day the person already has on another project, whether
  -- that line is stored or comes in this very save.
  select c.work_date into v_bad
  from (
    select c.*, count(*) filter (where c.hours > 0) over (partition by c.member_id, c.work_date) as lines_of_day
    from jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date, hours numeric)
  ) c
  where c.hours > 0
    and not exists (
      select 1 from public.time_entries e
      where e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date)
    and (c.lines_of_day > 1 or exists (
      select 1 from public.time_entries e
      where e.tenant_id = p_tenant_id and e.member_id = c.member_id and e.work_date = c.work_date
        and e.project_id <> c.project_id))
  order by c.work_date
  limit 1;
  if found then
    raise exception '%: this person already has hours on another project that day; change that line instead.',
      v_bad.work_date using errcode = '22023';
  end if;

  delete from public.time_entries e
  using jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date, hours numeric)
  where e.tenant_id = p_tenant_id and c.hours = 0
    and e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date;
  get diagnostics v_removed = row_count;

  -- New lines go to the project's current milestone; a changed line keeps its
  -- own. Typing over a clock-in line makes it the typist's line.
  insert into public.time_entries as e (tenant_id, member_id, project_id, work_date, hours, note, status, source,
    milestone_id, entered_by, approved_by, approved_at)
  select p_tenant_id, c.member_id, c.project_id, c.work_date, c.hours, nullif(c.note, ''),
    case when v_rank >= 3 then 'approved' else 'entered' end,
    case when v_rank >= 3 then 'office' else 'foreman' end,
    (select m.id from public.project_milestones m
     where m.tenant_id = p_tenant_id and m.project_id = c.project_id and m.is_current),
    auth.uid(),
    case when v_rank >= 3 then auth.uid() end,
    case when v_rank >= 3 then now() end
  from jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date, hours numeric, note text)
  where c.hours > 0
  on conflict (member_id, project_id, work_date) do update
    set hours = excluded.hours,
        note = excluded.note,
        status = excluded.status,
        source = excluded.source,
        entered_by = excluded.entered_by,
        approved_by = case when excluded.status = 'approved' then excluded.approved_by end,
        approved_at = case when excluded.status = 'approved' then excluded.approved_at end;
  get diagnostics v_saved = row_count;

  return jsonb_build_object('saved', v_saved, 'removed', v_removed);
end
$$;

revoke execute on function public.hours_save(uuid, jsonb) from public, anon;
grant execute on function public.hours_save(uuid, jsonb) to authenticated, service_role;
