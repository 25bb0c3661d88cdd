-- A project's name kept its trailing "v": the characters trimmed from a new
-- name were written E'...\v', which PostgreSQL reads as a plain "v", so
-- "Tel Aviv" was stored as "Tel Avi". The vertical tab is \x0b.
create or replace function public.project_create(p_tenant_id uuid, p_project_id uuid, p_site_id uuid, p_name text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_name text := btrim(coalesce(p_name, ''), E' \t\n\r\f\x0b');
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
