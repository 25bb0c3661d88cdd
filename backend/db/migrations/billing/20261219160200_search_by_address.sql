-- Quick search finds customers by their billing address and projects by
-- their site's address, with the same contains-search (ilike '*term*') as
-- names: trigram indexes keep it off a scan of every company's rows.
create index idx_customers_billing_address_trgm on public.customers
  using gin (billing_address extensions.gin_trgm_ops);
create index idx_project_sites_site_address_trgm on public.project_sites
  using gin (site_address extensions.gin_trgm_ops);
