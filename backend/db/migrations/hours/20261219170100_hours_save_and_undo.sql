-- Saving the weekly grid, with the rules a first real week asked for: no new
-- hours on a closed project, every save under the company's hours lock (so
-- an export never runs beside it), and an Undo that puts each line back
-- exactly as it was: a foreman's or clock-in line typed over by the office
-- comes back waiting, from its own source, and not as an approved office line.

-- What one save changed, kept for its Undo: for each cell the line before the
-- save (null when there was none) and the version the save left (null when it
-- removed the line). Backend only; kept an hour.
create table public.hours_save_undo (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  by_user_id uuid not null,
  lines jsonb not null,
  created_at timestamptz not null default now(),
  constraint fk_hours_save_undo_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_hours_save_undo_lines check (jsonb_typeof(lines) = 'array')
);
create index idx_hours_save_undo_tenant_id_created_at on public.hours_save_undo (tenant_id, created_at);
alter table public.hours_save_undo enable row level security;
revoke all on public.hours_save_undo from anon, authenticated;

-- p_cells: [{member_id, project_id, work_date, hours, note}], hours a whole
-- number of quarter hours from 0 to 24; 0 removes the line. Owner and office
-- lines are approved as they are written; a foreman's wait for approval, and a
-- foreman types only on the projects they are on and never over an approved
-- line. An exported line changes only after it is reopened. A person's day
-- that already has a line on another project takes no new line here: the
-- grid shows it as taken, and that line is the one to change. A closed
-- project takes no new line either; its lines can still be corrected.
-- Answers {saved, removed, undo_id}: lines written, lines removed, and what
-- hours_undo_save takes to put them back.
create or replace function public.hours_save(p_tenant_id uuid, p_cells jsonb)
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
  v_before jsonb;
  v_undo_id uuid;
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

  perform app.hours_lines_lock(p_tenant_id, false);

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

  -- New hours on a closed project (read under the project's lock, so a close
  -- that commits meanwhile counts).
  perform 1 from public.projects p
  where p.tenant_id = p_tenant_id
    and p.id in (select c.project_id from jsonb_to_recordset(p_cells) as c(project_id uuid))
  order by p.id
  for share;
  select c.work_date into v_bad
  from jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date, hours numeric)
  join public.projects p on p.tenant_id = p_tenant_id and p.id = c.project_id
  where c.hours > 0 and p.status = 'closed'
    and not exists (
      select 1 from public.time_entries e
      where e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date)
  order by c.work_date
  limit 1;
  if found then
    raise exception '%: this project is closed; open it again to add hours to it.', v_bad.work_date
      using errcode = '22023';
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

  -- Each cell's line as it is before the save, for the Undo.
  select coalesce(jsonb_agg(jsonb_build_object('member_id', c.member_id, 'project_id', c.project_id,
      'work_date', c.work_date, 'before', to_jsonb(e))), '[]')
  into v_before
  from jsonb_to_recordset(p_cells) as c(member_id uuid, project_id uuid, work_date date)
  left join public.time_entries e on e.tenant_id = p_tenant_id
    and e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date;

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

  delete from public.hours_save_undo u where u.tenant_id = p_tenant_id and u.created_at < now() - interval '1 hour';
  insert into public.hours_save_undo (tenant_id, by_user_id, lines)
  select p_tenant_id, auth.uid(), coalesce(jsonb_agg(b.cell || jsonb_build_object('after', e.updated_at)), '[]')
  from jsonb_array_elements(v_before) b(cell)
  left join public.time_entries e on e.tenant_id = p_tenant_id
    and e.member_id = (b.cell ->> 'member_id')::uuid and e.project_id = (b.cell ->> 'project_id')::uuid
    and e.work_date = (b.cell ->> 'work_date')::date
  returning id into v_undo_id;

  return jsonb_build_object('saved', v_saved, 'removed', v_removed, 'undo_id', v_undo_id);
end
$$;

-- Puts every line of one save back as it was before it: its hours, note,
-- status, source, milestone, typist and approval; a line the save made is
-- removed, a line it removed comes back under its own id. Only the person who
-- saved, within the hour, and only while no line of the save changed since
-- (typed over, approved, exported): then nothing is put back. One Undo per
-- save. Answers {restored}.
create function public.hours_undo_save(p_tenant_id uuid, p_undo_id uuid)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_undo public.hours_save_undo%rowtype;
  v_changed record;
begin
  if app.member_role(p_tenant_id) < 2 then
    raise exception 'only owners, office staff and foremen type hours.' using errcode = '42501';
  end if;
  delete from public.hours_save_undo u
  where u.id = p_undo_id and u.tenant_id = p_tenant_id and u.by_user_id = auth.uid()
    and u.created_at >= now() - interval '1 hour'
  returning u.* into v_undo;
  if not found then
    raise exception 'this save can no longer be undone.' using errcode = 'P0002';
  end if;

  perform app.hours_lines_lock(p_tenant_id, false);
  perform 1
  from public.time_entries e
  join jsonb_to_recordset(v_undo.lines) as c(member_id uuid, project_id uuid, work_date date)
    on e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date
  where e.tenant_id = p_tenant_id
  order by e.id
  for update of e;

  select c.work_date into v_changed
  from jsonb_to_recordset(v_undo.lines) as c(member_id uuid, project_id uuid, work_date date, after timestamptz)
  left join public.time_entries e on e.tenant_id = p_tenant_id
    and e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date
  where e.updated_at is distinct from c.after
  order by c.work_date
  limit 1;
  if found then
    raise exception '%: these hours changed after the save, so it was not undone; change them in the grid.',
      v_changed.work_date using errcode = '40001';
  end if;

  delete from public.time_entries e
  using jsonb_to_recordset(v_undo.lines) as c(member_id uuid, project_id uuid, work_date date)
  where e.tenant_id = p_tenant_id
    and e.member_id = c.member_id and e.project_id = c.project_id and e.work_date = c.work_date;

  insert into public.time_entries
  select (jsonb_populate_record(null::public.time_entries, c.value -> 'before')).*
  from jsonb_array_elements(v_undo.lines) c
  where jsonb_typeof(c.value -> 'before') = 'object';

  return jsonb_build_object('restored', jsonb_array_length(v_undo.lines));
end
$$;

revoke execute on function public.hours_undo_save(uuid, uuid) from public, anon;
grant execute on function public.hours_undo_save(uuid, uuid) to authenticated, service_role;
