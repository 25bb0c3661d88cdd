-- Inviting people: making an invite (with its link token, of which only the
-- hash is kept) and cancelling one.

-- How many invites a company may hold open at once, and make in a day. They
-- keep a mistaken loop or a misused account from mailing the world.
create function app.invite_limits() returns table (open_invites integer, invites_per_day integer)
language sql immutable parallel safe
set search_path = ''
as $$
  select 50, 100
$$;

revoke execute on function app.invite_limits() from public;

-- Invites a person by e-mail with a role and projects. The owner invites
-- every role, the office only foremen and crew. Answers the invite's id and
-- its link token: the token is shown this once and kept only as its hash.
-- A first-time address gets a sign-in account with no password, so that the
-- person can ask for a sign-in code.
create function public.create_invite(p_tenant_id uuid, p_email text, p_display_name text, p_role text,
  p_project_ids uuid[])
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_my_rank integer := app.member_role(p_tenant_id);
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_name text := btrim(coalesce(p_display_name, ''));
  v_projects uuid[] := coalesce(array(select distinct x from unnest(p_project_ids) x where x is not null), '{}');
  v_limits record;
  v_token text;
  v_invite_id uuid;
begin
  if v_my_rank < 3 then
    raise exception 'only owners and office staff invite people.' using errcode = '42501';
  end if;
  if p_role is null or p_role not in ('owner', 'office', 'foreman', 'worker') then
    raise exception 'choose a role: owner, office, foreman or worker.' using errcode = '22023';
  end if;
  if app.role_rank(p_role) >= v_my_rank and v_my_rank < 4 then
    raise exception 'the office can invite only foremen and crew.' using errcode = '42501';
  end if;
  if not app.is_email(v_email) or v_email !~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' then
    raise exception 'type one email address, such as office@example.test.' using errcode = '22023';
  end if;
  if char_length(v_name) not between 1 and 120 then
    raise exception 'type the person''s name (120 characters at most).' using errcode = '22023';
  end if;
  if exists (select 1 from unnest(v_projects) x
             where not exists (select 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = x)) then
    raise exception 'a chosen project is not in this company.' using errcode = 'P0002';
  end if;
  if exists (select 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = any (v_projects)
             and p.status <> 'active') then
    raise exception 'a chosen project is closed, so nobody new can be put on it.' using errcode = '22023';
  end if;
  if exists (select 1 from public.memberships m join auth.users u on u.id = m.user_id
             where m.tenant_id = p_tenant_id and u.email = v_email and m.status = 'active') then
    raise exception '% is already a member of this company.', v_email using errcode = '22023';
  end if;

  -- Counted under a lock on the company, so two invites made at the same
  -- moment cannot both slip under the limit.
  perform 1 from public.tenants t where t.id = p_tenant_id for update;
  select * into v_limits from app.invite_limits();
  if (select count(*) from public.invites i
      where i.tenant_id = p_tenant_id and i.redeemed_at is null and i.revoked_at is null and i.expires_at > now())
     >= v_limits.open_invites then
    raise exception 'invite_limit: this company already has % open invites. Cancel the ones nobody will use first.',
      v_limits.open_invites using errcode = '54000';
  end if;
  if (select count(*) from public.invites i
      where i.tenant_id = p_tenant_id and i.created_at > now() - interval '1 day') >= v_limits.invites_per_day then
    raise exception 'invite_limit: this company made % invites in the last day. Try again tomorrow.',
      v_limits.invites_per_day using errcode = '54000';
  end if;

  insert into auth.users (email, email_confirmed_at) values (v_email, null)
  on conflict (email) do nothing;

  v_token := encode(extensions.gen_random_bytes(16), 'hex');
  insert into public.invites (tenant_id, email, display_name, role, token_hash, invited_by)
  values (p_tenant_id, v_email, v_name, p_role, app.invite_token_hash(v_token), auth.uid())
  returning id into v_invite_id;

  insert into public.invite_projects (tenant_id, invite_id, project_id)
  select p_tenant_id, v_invite_id, x from unnest(v_projects) x;

  return jsonb_build_object('invite_id', v_invite_id, 'token', v_token);
end
$$;

-- Cancels an open invite. The office cancels only the invites it could have
-- made (foremen and crew). Cancelling a cancelled invite changes nothing.
create function public.revoke_invite(p_tenant_id uuid, p_invite_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_my_rank integer := app.member_role(p_tenant_id);
  v_invite public.invites%rowtype;
begin
  if v_my_rank < 3 then
    raise exception 'only owners and office staff cancel invites.' using errcode = '42501';
  end if;
  select i.* into v_invite from public.invites i where i.tenant_id = p_tenant_id and i.id = p_invite_id for update;
  if not found then
    raise exception 'this invite is not in this company.' using errcode = 'P0002';
  end if;
  if v_my_rank < 4 and app.role_rank(v_invite.role) >= v_my_rank then
    raise exception 'the office can cancel only invites for foremen and crew.' using errcode = '42501';
  end if;
  if v_invite.redeemed_at is not null then
    raise exception 'this invite was already used; the person is on the crew page.' using errcode = '22023';
  end if;
  if v_invite.revoked_at is not null then
    return;
  end if;
  update public.invites set revoked_at = now() where id = p_invite_id;
end
$$;

revoke execute on function public.create_invite(uuid, text, text, text, uuid[]),
  public.revoke_invite(uuid, uuid) from public, anon;
grant execute on function public.create_invite(uuid, text, text, text, uuid[]),
  public.revoke_invite(uuid, uuid) to authenticated, service_role;
