-- Each bucket's rights in a function of its own, so the field photos and the
-- expense receipts can grow their rules apart; and the types a bucket takes,
-- as the hosted service keeps them (null: any type).
alter table storage.buckets add column allowed_mime_types text[];
update storage.buckets set allowed_mime_types = array['image/jpeg', 'image/png', 'application/pdf']
where id = 'expense-receipts';

-- Field files come from crews, so every active member may add them; reading
-- needs a foreman or better.
create function storage.gx_may_field(p_company uuid, p_name text, p_action text) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_rank integer := app.member_role(p_company);
begin
  if p_action = 'read' then
    return v_rank >= 2;
  end if;
  return v_rank >= 1;
end
$$;

-- Receipts belong to the office's expenses.
create function storage.gx_may_receipts(p_company uuid, p_name text, p_action text) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_rank integer := app.member_role(p_company);
begin
  if p_action = 'read' then
    return v_rank >= 2;
  end if;
  return v_rank >= 3;
end
$$;

create or replace function storage.gx_may(p_bucket text, p_name text, p_action text) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_company uuid := storage.gx_company_of(p_name);
begin
  if v_company is null then
    return false;
  end if;
  return case p_bucket
    when 'field' then storage.gx_may_field(v_company, p_name, p_action)
    when 'expense-receipts' then storage.gx_may_receipts(v_company, p_name, p_action)
    else false
  end;
end
$$;
revoke execute on function storage.gx_may_field(uuid, text, text), storage.gx_may_receipts(uuid, text, text) from public;
grant execute on function storage.gx_may_field(uuid, text, text), storage.gx_may_receipts(uuid, text, text)
  to authenticated, service_role;
