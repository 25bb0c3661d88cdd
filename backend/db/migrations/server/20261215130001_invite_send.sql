-- Sending an invite by e-mail: the backend server's `send-invite` checks the
-- caller and the link here and records the sending in the same transaction,
-- so an invite is marked sent only when its e-mail went out.

-- Checks that p_user_id may send the invite p_invite_id of p_tenant_id with
-- the link token p_token, counts the sending and answers what the e-mail
-- needs. An owner may send every invite of the company, an office person
-- those for the roles below office (the roles each may invite); the token
-- must be the invite's own (its hash as redeem_invite checks it); a used,
-- cancelled or expired invite is not sent again.
create function app.invite_send(p_user_id uuid, p_tenant_id uuid, p_invite_id uuid, p_token text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_rank integer;
  v_invite public.invites%rowtype;
  v_company text;
  v_expires_on text;
begin
  select coalesce(max(app.role_rank(m.role)), 0) into v_rank
  from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = p_user_id and m.status = 'active';
  if p_user_id is null or v_rank < 3 then
    raise exception 'Only an owner or office person of the company can send its invites.'
      using errcode = '42501';
  end if;

  -- The lock keeps two sendings of one invite from counting as one.
  select i.* into v_invite
  from public.invites i
  where i.id = p_invite_id and i.tenant_id = p_tenant_id
  for update;
  if not found then
    raise exception 'This invite does not exist in the company.' using errcode = 'P0002';
  end if;

  if v_rank < 4 and app.role_rank(v_invite.role) >= 3 then
    raise exception 'You cannot send an invite for that role.' using errcode = '42501';
  end if;
  if p_token is null or p_token !~ '^[0-9a-f]{32}$'
      or app.invite_token_hash(p_token) <> v_invite.token_hash then
    raise exception 'The link does not belong to this invite.' using errcode = '42501';
  end if;
  if v_invite.redeemed_at is not null then
    raise exception 'This invite was already used.' using errcode = '22023';
  end if;
  if v_invite.revoked_at is not null then
    raise exception 'This invite was cancelled.' using errcode = '22023';
  end if;
  if v_invite.expires_at <= now() then
    raise exception 'This invite has expired.' using errcode = '22023';
  end if;

  -- The last day of the link, on the company's calendar.
  select t.name, to_char(v_invite.expires_at at time zone t.time_zone, 'FMMonth FMDD, YYYY')
  into v_company, v_expires_on
  from public.tenants t where t.id = p_tenant_id;

  update public.invites
  set sent_at = now(), send_count = send_count + 1
  where id = v_invite.id;

  return jsonb_build_object(
    'email', v_invite.email,
    'display_name', btrim(v_invite.display_name),
    'role', v_invite.role,
    'company', v_company,
    'expires_on', v_expires_on);
end
$$;

revoke execute on function app.invite_send(uuid, uuid, uuid, text) from public, anon, authenticated;
grant execute on function app.invite_send(uuid, uuid, uuid, text) to service_role;
