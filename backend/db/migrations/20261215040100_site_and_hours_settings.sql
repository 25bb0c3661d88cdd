-- The office's settings of the hours area: the jobsite check, the names and
-- retirement of site tags, the pay period and overtime rule, and payroll ids.
-- Each is a "set": the same call again changes nothing, and Undo calls it with
-- the previous values.

create function public.site_check_settings_save(p_tenant_id uuid, p_mode text, p_enforcement text,
  p_default_radius_m integer)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff change the jobsite check.' using errcode = '42501';
  end if;
  if p_mode is null or p_mode not in ('off', 'gps', 'tag', 'gps_or_tag') then
    raise exception 'choose a method.' using errcode = '22023';
  end if;
  if p_enforcement is null or p_enforcement not in ('flag', 'block') then
    raise exception 'choose what happens when the check fails.' using errcode = '22023';
  end if;
  if p_default_radius_m is null or p_default_radius_m not between 50 and 1000 then
    raise exception 'radius: a whole number from 50 to 1000 metres.' using errcode = '22023';
  end if;

  insert into public.site_check_settings (tenant_id, mode, enforcement, default_radius_m)
  values (p_tenant_id, p_mode, p_enforcement, p_default_radius_m)
  on conflict (tenant_id) do update
    set mode = excluded.mode, enforcement = excluded.enforcement, default_radius_m = excluded.default_radius_m;
end
$$;

-- The tag's name as the page trims it; a retired tag keeps the name it had.
create function public.site_tag_rename(p_tenant_id uuid, p_tag_id uuid, p_label text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_label text := btrim(coalesce(p_label, ''), E' \t\r\n');
  v_status text;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff rename site tags.' using errcode = '42501';
  end if;
  if v_label = '' then
    raise exception 'give the tag a name, e.g. "Gate" or "Site trailer".' using errcode = '22023';
  end if;
  if char_length(v_label) > 60 then
    raise exception 'tag name: 60 characters at most.' using errcode = '22023';
  end if;
  select t.status into v_status from public.site_tags t where t.tenant_id = p_tenant_id and t.id = p_tag_id
  for update;
  if not found then
    raise exception 'this tag is not in this company.' using errcode = 'P0002';
  end if;
  if v_status = 'retired' then
    raise exception 'this tag is retired; it keeps the name it had.' using errcode = '22023';
  end if;
  update public.site_tags set label = v_label where id = p_tag_id and label is distinct from v_label;
end
$$;

-- A retired tag stops working at once and its key is deleted for good.
create function public.site_tag_retire(p_tenant_id uuid, p_tag_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff retire site tags.' using errcode = '42501';
  end if;
  perform 1 from public.site_tags t where t.tenant_id = p_tenant_id and t.id = p_tag_id for update;
  if not found then
    raise exception 'this tag is not in this company.' using errcode = 'P0002';
  end if;
  update public.site_tags
  set status = 'retired', retired_at = now(), key_material = null
  where id = p_tag_id and status <> 'retired';
end
$$;

-- p_settings: {period_type, anchor_date (YYYY-MM-DD), overtime_rule}.
create function public.hours_save_settings(p_tenant_id uuid, p_settings jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_type text := p_settings ->> 'period_type';
  v_anchor text := p_settings ->> 'anchor_date';
  v_rule text := p_settings ->> 'overtime_rule';
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff change the hours settings.' using errcode = '42501';
  end if;
  if jsonb_typeof(p_settings) is distinct from 'object' then
    raise exception 'the settings are missing.' using errcode = '22023';
  end if;
  if v_type is null or v_type not in ('weekly', 'biweekly', 'semimonthly', 'monthly') then
    raise exception 'choose a pay period: weekly, bi-weekly, semi-monthly or monthly.' using errcode = '22023';
  end if;
  if not app.is_real_date_text(v_anchor) then
    raise exception 'choose the first day of a pay period.' using errcode = '22023';
  end if;
  if v_rule is null or v_rule not in ('bc', 'none') then
    raise exception 'choose an overtime rule.' using errcode = '22023';
  end if;

  insert into public.hours_settings (tenant_id, period_type, anchor_date, overtime_rule)
  values (p_tenant_id, v_type, v_anchor::date, v_rule)
  on conflict (tenant_id) do update
    set period_type = excluded.period_type, anchor_date = excluded.anchor_date, overtime_rule = excluded.overtime_rule;
end
$$;

-- An empty code clears the person's payroll id.
create function public.hours_set_employee_code(p_tenant_id uuid, p_member_id uuid, p_code text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_code text := btrim(coalesce(p_code, ''), E' \t\r\n');
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff change employee IDs.' using errcode = '42501';
  end if;
  if v_code <> '' and v_code !~ '^[A-Za-z0-9._/-]{1,30}$' then
    raise exception 'employee ID: up to 30 letters, digits or . _ / -' using errcode = '22023';
  end if;
  perform 1 from public.memberships m where m.tenant_id = p_tenant_id and m.id = p_member_id;
  if not found then
    raise exception 'this person is not in this company.' using errcode = 'P0002';
  end if;

  if v_code = '' then
    delete from public.hours_people h where h.tenant_id = p_tenant_id and h.member_id = p_member_id;
  else
    insert into public.hours_people (tenant_id, member_id, employee_code)
    values (p_tenant_id, p_member_id, v_code)
    on conflict (tenant_id, member_id) do update set employee_code = excluded.employee_code
    where public.hours_people.employee_code <> excluded.employee_code;
  end if;
end
$$;

revoke execute on function public.site_check_settings_save(uuid, text, text, integer),
  public.site_tag_rename(uuid, uuid, text), public.site_tag_retire(uuid, uuid),
  public.hours_save_settings(uuid, jsonb), public.hours_set_employee_code(uuid, uuid, text) from public, anon;
grant execute on function public.site_check_settings_save(uuid, text, text, integer),
  public.site_tag_rename(uuid, uuid, text), public.site_tag_retire(uuid, uuid),
  public.hours_save_settings(uuid, jsonb), public.hours_set_employee_code(uuid, uuid, text)
  to authenticated, service_role;
