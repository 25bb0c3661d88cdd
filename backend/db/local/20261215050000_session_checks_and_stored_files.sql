-- The checks that tie access tokens to their sessions, refresh-token reuse
-- that ends its session for good, and stored files found by id.

-- Every request with a session's access token runs this first, in the same
-- round trip: a token of a session that has ended (signed out, or ended on
-- refresh-token reuse) is refused at once, not when it expires.
create or replace function auth.gx_check_session(p_session_id uuid) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
begin
  if p_session_id is not null and not exists (select 1 from auth.sessions where id = p_session_id) then
    raise exception 'JWT session has ended' using errcode = 'PT401', hint = 'Sign in again.';
  end if;
  return true;
end
$$;

-- The user of a live session, or null.
create or replace function auth.gx_session_user(p_user_id uuid, p_session_id uuid) returns jsonb
language sql stable
security definer
set search_path = ''
as $$
  select auth.gx_user_json(u) from auth.users u
  where u.id = p_user_id and exists (select 1 from auth.sessions s where s.id = p_session_id and s.user_id = u.id)
$$;

-- Rotation: a used token is revoked and a child issued. A rotated token
-- presented again within the reuse interval (a client that raced its own
-- renewal) gets a fresh token of the same session. Any other reuse ends the
-- whole session: its refresh tokens are gone, so no token of the family can
-- be renewed again, not even inside the interval, and its access tokens stop
-- working at their next request.
create or replace function auth.gx_refresh(p_token_hash text, p_new_hash text, p_reuse_seconds integer) returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_token auth.refresh_tokens;
  v_user auth.users;
begin
  select * into v_token from auth.refresh_tokens where token_hash = p_token_hash for update;
  if not found then
    return jsonb_build_object('error', 'refresh_token_not_found');
  end if;
  if v_token.revoked and (now() > v_token.updated_at + make_interval(secs => p_reuse_seconds)
      or not exists (select 1 from auth.refresh_tokens c where c.parent_hash = v_token.token_hash)) then
    delete from auth.sessions where id = v_token.session_id;
    return jsonb_build_object('error', 'refresh_token_already_used');
  end if;
  select u.* into v_user from auth.users u join auth.sessions s on s.user_id = u.id where s.id = v_token.session_id;
  if not found then
    return jsonb_build_object('error', 'session_not_found');
  end if;
  if v_user.banned_until is not null and v_user.banned_until > now() then
    return jsonb_build_object('error', 'user_banned');
  end if;
  if not v_token.revoked then
    update auth.refresh_tokens set revoked = true, updated_at = now() where id = v_token.id;
  end if;
  insert into auth.refresh_tokens (token_hash, session_id, parent_hash)
    values (p_new_hash, v_token.session_id, v_token.token_hash);
  update auth.sessions set updated_at = now() where id = v_token.session_id;
  return jsonb_build_object('user', auth.gx_user_json(v_user), 'session_id', v_token.session_id);
end
$$;

revoke execute on function auth.gx_check_session(uuid), auth.gx_session_user(uuid, uuid) from public;
grant execute on function auth.gx_session_user(uuid, uuid) to authenticator;
-- The check runs while the request's role is being set, so each role may call it.
grant execute on function auth.gx_check_session(uuid) to authenticator, anon, authenticated, service_role;

-- Stored files live on disk under their object's id, not its name: names
-- are the users' own, and a name that is also the folder of another would
-- not fit a file system. A signed link names the object; this finds the
-- file for it.
create or replace function storage.gx_signed_object_file(p_bucket text, p_name text)
returns table (id uuid, content_type text)
language sql stable
security definer
set search_path = ''
as $$
  select o.id, o.content_type from storage.objects o where o.bucket_id = p_bucket and o.name = p_name
$$;
revoke execute on function storage.gx_signed_object_file(text, text) from public;
grant execute on function storage.gx_signed_object_file(text, text) to authenticator;
