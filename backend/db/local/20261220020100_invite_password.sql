-- Test builds sign in with a password only, but an invited address gets an
-- account without one (code sign-in needs none). On a development backend
-- the local server lets the holder of an open invite link give that account
-- its first password, so invitations can be tried end to end on the demo.
-- The server calls this only when it is a development backend.

-- Sets the first password of the account an open invite was made for.
-- The link token proves the invite (it reaches only the invited address);
-- an account that already has a password keeps it. Answers the e-mail.
create function app.invite_set_password(p_token text, p_email text, p_password text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_email text := lower(btrim(coalesce(p_email, '')));
  v_invite public.invites%rowtype;
  v_user auth.users%rowtype;
begin
  if p_token is null or p_token !~ '^[0-9a-f]{32}$' then
    raise exception 'This invite link is not valid. Ask for a new invite.' using errcode = 'P0002';
  end if;
  select i.* into v_invite from public.invites i where i.token_hash = app.invite_token_hash(p_token);
  if not found then
    raise exception 'This invite link is not valid. Ask for a new invite.' using errcode = 'P0002';
  end if;
  if v_invite.email <> v_email then
    raise exception 'This invite is for another email address. Type the email it was sent to.'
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
  -- bcrypt reads 72 bytes at most: a longer password would match its own start.
  if char_length(coalesce(p_password, '')) < 8 or octet_length(p_password) > 72 then
    raise exception 'Choose a password of 8 to 72 characters.' using errcode = '22023';
  end if;
  select u.* into v_user from auth.users u where u.email = v_email for update;
  if not found then
    raise exception 'This invite link is not valid. Ask for a new invite.' using errcode = 'P0002';
  end if;
  if v_user.encrypted_password is not null then
    raise exception 'This account already has a password: sign in with it, then press Join.'
      using errcode = '22023';
  end if;
  update auth.users
  set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', auth.gx_password_cost())),
      email_confirmed_at = coalesce(email_confirmed_at, now()),
      updated_at = now()
  where id = v_user.id;
  return jsonb_build_object('email', v_email);
end
$$;

revoke execute on function app.invite_set_password(text, text, text) from public;
grant execute on function app.invite_set_password(text, text, text) to service_role;
