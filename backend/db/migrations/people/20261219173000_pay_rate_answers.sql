-- Pay rates: whether a save corrected an existing rate is the database's to
-- say (the dialog may not have read the timeline yet), with the rate it
-- replaced for the Undo; and removing a rate makes the same Hours check as
-- setting one.

-- Sets a person's hourly rate from a date on; the same date again corrects
-- that rate. Answers {id, corrected} and, for a correction, the replaced
-- rate as previous_rate_cents and previous_note.
create or replace function public.pay_rate_set(p_tenant_id uuid, p_member_id uuid, p_effective_from date,
  p_rate_cents bigint, p_note text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_note text := nullif(app.trim_text(coalesce(p_note, '')), '');
  v_previous public.member_pay_rates%rowtype;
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

  -- The person's timeline is locked, so two saves of one date are told apart.
  perform 1 from public.memberships m where m.tenant_id = p_tenant_id and m.id = p_member_id for update;
  select r.* into v_previous from public.member_pay_rates r
  where r.tenant_id = p_tenant_id and r.member_id = p_member_id and r.effective_from = p_effective_from;

  insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents, note)
  values (p_tenant_id, p_member_id, p_effective_from, p_rate_cents, v_note)
  on conflict (member_id, effective_from) do update set rate_cents = excluded.rate_cents, note = excluded.note
  returning id into v_id;
  return jsonb_build_object('id', v_id, 'corrected', v_previous.id is not null)
    || case when v_previous.id is not null then jsonb_build_object('previous_rate_cents', v_previous.rate_cents,
      'previous_note', v_previous.note) else '{}' end;
end
$$;

-- Removes one rate of the timeline; the days it covered fall to the rate
-- before it.
create or replace function public.pay_rate_remove(p_tenant_id uuid, p_id uuid)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  perform app.require_pay_owner(p_tenant_id);
  delete from public.member_pay_rates r where r.tenant_id = p_tenant_id and r.id = p_id;
  if not found then
    raise exception 'this pay rate is not in this company.' using errcode = 'P0002';
  end if;
end
$$;
