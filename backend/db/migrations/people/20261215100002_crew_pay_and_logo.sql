-- The crew page's writes (a person's name, phone and trade), pay rates and
-- the labour burden (the owner's alone), and the company logo.

-- White space at the ends, as the page's own trim removes it.
create function app.trim_text(p_text text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select btrim(p_text, E' \t\n\r\f\v')
$$;

revoke execute on function app.trim_text(text) from public;
grant execute on function app.trim_text(text) to authenticated, service_role;

-- Saves a person's name, phone and (when p_change_trade) trade. The owner
-- edits everyone; the office edits itself, foremen and crew.
create function public.admin_save_crew_profile(p_tenant_id uuid, p_member_id uuid, p_display_name text,
  p_phone text, p_change_trade boolean, p_trade text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_my_rank integer := app.member_role(p_tenant_id);
  v_member public.memberships%rowtype;
  v_name text := app.trim_text(coalesce(p_display_name, ''));
  v_phone text := nullif(app.trim_text(coalesce(p_phone, '')), '');
  v_trade text := nullif(app.trim_text(coalesce(p_trade, '')), '');
  v_worker_id uuid;
begin
  if v_my_rank < 3 then
    raise exception 'only owners and office staff edit people''s details.' using errcode = '42501';
  end if;
  select m.* into v_member from public.memberships m where m.tenant_id = p_tenant_id and m.id = p_member_id
  for update;
  if not found then
    raise exception 'this person is not in this company.' using errcode = 'P0002';
  end if;
  if v_my_rank < 4 and v_member.user_id is distinct from auth.uid() and v_member.role not in ('foreman', 'worker') then
    raise exception 'the office can edit only its own details and those of foremen and crew.' using errcode = '42501';
  end if;
  if char_length(v_name) not between 1 and 120 then
    raise exception 'type a name of 120 characters at most.' using errcode = '22023';
  end if;
  if char_length(v_phone) > 40 then
    raise exception 'the phone can have 40 characters at most.' using errcode = '22023';
  end if;
  if p_change_trade and char_length(v_trade) > 60 then
    raise exception 'the trade can have 60 characters at most.' using errcode = '22023';
  end if;

  insert into public.profiles (tenant_id, member_id, user_id, display_name, phone)
  values (p_tenant_id, p_member_id, v_member.user_id, v_name, v_phone)
  on conflict (member_id) do update set display_name = excluded.display_name, phone = excluded.phone;

  if coalesce(p_change_trade, false) then
    if v_member.worker_id is not null then
      update public.workers set trade = v_trade where id = v_member.worker_id;
    elsif v_trade is not null then
      insert into public.workers (tenant_id, trade) values (p_tenant_id, v_trade) returning id into v_worker_id;
      update public.memberships set worker_id = v_worker_id where id = p_member_id;
    end if;
  end if;
end
$$;

-- Pay is the owner's alone, and only for job costing, which lives in Hours.
create function app.require_pay_owner(p_tenant_id uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 4 then
    raise exception 'only the company owner sees and sets pay rates and the labour burden.' using errcode = '42501';
  end if;
  if not exists (select 1 from public.tenant_modules tm
                 where tm.tenant_id = p_tenant_id and tm.module = 'time_hours' and tm.enabled) then
    raise exception 'pay rates and the labour burden belong to Hours, which is off for this company.'
      using errcode = '22023';
  end if;
end
$$;

revoke execute on function app.require_pay_owner(uuid) from public;
grant execute on function app.require_pay_owner(uuid) to authenticated, service_role;

-- Sets a person's hourly rate from a date on; the same date again corrects
-- that rate. Answers the rate's id.
create function public.pay_rate_set(p_tenant_id uuid, p_member_id uuid, p_effective_from date, p_rate_cents bigint,
  p_note text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_note text := nullif(app.trim_text(coalesce(p_note, '')), '');
  v_id uuid;
begin
  perform app.require_pay_owner(p_tenant_id);
  if not exists (select 1 from public.memberships m where m.tenant_id = p_tenant_id and m.id = p_member_id) then
    raise exception 'this person is not in this company.' using errcode = 'P0002';
  end if;
  if p_effective_from is null or not app.is_real_date(p_effective_from) then
    raise exception 'choose the date this rate starts.' using errcode = '22023';
  end if;
  if p_rate_cents is null or p_rate_cents not between 1 and 100000 then
    raise exception 'the hourly rate must be from $0.01 to $1,000.00.' using errcode = '22023';
  end if;
  if char_length(v_note) > 200 then
    raise exception 'the note can have 200 characters at most.' using errcode = '22023';
  end if;

  insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents, note)
  values (p_tenant_id, p_member_id, p_effective_from, p_rate_cents, v_note)
  on conflict (member_id, effective_from) do update set rate_cents = excluded.rate_cents, note = excluded.note
  returning id into v_id;
  return jsonb_build_object('id', v_id);
end
$$;

-- Removes one rate of the timeline; the days it covered fall to the rate
-- before it.
create function public.pay_rate_remove(p_tenant_id uuid, p_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 4 then
    raise exception 'only the company owner sees and sets pay rates and the labour burden.' using errcode = '42501';
  end if;
  delete from public.member_pay_rates r where r.tenant_id = p_tenant_id and r.id = p_id;
  if not found then
    raise exception 'this pay rate is not in this company.' using errcode = 'P0002';
  end if;
end
$$;

-- Sets the company's labour burden from a date on; the same date again
-- corrects it.
create function public.labour_burden_set(p_tenant_id uuid, p_effective_from date, p_burden_bp integer)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  perform app.require_pay_owner(p_tenant_id);
  if p_effective_from is null or not app.is_real_date(p_effective_from) then
    raise exception 'choose the date this percent starts.' using errcode = '22023';
  end if;
  if p_burden_bp is null or p_burden_bp not between 0 and 10000 then
    raise exception 'the labour burden must be from 0 %% to 100 %%.' using errcode = '22023';
  end if;
  insert into public.labour_burden_rates (tenant_id, effective_from, burden_bp)
  values (p_tenant_id, p_effective_from, p_burden_bp)
  on conflict (tenant_id, effective_from) do update set burden_bp = excluded.burden_bp;
end
$$;

-- The largest logo kept, once decoded: the page makes every logo fit.
create function app.logo_max_bytes() returns integer
language sql immutable parallel safe
set search_path = ''
as $$
  select 286720
$$;

revoke execute on function app.logo_max_bytes() from public;

-- Sets the company logo (base64 PNG text without a data-URL prefix) or
-- removes it (null). Only a real PNG of the size the page makes is kept, as
-- everyone in the company and every printed document shows it.
create function public.admin_set_logo(p_tenant_id uuid, p_png_base64 text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_bytes bytea;
begin
  if app.member_role(p_tenant_id) < 4 then
    raise exception 'only the company owner can change the logo.' using errcode = '42501';
  end if;
  if p_png_base64 is not null then
    if p_png_base64 !~ '^iVBORw0KGgo[A-Za-z0-9+/]*={0,2}$' or char_length(p_png_base64) % 4 <> 0 then
      raise exception 'the logo must be a PNG picture.' using errcode = '22023';
    end if;
    -- The text is checked before decoding; a stray length still fails here.
    begin
      v_bytes := decode(p_png_base64, 'base64');
    exception when others then
      raise exception 'the logo must be a PNG picture.' using errcode = '22023';
    end;
    if octet_length(v_bytes) > app.logo_max_bytes() then
      raise exception 'the logo is too big (280 KB at most).' using errcode = '22023';
    end if;
  end if;
  insert into public.tenant_branding (tenant_id, logo_png) values (p_tenant_id, p_png_base64)
  on conflict (tenant_id) do update set logo_png = excluded.logo_png;
end
$$;

revoke execute on function public.admin_save_crew_profile(uuid, uuid, text, text, boolean, text),
  public.pay_rate_set(uuid, uuid, date, bigint, text), public.pay_rate_remove(uuid, uuid),
  public.labour_burden_set(uuid, date, integer), public.admin_set_logo(uuid, text) from public, anon;
grant execute on function public.admin_save_crew_profile(uuid, uuid, text, text, boolean, text),
  public.pay_rate_set(uuid, uuid, date, bigint, text), public.pay_rate_remove(uuid, uuid),
  public.labour_burden_set(uuid, date, integer), public.admin_set_logo(uuid, text) to authenticated, service_role;
