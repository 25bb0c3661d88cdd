-- Sessions, refresh tokens and one-time sign-in codes of the local backend
-- server. Tokens and codes are stored only as hashes. The server logs in as
-- `authenticator` and calls the functions below; no request role can reach
-- these tables.

create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index idx_sessions_user_id on auth.sessions (user_id);

create table auth.refresh_tokens (
  id bigserial primary key,
  token_hash text not null,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent_hash text,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index idx_refresh_tokens_token_hash on auth.refresh_tokens (token_hash);
create index idx_refresh_tokens_session_id on auth.refresh_tokens (session_id);

create table auth.one_time_codes (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  code_hash text not null,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  attempts integer not null default 0
);
create index idx_one_time_codes_user_id on auth.one_time_codes (user_id);

revoke all on auth.sessions, auth.refresh_tokens, auth.one_time_codes from public, anon, authenticated;

-- The user as sign-in answers show it.
create function auth.gx_user_json(p_user auth.users) returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object(
    'id', p_user.id,
    'aud', 'authenticated',
    'role', 'authenticated',
    'email', p_user.email,
    'phone', '',
    'email_confirmed_at', p_user.email_confirmed_at,
    'confirmed_at', p_user.email_confirmed_at,
    'last_sign_in_at', p_user.last_sign_in_at,
    'app_metadata', jsonb_build_object('provider', 'email', 'providers', jsonb_build_array('email'))
                    || p_user.raw_app_meta_data,
    'user_metadata', p_user.raw_user_meta_data,
    'identities', '[]'::jsonb,
    'created_at', p_user.created_at,
    'updated_at', p_user.updated_at,
    'is_anonymous', false)
$$;

create function auth.gx_start_session(p_user_id uuid, p_token_hash text) returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_session uuid;
  v_user auth.users;
begin
  insert into auth.sessions (user_id) values (p_user_id) returning id into v_session;
  insert into auth.refresh_tokens (token_hash, session_id) values (p_token_hash, v_session);
  update auth.users set last_sign_in_at = now() where id = p_user_id returning * into v_user;
  return jsonb_build_object('user', auth.gx_user_json(v_user), 'session_id', v_session);
end
$$;

create function auth.gx_sign_in_password(p_email text, p_password text, p_token_hash text) returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
begin
  select * into v_user from auth.users where email = lower(btrim(p_email));
  if not found or v_user.encrypted_password is null then
    -- the same bcrypt work as a real check, so timing does not tell which addresses exist
    perform extensions.crypt(coalesce(p_password, ''), '$2a$06$0000000000000000000000000000000000000000000000000000');
    return jsonb_build_object('error', 'invalid_credentials');
  end if;
  if v_user.encrypted_password <> extensions.crypt(coalesce(p_password, ''), v_user.encrypted_password) then
    return jsonb_build_object('error', 'invalid_credentials');
  end if;
  if v_user.email_confirmed_at is null then
    return jsonb_build_object('error', 'email_not_confirmed');
  end if;
  if v_user.banned_until is not null and v_user.banned_until > now() then
    return jsonb_build_object('error', 'user_banned');
  end if;
  return auth.gx_start_session(v_user.id, p_token_hash);
end
$$;

-- Rotation: a used token is revoked and a child issued. A revoked token
-- presented again within the reuse interval (a client that raced its own
-- renewal) gets a fresh token of the same session; later, it revokes the
-- whole session's tokens.
create function auth.gx_refresh(p_token_hash text, p_new_hash text, p_reuse_seconds integer) returns jsonb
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
  if v_token.revoked and now() > v_token.updated_at + make_interval(secs => p_reuse_seconds) then
    update auth.refresh_tokens set revoked = true, updated_at = now()
      where session_id = v_token.session_id and not revoked;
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

create function auth.gx_sign_out(p_user_id uuid, p_session_id uuid, p_scope text) returns boolean
language plpgsql
security definer
set search_path = ''
as $$
begin
  if not exists (select 1 from auth.sessions where id = p_session_id and user_id = p_user_id) then
    return false;
  end if;
  if p_scope = 'global' then
    delete from auth.sessions where user_id = p_user_id;
  elsif p_scope = 'others' then
    delete from auth.sessions where user_id = p_user_id and id <> p_session_id;
  else
    delete from auth.sessions where id = p_session_id;
  end if;
  return true;
end
$$;

-- One code per address at a time, at most one every p_every_seconds; the
-- code is kept as a bcrypt hash. Unknown addresses get no code: codes never
-- create users.
create function auth.gx_code_request(p_email text, p_code text, p_valid_seconds integer, p_every_seconds integer)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
  v_last timestamptz;
begin
  select * into v_user from auth.users where email = lower(btrim(p_email)) for update;
  if not found then
    return jsonb_build_object('error', 'otp_disabled');
  end if;
  select max(created_at) into v_last from auth.one_time_codes where user_id = v_user.id;
  if v_last is not null and v_last > now() - make_interval(secs => p_every_seconds) then
    return jsonb_build_object('error', 'over_email_send_rate_limit',
      'wait', ceil(extract(epoch from v_last + make_interval(secs => p_every_seconds) - now())));
  end if;
  delete from auth.one_time_codes where user_id = v_user.id;
  insert into auth.one_time_codes (user_id, code_hash, expires_at)
    values (v_user.id, extensions.crypt(p_code, extensions.gen_salt('bf', 6)),
            now() + make_interval(secs => p_valid_seconds));
  return jsonb_build_object('email', v_user.email);
end
$$;

create function auth.gx_code_verify(p_email text, p_code text, p_token_hash text, p_max_attempts integer)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
  v_code auth.one_time_codes;
begin
  select * into v_user from auth.users where email = lower(btrim(p_email)) for update;
  if not found then
    return jsonb_build_object('error', 'otp_expired');
  end if;
  select * into v_code from auth.one_time_codes
    where user_id = v_user.id and expires_at > now() and attempts < p_max_attempts
    order by created_at desc limit 1 for update;
  if not found then
    return jsonb_build_object('error', 'otp_expired');
  end if;
  if v_code.code_hash <> extensions.crypt(coalesce(p_code, ''), v_code.code_hash) then
    update auth.one_time_codes set attempts = attempts + 1 where id = v_code.id;
    return jsonb_build_object('error', 'otp_expired');
  end if;
  delete from auth.one_time_codes where user_id = v_user.id;
  if v_user.banned_until is not null and v_user.banned_until > now() then
    return jsonb_build_object('error', 'user_banned');
  end if;
  update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = v_user.id;
  return auth.gx_start_session(v_user.id, p_token_hash);
end
$$;

create function auth.gx_user(p_user_id uuid) returns jsonb
language sql stable
security definer
set search_path = ''
as $$
  select auth.gx_user_json(u) from auth.users u where u.id = p_user_id
$$;

grant usage on schema auth to authenticator;

revoke execute on function auth.gx_user_json(auth.users), auth.gx_start_session(uuid, text),
  auth.gx_sign_in_password(text, text, text), auth.gx_refresh(text, text, integer),
  auth.gx_sign_out(uuid, uuid, text), auth.gx_code_request(text, text, integer, integer),
  auth.gx_code_verify(text, text, text, integer), auth.gx_user(uuid) from public;
grant execute on function auth.gx_sign_in_password(text, text, text), auth.gx_refresh(text, text, integer),
  auth.gx_sign_out(uuid, uuid, text), auth.gx_code_request(text, text, integer, integer),
  auth.gx_code_verify(text, text, text, integer), auth.gx_user(uuid) to authenticator;
