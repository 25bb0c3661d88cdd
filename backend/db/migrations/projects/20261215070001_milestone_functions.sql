-- Milestones of a project: add and edit, order, remove, the one being worked
-- on now, the owner's budgets, and which milestone hours lines count for.
-- Each is one call, so Undo is one call with the previous values.

-- The caller manages the company's milestones: an active owner or office member.
create function app.require_milestone_manager(p_tenant_id uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'sign in first.' using errcode = '42501';
  end if;
  if p_tenant_id is null or app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff manage milestones.' using errcode = '42501';
  end if;
end
$$;

revoke execute on function app.require_milestone_manager(uuid) from public;
grant execute on function app.require_milestone_manager(uuid) to authenticated, service_role;

-- p_milestone: {id} for an existing milestone or {project_id} for a new one
-- (added last), with name, status, start_date and end_date (null or empty
-- for none). The name's runs of white space become one space. Answers {id}.
create function public.milestone_save(p_tenant_id uuid, p_milestone jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_uuid constant text := '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$';
  v_name text;
  v_status text;
  v_start text;
  v_end text;
  v_project_id uuid;
  v_id uuid;
begin
  perform app.require_milestone_manager(p_tenant_id);
  if p_milestone is null or jsonb_typeof(p_milestone) <> 'object' then
    raise exception 'the milestone to save is missing.' using errcode = '22023';
  end if;
  if jsonb_typeof(p_milestone -> 'name') is distinct from 'string' then
    raise exception 'type a name, e.g. First floor.' using errcode = '22023';
  end if;
  v_name := btrim(regexp_replace(p_milestone ->> 'name', '\s+', ' ', 'g'));
  v_status := coalesce(p_milestone ->> 'status', 'open');
  v_start := nullif(p_milestone ->> 'start_date', '');
  v_end := nullif(p_milestone ->> 'end_date', '');

  if v_name = '' then
    raise exception 'type a name, e.g. First floor.' using errcode = '22023';
  end if;
  if char_length(v_name) > 60 then
    raise exception 'the name is too long (60 characters at most).' using errcode = '22023';
  end if;
  if v_status not in ('open', 'done') then
    raise exception 'a milestone is open or done.' using errcode = '22023';
  end if;
  if (v_start is not null and not app.is_real_date_text(v_start))
    or (v_end is not null and not app.is_real_date_text(v_end)) then
    raise exception 'pick real dates.' using errcode = '22023';
  end if;
  if v_end < v_start then
    raise exception 'the end date must be on or after the start date.' using errcode = '22023';
  end if;

  if p_milestone ? 'id' then
    if coalesce(p_milestone ->> 'id', '') !~ v_uuid then
      raise exception 'this milestone is not in this company.' using errcode = 'P0002';
    end if;
    select m.project_id into v_project_id from public.project_milestones m
    where m.tenant_id = p_tenant_id and m.id = (p_milestone ->> 'id')::uuid
    for update;
    if not found then
      raise exception 'this milestone is not in this company.' using errcode = 'P0002';
    end if;
    v_id := (p_milestone ->> 'id')::uuid;
  else
    if coalesce(p_milestone ->> 'project_id', '') !~ v_uuid then
      raise exception 'this project is not in this company.' using errcode = 'P0002';
    end if;
    -- Locking the project keeps two adds at once from taking the same place.
    select p.id into v_project_id from public.projects p
    where p.tenant_id = p_tenant_id and p.id = (p_milestone ->> 'project_id')::uuid
    for update;
    if not found then
      raise exception 'this project is not in this company.' using errcode = 'P0002';
    end if;
  end if;

  if exists (select 1 from public.project_milestones m
    where m.project_id = v_project_id and lower(m.name) = lower(v_name) and m.id is distinct from v_id) then
    raise exception 'this project already has "%".', v_name using errcode = '23514';
  end if;

  if v_id is null then
    insert into public.project_milestones (tenant_id, project_id, name, sort, status, start_date, end_date)
    values (p_tenant_id, v_project_id, v_name,
      coalesce((select max(m.sort) + 1 from public.project_milestones m where m.project_id = v_project_id), 1),
      v_status, v_start::date, v_end::date)
    returning id into v_id;
  else
    update public.project_milestones m
    set name = v_name, status = v_status, start_date = v_start::date, end_date = v_end::date
    where m.id = v_id;
  end if;
  return jsonb_build_object('id', v_id);
end
$$;

-- p_ids: every milestone of the project, each once, in the new order.
create function public.milestone_reorder(p_tenant_id uuid, p_project_id uuid, p_ids uuid[])
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_given integer;
begin
  perform app.require_milestone_manager(p_tenant_id);
  perform 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id for update;
  if not found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  select count(distinct i) into v_given from unnest(p_ids) i;
  if p_ids is null or v_given <> cardinality(p_ids) or array_position(p_ids, null) is not null
    or v_given <> (select count(*) from public.project_milestones m where m.project_id = p_project_id)
    or exists (select 1 from unnest(p_ids) i where not exists (select 1 from public.project_milestones m
      where m.project_id = p_project_id and m.tenant_id = p_tenant_id and m.id = i)) then
    raise exception 'the new order must name every milestone of this project once. Reload and try again.'
      using errcode = '22023';
  end if;
  update public.project_milestones m
  set sort = o.n
  from unnest(p_ids) with ordinality o (id, n)
  where m.id = o.id and m.sort is distinct from o.n::integer;
end
$$;

-- A milestone that hours lines or expenses (void ones too) still name stays:
-- their foreign keys refuse the delete (23503).
create function public.milestone_remove(p_tenant_id uuid, p_milestone_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  perform app.require_milestone_manager(p_tenant_id);
  delete from public.project_milestones m where m.tenant_id = p_tenant_id and m.id = p_milestone_id;
  if not found then
    raise exception 'this milestone is not in this company.' using errcode = 'P0002';
  end if;
end
$$;

-- The milestone new hours on the project go to; null for none.
create function public.milestone_set_current(p_tenant_id uuid, p_project_id uuid, p_milestone_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  perform app.require_milestone_manager(p_tenant_id);
  perform 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id for update;
  if not found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  if p_milestone_id is not null and not exists (select 1 from public.project_milestones m
    where m.tenant_id = p_tenant_id and m.project_id = p_project_id and m.id = p_milestone_id) then
    raise exception 'this milestone is not on this project.' using errcode = 'P0002';
  end if;
  update public.project_milestones m set is_current = false
  where m.project_id = p_project_id and m.is_current and m.id is distinct from p_milestone_id;
  update public.project_milestones m set is_current = true
  where m.id = p_milestone_id and not m.is_current;
end
$$;

-- The owner's budget of a milestone: hours in whole quarter hours up to
-- 100,000 and whole cents; null removes either.
create function public.milestone_budget_set(p_tenant_id uuid, p_milestone_id uuid, p_budget_hours numeric,
  p_budget_cents bigint)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'sign in first.' using errcode = '42501';
  end if;
  if app.member_role(p_tenant_id) < 4 then
    raise exception 'only the owner sets budgets.' using errcode = '42501';
  end if;
  if p_budget_hours is not null
    and (p_budget_hours < 0 or p_budget_hours > 100000 or not app.is_quarter_hours(p_budget_hours)) then
    raise exception 'budget hours are quarter hours from 0 to 100,000, e.g. 120 or 120.25.' using errcode = '22023';
  end if;
  if p_budget_cents is not null and (p_budget_cents < 0 or p_budget_cents > 100000000000) then
    raise exception 'the money budget is from $0 to $1,000,000,000.' using errcode = '22023';
  end if;
  update public.project_milestones m
  set budget_hours = p_budget_hours, budget_cents = p_budget_cents
  where m.tenant_id = p_tenant_id and m.id = p_milestone_id;
  if not found then
    raise exception 'this milestone is not in this company.' using errcode = 'P0002';
  end if;
end
$$;

-- Which milestone hours lines count for (null: none). Hours, approval and
-- exports stay as they are.
create function public.hours_set_milestone(p_tenant_id uuid, p_entry_ids uuid[], p_milestone_id uuid)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_project_id uuid;
  v_found integer;
  v_moved integer;
begin
  perform app.require_milestone_manager(p_tenant_id);
  if p_entry_ids is null or cardinality(p_entry_ids) = 0 then
    raise exception 'tick the hours lines to move.' using errcode = '22023';
  end if;
  if cardinality(p_entry_ids) > 5000 then
    raise exception 'a move holds at most 5000 hours lines.' using errcode = '54000';
  end if;
  if p_milestone_id is not null then
    select m.project_id into v_project_id from public.project_milestones m
    where m.tenant_id = p_tenant_id and m.id = p_milestone_id;
    if not found then
      raise exception 'this milestone is not in this company.' using errcode = 'P0002';
    end if;
  end if;

  select count(*) into v_found from public.time_entries e
  where e.tenant_id = p_tenant_id and e.id = any (p_entry_ids);
  if v_found <> (select count(distinct i) from unnest(p_entry_ids) i where i is not null) then
    raise exception 'some of these hours lines are not in this company.' using errcode = 'P0002';
  end if;
  if (select count(distinct e.project_id) from public.time_entries e
    where e.tenant_id = p_tenant_id and e.id = any (p_entry_ids)) > 1
    or (v_project_id is not null and exists (select 1 from public.time_entries e
      where e.tenant_id = p_tenant_id and e.id = any (p_entry_ids) and e.project_id <> v_project_id)) then
    raise exception 'hours lines move only between milestones of their own project.' using errcode = '22023';
  end if;

  update public.time_entries e set milestone_id = p_milestone_id
  where e.tenant_id = p_tenant_id and e.id = any (p_entry_ids) and e.milestone_id is distinct from p_milestone_id;
  get diagnostics v_moved = row_count;
  return jsonb_build_object('moved', v_moved);
end
$$;

revoke execute on function public.milestone_save(uuid, jsonb), public.milestone_reorder(uuid, uuid, uuid[]),
  public.milestone_remove(uuid, uuid), public.milestone_set_current(uuid, uuid, uuid),
  public.milestone_budget_set(uuid, uuid, numeric, bigint), public.hours_set_milestone(uuid, uuid[], uuid)
  from public, anon;
grant execute on function public.milestone_save(uuid, jsonb), public.milestone_reorder(uuid, uuid, uuid[]),
  public.milestone_remove(uuid, uuid), public.milestone_set_current(uuid, uuid, uuid),
  public.milestone_budget_set(uuid, uuid, numeric, bigint), public.hours_set_milestone(uuid, uuid[], uuid)
  to authenticated, service_role;
