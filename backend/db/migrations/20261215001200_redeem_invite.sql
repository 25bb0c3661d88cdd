-- Joining a company with an invite link.

-- The hash under which an invite token is kept; the token itself is never
-- stored.
create function app.invite_token_hash(p_token text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select encode(extensions.digest(p_token, 'sha256'), 'hex')
$$;

revoke execute on function app.invite_token_hash(text) from public;
grant execute on function app.invite_token_hash(text) to service_role;

-- Makes the signed-in person a member of the invite's company with the
-- invite's role, gives them a profile under the invited name, puts them on
-- the invite's open projects and marks the invite used. Answers the company's
-- name and the role.
create function public.redeem_invite(p_token text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_user_id uuid := auth.uid();
  v_email text;
  v_invite public.invites%rowtype;
  v_company text;
  v_member public.memberships%rowtype;
begin
  if v_user_id is null then
    raise exception 'Sign in first, then open the invite link again.' using errcode = '42501';
  end if;
  select u.email into v_email from auth.users u where u.id = v_user_id;
  if v_email is null then
    raise exception 'Sign in first, then open the invite link again.' using errcode = '42501';
  end if;

  if p_token is null or p_token !~ '^[0-9a-f]{32}$' then
    raise exception 'This invite link is not valid. Ask for a new invite.' using errcode = 'P0002';
  end if;

  -- The row lock makes two redemptions of one link wait for each other; the
  -- second then finds it used.
  select i.* into v_invite
  from public.invites i
  where i.token_hash = app.invite_token_hash(p_token)
  for update;
  if not found then
    raise exception 'This invite link is not valid. Ask for a new invite.' using errcode = 'P0002';
  end if;

  if v_invite.email <> lower(v_email) then
    raise exception 'This invite is for another email address. Sign in with the email it was sent to.'
      using errcode = '42501';
  end if;
  if v_invite.redeemed_at is not null then
    raise exception 'This invite was already used.' using errcode = '22023';
  end if;
  if v_invite.revoked_at is not null then
    raise exception 'This invite was cancelled. Ask for a new invite.' using errcode = '22023';
  end if;
  if v_invite.expires_at <= now() then
    raise exception 'This invite has expired. Ask for a new invite.' using errcode = '22023';
  end if;

  select t.name into v_company from public.tenants t where t.id = v_invite.tenant_id;

  select m.* into v_member
  from public.memberships m
  where m.tenant_id = v_invite.tenant_id and m.user_id = v_user_id
  for update;
  if found and v_member.status = 'active' then
    raise exception 'You are already a member of %.', v_company using errcode = '22023';
  elsif found and v_member.status <> 'removed' then
    raise exception 'Your access to % is %; ask the owner to give it back.', v_company, v_member.status
      using errcode = '22023';
  elsif found then
    -- Someone who was removed comes back with the role of the new invite.
    update public.memberships
    set role = v_invite.role, status = 'active', inactive_since = null
    where id = v_member.id
    returning * into v_member;
  else
    insert into public.memberships (tenant_id, user_id, role)
    values (v_invite.tenant_id, v_user_id, v_invite.role)
    returning * into v_member;
  end if;

  insert into public.profiles (tenant_id, member_id, user_id, display_name)
  values (v_invite.tenant_id, v_member.id, v_user_id, btrim(v_invite.display_name))
  on conflict (member_id) do nothing;

  -- Nobody new is put on a closed project.
  insert into public.project_assignments (tenant_id, member_id, project_id)
  select v_invite.tenant_id, v_member.id, ip.project_id
  from public.invite_projects ip
  join public.projects p on p.id = ip.project_id and p.tenant_id = ip.tenant_id
  where ip.invite_id = v_invite.id and p.status = 'active'
  on conflict do nothing;

  update public.invites
  set redeemed_at = now(), redeemed_by = v_user_id
  where id = v_invite.id;

  return jsonb_build_object('company', v_company, 'role', v_invite.role);
end
$$;

revoke execute on function public.redeem_invite(text) from public, anon;
grant execute on function public.redeem_invite(text) to authenticated, service_role;
