-- On a test backend the holder of an open invite link gives the invited
-- account its first password, so that password sign-in can join with it.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql
select plan(14);

create function gx_test.as_server(p_call text, p_state text) returns text
language plpgsql
as $$
declare
  v_state text;
begin
  begin
    set local role service_role;
    execute p_call;
    reset role;
    execute p_state into v_state;
    raise exception using errcode = 'GX000', message = 'ok ' || coalesce(v_state, '(none)');
  exception
    when sqlstate 'GX000' then
      return sqlerrm;
    when others then
      return sqlstate || ': ' || sqlerrm;
  end;
end
$$;

-- Invites made by the owner of A: an open one for a new address, plus a
-- used, a cancelled and an expired one, and an open one for an address
-- whose account has a password.
create temp table tokens (what text primary key, token text);
grant select, insert on tokens to authenticated, service_role;
select gx_test.act_as('owner');
insert into tokens
select 'open', public.create_invite('a1000000-0000-4000-8000-000000000000', 'nia@example.test', 'Nia', 'worker', '{}') ->> 'token';
insert into tokens
select 'used', public.create_invite('a1000000-0000-4000-8000-000000000000', 'ula@example.test', 'Ula', 'worker', '{}') ->> 'token';
insert into tokens
select 'cancelled', public.create_invite('a1000000-0000-4000-8000-000000000000', 'cal@example.test', 'Cal', 'worker', '{}') ->> 'token';
insert into tokens
select 'expired', public.create_invite('a1000000-0000-4000-8000-000000000000', 'eve@example.test', 'Eve', 'worker', '{}') ->> 'token';
insert into tokens
select 'has password', public.create_invite('a1000000-0000-4000-8000-000000000000', 'owner.b@example.test', 'Bea', 'worker', '{}') ->> 'token';
select gx_test.act_as(null);
update public.invites set redeemed_at = now() where email = 'ula@example.test';
update public.invites set revoked_at = now() where email = 'cal@example.test';
update public.invites set expires_at = now() - interval '1 minute' where email = 'eve@example.test';

create temp table password_cases (what text, email text, password text, expected text, why text);
insert into password_cases values
  ('open', ' Nia@Example.test ', 'a fine password', 'ok true', 'the invited address sets its first password'),
  ('open', 'someone@example.test', 'a fine password',
    '42501: This invite is for another email address. Type the email it was sent to.', 'another address'),
  ('open', 'nia@example.test', 'seven..', '22023: Choose a password of 8 to 72 characters.', 'seven characters'),
  ('open', 'nia@example.test', repeat('é', 37), '22023: Choose a password of 8 to 72 characters.',
    'past the 72 bytes bcrypt reads'),
  ('used', 'ula@example.test', 'a fine password', '22023: This invite was already used.', 'a used invite'),
  ('cancelled', 'cal@example.test', 'a fine password', '22023: This invite was cancelled. Ask for a new invite.',
    'a cancelled invite'),
  ('expired', 'eve@example.test', 'a fine password', '22023: This invite has expired. Ask for a new invite.',
    'an expired invite'),
  ('has password', 'owner.b@example.test', 'a fine password',
    '22023: This account already has a password: sign in with it, then press Join.',
    'an account with a password keeps it'),
  ('none', 'nia@example.test', 'a fine password', 'P0002: This invite link is not valid. Ask for a new invite.',
    'a token of no invite');
insert into tokens values ('none', repeat('0', 32));

select is(gx_test.as_server(
  format('select app.invite_set_password(%L, %L, %L)', (select token from tokens t where t.what = c.what), c.email,
    c.password),
  format($q$select encrypted_password = extensions.crypt(%L, encrypted_password) from auth.users
            where email = lower(btrim(%L))$q$, c.password, c.email)), expected, why)
from password_cases c;

select is(gx_test.as_server($$select app.invite_set_password('../etc', 'nia@example.test', 'a fine password')$$,
  'select 1'), 'P0002: This invite link is not valid. Ask for a new invite.', 'a token that is not 32 hex digits');

-- With its password the invitee signs in like the seeded accounts do, and
-- the invite still waits for Join.
set local role service_role;
select is(app.invite_set_password((select token from tokens where what = 'open'), 'nia@example.test', 'a fine password'),
  '{"email": "nia@example.test"}'::jsonb, 'it answers the address whose password it set');
reset role;
select is(auth.gx_hash_cost((select encrypted_password from auth.users where email = 'nia@example.test')),
  auth.gx_password_cost(), 'the password is kept at the sign-in''s bcrypt cost');
select is((select redeemed_at from public.invites where email = 'nia@example.test'), null,
  'setting the password does not use the invite');
select is(gx_test.outcome('signed out',
  $$select app.invite_set_password('00000000000000000000000000000000', 'nia@example.test', 'a fine password')$$,
  'select 1'), '42501: permission denied for function invite_set_password', 'the page cannot call it itself');

select * from finish();
rollback;
