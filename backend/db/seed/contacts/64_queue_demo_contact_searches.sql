-- The demo's contact searches are the real search's, run against the
-- stand-in world by the next seed step. The builders and contacts that the
-- sales demo typed came from no search, so they go, and every demo lead
-- searched under a builder's name is queued to be searched again; the leads
-- the lead inbox saved are queued already.

select exists (select 1 from public.lead_enrichments where started_at is not null) as demo_loaded \gset
\if :demo_loaded
\echo 'The demo contact searches are already loaded.'
\quit
\endif

begin;

delete from public.builders b where b.registry_id is null and b.registered_name is null;
-- The count of this month's searches is the searches' own.
delete from public.enrichment_usage u
where u.month = app.company_month(u.tenant_id, now());

update public.lead_enrichments
set state = 'queued', builder_id = null, finished_at = null, started_at = null, counted_month = null,
  auto_filled = false, contact_source = null, last_error = null, requested_by = null
where state in ('found', 'partial', 'not_found') and builder_name is not null;

commit;
