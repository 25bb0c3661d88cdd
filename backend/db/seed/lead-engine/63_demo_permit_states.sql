-- What Alder Ridge's office has done with its inbox: a few hot permits saved
-- as leads (a new customer made from one builder, another linked to a
-- customer it already has, one built by its owner) and some dismissed. Each
-- goes through the inbox's own functions.

select exists (select 1 from public.tenant_permits
  where tenant_id = 'a1000000-0000-4000-8000-000000000000' and state <> 'inbox') as demo_loaded,
  not exists (select 1 from public.tenant_permits
  where tenant_id = 'a1000000-0000-4000-8000-000000000000') as no_permits \gset
\if :demo_loaded
\echo 'The demo permit states are already loaded.'
\quit
\endif
\if :no_permits
\echo 'The sample permit feeds have not been read yet: no permit is saved or dismissed.'
\quit
\endif

begin;

-- Chosen here, then done as the office would, by the inbox's functions.
create temporary table demo_choice (permit_id uuid, customer_id uuid, create_customer boolean, action text)
  on commit drop;
grant select on demo_choice to authenticated;

-- Saved: the second- to fourth-best hot permits with a business builder
-- (the best stays in the inbox to be saved by hand), and the best permit an
-- owner builds.
insert into demo_choice
select h.permit_id, c.id, c.id is null, 'save'
from (
  select tp.permit_id, p.builder_business,
    row_number() over (order by tp.score desc, p.issued_on desc, tp.permit_id) as n
  from public.tenant_permits tp join public.permits p on p.id = tp.permit_id
  where tp.tenant_id = 'a1000000-0000-4000-8000-000000000000' and tp.state = 'inbox' and tp.tier = 'hot'
    and p.builder_business is not null and p.builder_business <> 'owner/builder'
) h
left join public.customers c on c.tenant_id = 'a1000000-0000-4000-8000-000000000000'
  and lower(c.name) = lower(h.builder_business)
where h.n between 2 and 4;

insert into demo_choice
select tp.permit_id, null, false, 'save'
from public.tenant_permits tp join public.permits p on p.id = tp.permit_id
where tp.tenant_id = 'a1000000-0000-4000-8000-000000000000' and tp.state = 'inbox' and tp.tier in ('hot', 'warm')
  and p.builder_business = 'owner/builder'
order by tp.score desc, tp.permit_id limit 1;

-- Dismissed: small jobs not worth a call.
insert into demo_choice
select tp.permit_id, null, false, 'dismiss'
from public.tenant_permits tp join public.permits p on p.id = tp.permit_id
where tp.tenant_id = 'a1000000-0000-4000-8000-000000000000' and tp.state = 'inbox' and tp.tier = 'cold'
order by p.issued_on desc, tp.permit_id limit 6;

set local role authenticated;
select set_config('request.jwt.claims',
  '{"sub": "a0000000-0000-4000-8000-000000000002", "role": "authenticated"}', true);
select public.crm_save_permit_as_lead('a1000000-0000-4000-8000-000000000000', permit_id, customer_id, create_customer)
from demo_choice where action = 'save';
select public.crm_dismiss_permit('a1000000-0000-4000-8000-000000000000', permit_id, false)
from demo_choice where action = 'dismiss';
reset role;

-- The office did this over the last few days, not all at once.
update public.tenant_permits
set state_changed_at = now() - interval '1 day' * (1 + abs(hashtext(permit_id::text)) % 6)
where tenant_id = 'a1000000-0000-4000-8000-000000000000' and state <> 'inbox';
update public.leads l
set created_at = tp.state_changed_at, updated_at = tp.state_changed_at
from public.tenant_permits tp
where tp.lead_id = l.id and tp.tenant_id = 'a1000000-0000-4000-8000-000000000000';

commit;
