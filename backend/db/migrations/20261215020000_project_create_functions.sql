-- Creating a project with its site, and saving the project form's two parts,
-- each as one call: a failure leaves nothing half-written, and a call sent
-- again with the same ids (a Create pressed twice, an answer lost on the way)
-- finds its own work done instead of making a second project.

-- The caller may change the company's projects: an active owner or office
-- member. Refusals name the rule; they come before anything is read.
create function app.require_project_writer(p_tenant_id uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'Sign in first.' using errcode = '42501';
  end if;
  if p_tenant_id is null or app.member_role(p_tenant_id) < 3 then
    raise exception 'Only the owner and office of the company can change its projects.'
      using errcode = '42501';
  end if;
end
$$;

revoke execute on function app.require_project_writer(uuid) from public;
grant execute on function app.require_project_writer(uuid) to authenticated, service_role;

-- Makes the project and its one site, both named p_name (trimmed), with the
-- ids the page made. Answers the project's id and name and whether this call
-- made it (false when an earlier call with the same ids already had).
create function public.project_create(p_tenant_id uuid, p_project_id uuid, p_site_id uuid, p_name text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_name text := btrim(coalesce(p_name, ''), E' \t\n\r\f\v');
  v_existing public.projects%rowtype;
begin
  perform app.require_project_writer(p_tenant_id);
  if p_project_id is null or p_site_id is null then
    raise exception 'A new project needs its own ids.' using errcode = '22023';
  end if;
  if v_name = '' then
    raise exception 'Type a project name.' using errcode = '22023';
  end if;
  if char_length(v_name) > 200 then
    raise exception 'The name is too long (200 characters at most).' using errcode = '22023';
  end if;

  insert into public.projects (id, tenant_id, name)
  values (p_project_id, p_tenant_id, v_name)
  on conflict (id) do nothing;

  if not found then
    -- The id is taken. The same project sent again is done already; anything
    -- else (another name, another company's row) is refused without saying
    -- what holds the id.
    select p.* into v_existing from public.projects p where p.id = p_project_id;
    if v_existing.tenant_id is distinct from p_tenant_id or v_existing.name <> v_name then
      raise exception 'This project id is already in use. Press Create again.' using errcode = '22023';
    end if;
    insert into public.project_sites (id, tenant_id, project_id, name, known_hazards)
    values (p_site_id, p_tenant_id, p_project_id, v_name, '{}')
    on conflict do nothing;
    return jsonb_build_object('id', p_project_id, 'name', v_name, 'created', false);
  end if;

  insert into public.project_sites (id, tenant_id, project_id, name, known_hazards)
  values (p_site_id, p_tenant_id, p_project_id, v_name, '{}');
  return jsonb_build_object('id', p_project_id, 'name', v_name, 'created', true);
end
$$;

revoke execute on function public.project_create(uuid, uuid, uuid, text) from public, anon;
grant execute on function public.project_create(uuid, uuid, uuid, text) to authenticated, service_role;

-- Saves what the "Edit project" form changed: the project's fields
-- (p_project) and its site's (p_site), either of them null when that part is
-- unchanged. A project without a site row gets one with p_site_id; sent again,
-- the same call finds that row and writes the same values. Each part must
-- carry every field of its form, so a missing key can never blank a column.
-- Answers whether each part was written.
create function public.project_save(
  p_tenant_id uuid,
  p_project_id uuid,
  p_project jsonb,
  p_site_id uuid,
  p_site jsonb
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_project public.projects%rowtype;
  v_site public.project_sites%rowtype;
begin
  perform app.require_project_writer(p_tenant_id);
  if p_project_id is null then
    raise exception 'Choose a project to save.' using errcode = '22023';
  end if;
  if p_project is not null and (jsonb_typeof(p_project) <> 'object' or not p_project ?& array[
      'name', 'customer_id', 'start_date', 'end_date', 'on_hold', 'color', 'permit_number', 'notes']) then
    raise exception 'The project''s fields are incomplete.' using errcode = '22023';
  end if;
  if p_site is not null and (jsonb_typeof(p_site) <> 'object' or not p_site ?& array[
      'name', 'address_parts', 'site_address', 'contact_name', 'contact_phone', 'site_contact',
      'known_hazards']) then
    raise exception 'The site''s fields are incomplete.' using errcode = '22023';
  end if;

  -- The row lock keeps two saves of one project from interleaving their parts.
  perform 1 from public.projects p
  where p.id = p_project_id and p.tenant_id = p_tenant_id
  for update;
  if not found then
    raise exception 'This project no longer exists.' using errcode = 'P0002';
  end if;

  if p_project is not null then
    v_project := jsonb_populate_record(null::public.projects, p_project);
    update public.projects p
    set name = v_project.name,
        customer_id = v_project.customer_id,
        start_date = v_project.start_date,
        end_date = v_project.end_date,
        on_hold = coalesce(v_project.on_hold, false),
        color = v_project.color,
        permit_number = v_project.permit_number,
        notes = v_project.notes
    where p.id = p_project_id and p.tenant_id = p_tenant_id;
  end if;

  if p_site is not null then
    v_site := jsonb_populate_record(null::public.project_sites, p_site);
    update public.project_sites s
    set name = v_site.name,
        address_parts = v_site.address_parts,
        site_address = v_site.site_address,
        contact_name = v_site.contact_name,
        contact_phone = v_site.contact_phone,
        site_contact = v_site.site_contact,
        known_hazards = coalesce(v_site.known_hazards, '{}')
    where s.project_id = p_project_id and s.tenant_id = p_tenant_id;
    if not found then
      if p_site_id is null then
        raise exception 'A new site needs its own id.' using errcode = '22023';
      end if;
      insert into public.project_sites (id, tenant_id, project_id, name, address_parts, site_address,
        contact_name, contact_phone, site_contact, known_hazards)
      values (p_site_id, p_tenant_id, p_project_id, v_site.name, v_site.address_parts,
        v_site.site_address, v_site.contact_name, v_site.contact_phone, v_site.site_contact,
        coalesce(v_site.known_hazards, '{}'));
    end if;
  end if;

  return jsonb_build_object('project', p_project is not null, 'site', p_site is not null);
end
$$;

revoke execute on function public.project_save(uuid, uuid, jsonb, uuid, jsonb) from public, anon;
grant execute on function public.project_save(uuid, uuid, jsonb, uuid, jsonb) to authenticated, service_role;
