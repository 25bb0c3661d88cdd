-- The demo's contact searches ran just now, in one go; the office started
-- them as it saved each lead. Each search is dated a minute or two after its
-- lead came in, what it found from its first search, and each counts in
-- the month it ran.

select exists (select 1 from public.lead_enrichments e join public.leads l on l.id = e.lead_id
  where e.started_at is not null and e.started_at < l.created_at + interval '1 hour') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo contact search dates are already set.'
\quit
\endif

begin;

create temporary table demo_search_dates on commit drop as
select e.lead_id, e.tenant_id, e.counted_month, e.builder_id,
  l.created_at + interval '20 seconds' as requested_at,
  l.created_at + interval '25 seconds' as started_at,
  l.created_at + interval '1 minute' + interval '1 second' * (abs(hashtext(e.lead_id::text)) % 90) as finished_at
from public.lead_enrichments e join public.leads l on l.id = e.lead_id
where e.started_at is not null or e.finished_at is not null;

update public.lead_enrichments e
set requested_at = d.requested_at, started_at = case when e.started_at is not null then d.started_at end,
  finished_at = case when e.finished_at is not null then d.finished_at end,
  counted_month = case when e.counted_month is not null then app.company_month(e.tenant_id, d.requested_at) end
from demo_search_dates d where d.lead_id = e.lead_id;

update public.builders b
set checked_at = f.first_found
from (select builder_id, min(finished_at) as first_found from demo_search_dates
  where builder_id is not null group by builder_id) f
where f.builder_id = b.id;
update public.builder_contacts c set found_at = b.checked_at from public.builders b where b.id = c.builder_id;

-- The counts follow the searches into the months they ran in.
delete from public.enrichment_usage u
where exists (select 1 from demo_search_dates d where d.tenant_id = u.tenant_id and d.counted_month = u.month);
insert into public.enrichment_usage as u (tenant_id, month, used)
select e.tenant_id, e.counted_month, count(*) from public.lead_enrichments e
where e.counted_month is not null group by e.tenant_id, e.counted_month
on conflict (tenant_id, month) do update set used = u.used + excluded.used;

-- The timeline notes of what the searches put on the leads go with them.
update public.lead_activities a
set at = d.finished_at
from demo_search_dates d
where a.lead_id = d.lead_id and a.kind = 'note' and a.body like 'The contact search put %';

commit;
