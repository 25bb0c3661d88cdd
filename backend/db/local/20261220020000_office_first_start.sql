-- A company's own backend on its office PC: the database starts empty, and
-- its first start makes the company and its first owner. Only the local
-- backend server calls these (as service_role); the hosted service makes its
-- companies another way.

-- True while the database holds no company: the office backend's page then
-- offers its first-start screen instead of the sign-in.
create function app.office_needs_first_start() returns boolean
language sql stable security definer
set search_path = ''
as $$
  select not exists (select 1 from public.tenants)
$$;

-- Makes the company (every module on), its owner's sign-in account (no
-- password: the owner signs in by e-mail code), the owner's membership and
-- profile. Refused once any company exists, so a second first start, a
-- second window sending the form again or a stray call can never add a
-- company or an owner. Answers the company's id and name and the owner's
-- e-mail as stored.
create function app.office_first_start(p_company_name text, p_owner_name text, p_owner_email text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_company text := btrim(coalesce(p_company_name, ''));
  v_name text := btrim(coalesce(p_owner_name, ''));
  v_email text := lower(btrim(coalesce(p_owner_email, '')));
  v_tenant_id uuid;
  v_user_id uuid;
  v_member_id uuid;
begin
  if char_length(v_company) not between 1 and 120 then
    raise exception 'type the company''s name (120 characters at most).' using errcode = '22023';
  end if;
  if char_length(v_name) not between 1 and 120 then
    raise exception 'type the owner''s name (120 characters at most).' using errcode = '22023';
  end if;
  if not app.is_email(v_email) or v_email !~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' then
    raise exception 'type the owner''s email address, such as owner@yourcompany.ca.' using errcode = '22023';
  end if;
  -- Two first starts at the same moment: the second waits here, then finds
  -- the first one's company.
  lock table public.tenants in share row exclusive mode;
  if exists (select 1 from public.tenants) then
    raise exception 'this office already has its company; its owner signs in and invites everyone else.'
      using errcode = '22023';
  end if;

  insert into public.tenants (name) values (v_company) returning id into v_tenant_id;
  insert into public.tenant_modules (tenant_id, module, enabled)
  select v_tenant_id, m, true from unnest(array['time_hours', 'crm', 'billing', 'field_safety']) m;

  insert into auth.users (email) values (v_email)
  on conflict (email) do update set email = excluded.email
  returning id into v_user_id;
  insert into public.memberships (tenant_id, user_id, role)
  values (v_tenant_id, v_user_id, 'owner')
  returning id into v_member_id;
  insert into public.profiles (tenant_id, member_id, user_id, display_name)
  values (v_tenant_id, v_member_id, v_user_id, v_name);

  return jsonb_build_object('tenant_id', v_tenant_id, 'company', v_company, 'email', v_email);
end
$$;

revoke execute on function app.office_needs_first_start(), app.office_first_start(text, text, text) from public;
grant execute on function app.office_needs_first_start(), app.office_first_start(text, text, text) to service_role;
