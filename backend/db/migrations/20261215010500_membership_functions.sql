-- Who is on which project, and who has which role and access: the two crew
-- controls that the project page, the crew page and the team review share.
--
-- Both are "set" operations: calling one again with the same values changes
-- nothing, and Undo calls it with the previous values.

-- Puts a person on a project (p_assigned true) or takes them off (false).
create function public.admin_assign(p_tenant_id uuid, p_member_id uuid, p_project_id uuid, p_assigned boolean)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_member public.memberships%rowtype;
  v_project public.projects%rowtype;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff put people on projects.' using errcode = '42501';
  end if;
  if p_assigned is null then
    raise exception 'say whether the person goes on the project or comes off it.' using errcode = '22023';
  end if;

  -- Shared locks: a removal or a closing at the same moment waits for this
  -- call, or this call sees its result.
  select m.* into v_member from public.memberships m where m.tenant_id = p_tenant_id and m.id = p_member_id
  for share;
  if not found then
    raise exception 'this person is not in this company.' using errcode = 'P0002';
  end if;
  select p.* into v_project from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id
  for share;
  if not found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;

  if not p_assigned then
    delete from public.project_assignments a where a.member_id = p_member_id and a.project_id = p_project_id;
    return;
  end if;

  if exists (select 1 from public.project_assignments a where a.member_id = p_member_id and a.project_id = p_project_id)
  then
    return;
  end if;
  if v_project.status <> 'active' then
    raise exception 'this project is closed, so nobody new can be put on it.' using errcode = '22023';
  end if;
  if v_member.status <> 'active' then
    raise exception 'this person has no access to the company; give access back first.' using errcode = '22023';
  end if;
  insert into public.project_assignments (tenant_id, member_id, project_id)
  values (p_tenant_id, p_member_id, p_project_id)
  on conflict do nothing;
end
$$;

-- Changes a person's role (p_role, null for no change) and access (p_status
-- 'removed' or 'active', null for no change). Nobody changes their own
-- membership; the office works only on foremen, workers and other office
-- staff, and gives only the foreman and worker roles; the company always
-- keeps an active owner. Removing someone takes them off their projects.
create function public.admin_set_membership(p_tenant_id uuid, p_member_id uuid, p_role text, p_status text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_my_rank integer := app.member_role(p_tenant_id);
  v_member public.memberships%rowtype;
  v_role text;
  v_status text;
begin
  if v_my_rank < 3 then
    raise exception 'only owners and office staff change people''s roles and access.' using errcode = '42501';
  end if;
  if p_role is not null and p_role not in ('owner', 'office', 'foreman', 'worker') then
    raise exception 'choose a role: owner, office, foreman or worker.' using errcode = '22023';
  end if;
  if p_status is not null and p_status not in ('removed', 'active') then
    raise exception 'access can only be removed or given back.' using errcode = '22023';
  end if;

  -- Owners are locked too, so that two owners removing each other at the
  -- same moment cannot leave the company without one.
  perform 1 from public.memberships m
  where m.tenant_id = p_tenant_id and m.role = 'owner' and m.status = 'active'
  order by m.id
  for update;
  select m.* into v_member
  from public.memberships m
  where m.tenant_id = p_tenant_id and m.id = p_member_id
  for update;
  if not found then
    raise exception 'this person is not in this company.' using errcode = 'P0002';
  end if;
  -- The caller's own rank again, now that the locks are held: another owner
  -- may have just removed them.
  v_my_rank := app.member_role(p_tenant_id);
  if v_my_rank < 3 then
    raise exception 'only owners and office staff change people''s roles and access.' using errcode = '42501';
  end if;

  if v_member.user_id = auth.uid() then
    raise exception 'nobody can change their own role or access.' using errcode = '42501';
  end if;
  if v_my_rank < 4 and v_member.role = 'owner' then
    raise exception 'only an owner can change an owner''s role or access.' using errcode = '42501';
  end if;
  if v_my_rank < 4 and p_role is not null and p_role <> v_member.role and p_role not in ('foreman', 'worker') then
    raise exception 'the office can give only the Foreman and Crew (worker) roles.' using errcode = '42501';
  end if;

  v_role := coalesce(p_role, v_member.role);
  v_status := coalesce(p_status, v_member.status);
  if v_role = v_member.role and v_status = v_member.status then
    return;
  end if;

  if v_member.role = 'owner' and v_member.status = 'active' and (v_role <> 'owner' or v_status <> 'active')
    and not exists (
      select 1 from public.memberships m
      where m.tenant_id = p_tenant_id and m.role = 'owner' and m.status = 'active' and m.id <> p_member_id
    ) then
    raise exception 'the company needs an owner: make someone else owner first.' using errcode = '23514';
  end if;

  update public.memberships
  set role = v_role,
      status = v_status,
      inactive_since = case
        when v_status = 'active' then null
        when v_member.status = 'active' then now()
        else v_member.inactive_since
      end
  where id = p_member_id;

  if v_status <> 'active' then
    delete from public.project_assignments a where a.member_id = p_member_id;
  end if;
end
$$;

revoke execute on function public.admin_assign(uuid, uuid, uuid, boolean),
  public.admin_set_membership(uuid, uuid, text, text) from public, anon;
grant execute on function public.admin_assign(uuid, uuid, uuid, boolean),
  public.admin_set_membership(uuid, uuid, text, text) to authenticated, service_role;
