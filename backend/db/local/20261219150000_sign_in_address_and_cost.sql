-- Sign-in by password and by e-mail code, hardened:
-- - one spelling of an address for every sign-in path, the one the database
--   matches accounts by, so the server counts failures by it too;
-- - passwords hashed at a cost a sign-in can afford, old hashes rehashed at
--   the next sign-in, and the same work for an address that has no account;
-- - a code request answers alike whether the address has an account or not,
--   send limit included;
-- - wrong codes are counted per client address, so guesses from elsewhere
--   cannot spend the guesses of the person who asked for the code.

-- The address as accounts are stored and looked up: trimmed of spaces and in
-- the database's lower case (which folds more than ASCII: "İ" and the Kelvin
-- sign become "i" and "k").
create function auth.gx_normal_email(p_email text) returns text
language sql immutable
set search_path = ''
as $$
  select lower(btrim(coalesce(p_email, '')))
$$;

-- The bcrypt cost of new password hashes: about 100 ms a check on an office PC.
create function auth.gx_password_cost() returns integer
language sql immutable
set search_path = ''
as $$
  select 10
$$;

-- The cost a bcrypt hash was made with, 0 when the text is not one.
create function auth.gx_hash_cost(p_hash text) returns integer
language sql immutable
set search_path = ''
as $$
  select case when p_hash ~ '^\$2[abxy]?\$[0-9]{2}\$' then substring(p_hash from '^\$2[abxy]?\$([0-9]{2})\$')::integer
              else 0 end
$$;

-- A check that costs what a real one costs and matches nothing.
create function auth.gx_spend_password_check(p_password text) returns void
language plpgsql volatile
set search_path = ''
as $$
begin
  perform extensions.crypt(coalesce(p_password, ''),
    '$2a$' || lpad(auth.gx_password_cost()::text, 2, '0') || '$' || repeat('0', 53));
end
$$;

create or replace function auth.gx_sign_in_password(p_email text, p_password text, p_token_hash text) returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
  v_cost constant integer := auth.gx_password_cost();
begin
  select * into v_user from auth.users where email = auth.gx_normal_email(p_email);
  if not found or v_user.encrypted_password is null then
    -- the same work as a real check, so the time does not tell which addresses exist
    perform auth.gx_spend_password_check(p_password);
    return jsonb_build_object('error', 'invalid_credentials');
  end if;
  if v_user.encrypted_password <> extensions.crypt(coalesce(p_password, ''), v_user.encrypted_password) then
    -- an old cheap hash would answer sooner than an unknown address does
    if auth.gx_hash_cost(v_user.encrypted_password) < v_cost then
      perform auth.gx_spend_password_check(p_password);
    end if;
    return jsonb_build_object('error', 'invalid_credentials');
  end if;
  if auth.gx_hash_cost(v_user.encrypted_password) < v_cost then
    update auth.users set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', v_cost))
      where id = v_user.id;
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

-- When each address last asked for a code, whether it has an account or not,
-- so the send limit answers the same for both. Rows older than the limit's
-- interval are forgotten as new requests come.
create table auth.code_requests (
  email text primary key,
  requested_at timestamptz not null
);
create index idx_code_requests_requested_at on auth.code_requests (requested_at);

-- Wrong codes by the client address they came from.
create table auth.one_time_code_guesses (
  code_id uuid not null references auth.one_time_codes (id) on delete cascade,
  address text not null,
  wrong integer not null default 0,
  primary key (code_id, address)
);

revoke all on auth.code_requests, auth.one_time_code_guesses from public, anon, authenticated;

drop function auth.gx_code_request(text, text, integer, integer);
drop function auth.gx_code_verify(text, text, text, integer);

-- One code per account at a time, at most one request an address every
-- p_every_seconds; the code is kept as a bcrypt hash. An address without an
-- account gets no code but the same answer ("email" is missing from it), after
-- the same work: codes never create users, and the answer never tells.
create function auth.gx_code_request(p_email text, p_code text, p_valid_seconds integer, p_every_seconds integer,
  p_address text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_email constant text := auth.gx_normal_email(p_email);
  v_every constant interval := make_interval(secs => p_every_seconds);
  v_fresh boolean;
  v_last timestamptz;
  v_user auth.users;
  v_hash text;
begin
  delete from auth.code_requests where requested_at < now() - v_every;
  insert into auth.code_requests as r (email, requested_at) values (v_email, now())
    on conflict (email) do update set requested_at = now() where r.requested_at <= now() - v_every
    returning true into v_fresh;
  if v_fresh is null then
    select requested_at into v_last from auth.code_requests where email = v_email;
    return jsonb_build_object('error', 'over_email_send_rate_limit',
      'wait', greatest(1, ceil(extract(epoch from v_last + v_every - now()))));
  end if;
  v_hash := extensions.crypt(p_code, extensions.gen_salt('bf', 6));
  select * into v_user from auth.users where email = v_email for update;
  if not found then
    return '{}'::jsonb;
  end if;
  delete from auth.one_time_codes where user_id = v_user.id;
  insert into auth.one_time_codes (user_id, code_hash, expires_at)
    values (v_user.id, v_hash, now() + make_interval(secs => p_valid_seconds));
  return jsonb_build_object('email', v_user.email);
end
$$;

-- A code works once, until it expires. Each client address may get it wrong
-- p_max_attempts times; past that its guesses are refused unchecked, while
-- the code still works from every other address.
create function auth.gx_code_verify(p_email text, p_code text, p_token_hash text, p_max_attempts integer,
  p_address text default null)
returns jsonb
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_user auth.users;
  v_code auth.one_time_codes;
  v_address constant text := coalesce(p_address, '');
  v_wrong integer;
begin
  select * into v_user from auth.users where email = auth.gx_normal_email(p_email) for update;
  if found then
    select * into v_code from auth.one_time_codes
      where user_id = v_user.id and expires_at > now()
      order by created_at desc limit 1 for update;
  end if;
  if v_code.id is null then
    -- the work of a wrong guess, so the time does not tell which addresses exist
    perform extensions.crypt(coalesce(p_code, ''), '$2a$06$' || repeat('0', 53));
    return jsonb_build_object('error', 'otp_expired');
  end if;
  select wrong into v_wrong from auth.one_time_code_guesses where code_id = v_code.id and address = v_address;
  if coalesce(v_wrong, 0) >= p_max_attempts then
    return jsonb_build_object('error', 'otp_expired');
  end if;
  if v_code.code_hash <> extensions.crypt(coalesce(p_code, ''), v_code.code_hash) then
    insert into auth.one_time_code_guesses as g (code_id, address, wrong) values (v_code.id, v_address, 1)
      on conflict (code_id, address) do update set wrong = g.wrong + 1;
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

revoke execute on function auth.gx_normal_email(text), auth.gx_password_cost(), auth.gx_hash_cost(text),
  auth.gx_spend_password_check(text), auth.gx_code_request(text, text, integer, integer, text),
  auth.gx_code_verify(text, text, text, integer, text) from public;
grant execute on function auth.gx_normal_email(text), auth.gx_code_request(text, text, integer, integer, text),
  auth.gx_code_verify(text, text, text, integer, text) to authenticator;
