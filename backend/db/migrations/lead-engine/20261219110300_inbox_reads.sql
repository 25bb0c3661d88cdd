-- The inbox lists a company's permits of the cities it watches now, best
-- first, 25 at a time, and counts them: with each permit's feed kept on the
-- company's row, both come from one index without visiting the permits.

alter table public.tenant_permits add column source_id text;
update public.tenant_permits tp set source_id = p.source_id from public.permits p where p.id = tp.permit_id;
alter table public.tenant_permits alter column source_id set not null;

create function app.tenant_permit_source() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.source_id is null then
    select p.source_id into new.source_id from public.permits p where p.id = new.permit_id;
  end if;
  return new;
end
$$;

create trigger trg_tenant_permits_source_id before insert on public.tenant_permits
  for each row execute function app.tenant_permit_source();

drop index public.idx_tenant_permits_tenant_id_state_tier_score;
create index idx_tenant_permits_tenant_id_state_tier_score
  on public.tenant_permits (tenant_id, state, tier, score desc, permit_id) include (source_id);
create index idx_tenant_permits_tenant_id_state_changed_at
  on public.tenant_permits (tenant_id, state, state_changed_at desc, permit_id) include (source_id);
