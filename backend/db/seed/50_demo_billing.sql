-- The demo companies' billing: settings, document templates, an accepted
-- estimate for every project with a customer, change orders, monthly
-- progress invoices against the contract and the cheques that paid them.
-- Sums follow the money rules: a line is quantity × unit price rounded half
-- up to the cent; GST and PST are rounded once per document on the bases of
-- the lines' tax codes; total = subtotal + GST + PST. A progress line bills
-- the contract line's amount × percent to date, rounded, less what earlier
-- invoices billed. Three jobs in A keep the 10 % holdback of the Builders
-- Lien Act: each of their lines keeps its share, the subtotal is the work
-- less the holdback and the taxes are on that; one of them has had its
-- holdback released, one is due for release and one is still running.

select exists (select 1 from public.billing_settings
  where tenant_id = 'a1000000-0000-4000-8000-000000000000') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo billing is already loaded.'
\quit
\endif

begin;
select setseed(0.50);

insert into public.billing_settings (tenant_id, invoice_prefix, next_invoice_number, estimate_prefix, next_estimate_number,
  gst_rate_bp, pst_rate_bp, default_terms_days, business_name, address_parts, business_address, business_phone,
  business_email, gst_number, pst_number, invoice_note, monthly_goal_cents) values
  ('a1000000-0000-4000-8000-000000000000', 'INV-', 1001, 'EST-', 1001, 500, 700, 30, 'Alder Ridge Builders Ltd.',
    '{"line1": "2240 Kingsway Avenue", "line2": "Unit 4", "city": "Port Coquitlam", "province": "BC", "postal_code": "V3C 1T5"}',
    E'2240 Kingsway Avenue\nUnit 4\nPort Coquitlam BC V3C 1T5', '+16045550100', 'office@alderridge.example.test',
    '798765432RT0001', 'PST-1234-5678', 'Thank you for your business. Cheques payable to Alder Ridge Builders Ltd.',
    18000000),
  ('b1000000-0000-4000-8000-000000000000', 'BW-', 101, 'Q-', 101, 500, 700, 30, 'Birchwood Contracting',
    '{"line1": "1875 Spall Road", "line2": "", "city": "Kelowna", "province": "BC", "postal_code": "V1Y 4R2"}',
    E'1875 Spall Road\nKelowna BC V1Y 4R2', '+12505550110', 'bea@birchwood.example.test', '787654321RT0001', null,
    null, 4000000);

-- Document templates: an older and the current version of the estimate and
-- invoice layouts, one each for the reports; the newest is the default.
create temporary table demo_templates on commit drop as
select gen_random_uuid() as id, t.tenant_id, f.family, v.version,
  jsonb_build_object(
    'layout', case when v.version = 1 then 'reference' else 'clean' end,
    'accent', case when t.tenant_id = 'a1000000-0000-4000-8000-000000000000' then '#245D63' else '#9c4a26' end,
    'font', 'reference', 'logo_position', 'left',
    'show_logo', true, 'show_contact', true, 'show_acceptance', f.family = 'estimate',
    'footer', '', 'claims', case when t.tenant_id = 'a1000000-0000-4000-8000-000000000000'
      then 'WorkSafeBC registered · BC Housing licensed builder · Fully insured' else '' end,
    'default_province', 'BC',
    'content', case f.family
      when 'estimate' then jsonb_build_object(
        'intro', 'Thank you for the opportunity to quote on your project. This estimate covers the work below.',
        'included', jsonb_build_array('All labour and supervision', 'Site cleanup and disposal', 'WorkSafeBC coverage'),
        'excluded', jsonb_build_array('Permit fees unless listed', 'Engineering', 'Changes to the drawings'),
        'terms', jsonb_build_array('Prices valid for 30 days.', 'Payment due within [days] days of invoice date.'),
        'closing', 'We look forward to working with you!',
        'milestones', jsonb_build_array(
          jsonb_build_object('label', 'Deposit', 'description', 'On signing', 'percent', 10),
          jsonb_build_object('label', 'Progress', 'description', 'Monthly, by work complete', 'percent', 80),
          jsonb_build_object('label', 'Holdback', 'description', 'At completion', 'percent', 10)))
      when 'invoice' then jsonb_build_object('intro', '', 'included', '[]'::jsonb, 'excluded', '[]'::jsonb,
        'terms', jsonb_build_array('Payment due within [days] days of invoice date.',
          'Late payments may accrue 2% monthly interest.'),
        'closing', 'We look forward to working with you!', 'milestones', '[]'::jsonb)
      else jsonb_build_object('intro', '', 'included', '[]'::jsonb, 'excluded', '[]'::jsonb, 'terms', '[]'::jsonb,
        'closing', '', 'milestones', '[]'::jsonb)
    end) as config,
  current_date - 700 + v.version * 200 + f.n as created_at
from (values ('a1000000-0000-4000-8000-000000000000'::uuid), ('b1000000-0000-4000-8000-000000000000')) t (tenant_id)
cross join (values ('estimate', 1), ('invoice', 2), ('hours_report', 3), ('safety_report', 4)) f (family, n)
cross join generate_series(1, 2) v (version)
where v.version = 2 or f.family in ('estimate', 'invoice');

insert into public.document_template_versions (id, tenant_id, family, config, created_by, created_at)
select id, tenant_id, family, config,
  case when tenant_id = 'a1000000-0000-4000-8000-000000000000'
    then 'a0000000-0000-4000-8000-000000000001'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end,
  created_at + interval '15 hours'
from demo_templates;

insert into public.document_defaults (tenant_id, family, version_id)
select tenant_id, family, id from demo_templates where version = 2;

-- Line catalogue by kind of work: description, unit, quantity range, unit
-- price range in cents and tax code.
create temporary table demo_catalogue (kind text, pos integer, description text, unit text, q_lo numeric, q_hi numeric,
  p_lo integer, p_hi integer, tax_code text) on commit drop;
insert into demo_catalogue values
  ('new', 1, E'Foundation forming and pour\nFootings, walls and slab on grade', 'sq ft', 1400, 2600, 1100, 1600, 'gst'),
  ('new', 2, E'Wall framing, level 1\nExterior and interior walls, blocking', 'sq ft', 1400, 2600, 650, 900, 'gst'),
  ('new', 3, E'Wall and floor framing, level 2\nIncluding stairs and openings', 'sq ft', 1200, 2400, 700, 950, 'gst'),
  ('new', 4, E'Roof framing and sheathing\nTrusses set by crane, 5/8" sheathing', 'sq ft', 1600, 2800, 800, 1200, 'gst'),
  ('new', 5, 'Supply of windows and exterior doors', 'lot', 1, 1, 2400000, 4800000, 'gst_pst'),
  ('new', 6, E'Windows, doors and house wrap\nInstall and flashing', 'ea', 18, 34, 28000, 42000, 'gst'),
  ('new', 7, E'Interior finishing carpentry\nDoors, trim, closets and stair railings', 'sq ft', 1600, 3200, 900, 1400, 'gst'),
  ('new', 8, 'Building permit fee (pass-through)', 'lot', 1, 1, 350000, 900000, 'none'),
  ('reno', 1, E'Demolition and disposal\nProtect finished areas, haul away', 'lot', 1, 1, 650000, 1600000, 'gst'),
  ('reno', 2, E'Framing and structural changes\nNew openings, beams and posts', 'sq ft', 300, 900, 1800, 2600, 'gst'),
  ('reno', 3, 'Drywall, tape and mud', 'sq ft', 900, 2400, 450, 650, 'gst'),
  ('reno', 4, 'Supply of doors, trim and hardware', 'lot', 1, 1, 600000, 1400000, 'gst_pst'),
  ('reno', 5, E'Finishing carpentry\nTrim, doors, built-ins', 'hr', 120, 320, 8500, 9500, 'gst'),
  ('shop', 1, E'Foundation and slab\n6" reinforced slab with thickened edges', 'sq ft', 4000, 6000, 1300, 1700, 'gst'),
  ('shop', 2, E'Steel columns and wood framing\nGirts, purlins and mezzanine', 'sq ft', 4000, 6000, 1400, 1900, 'gst'),
  ('shop', 3, E'Envelope\nMetal cladding, roofing and overhead doors', 'sq ft', 4000, 6000, 1500, 2100, 'gst'),
  ('shop', 4, 'Supply of overhead doors', 'ea', 3, 4, 650000, 900000, 'gst_pst'),
  ('shop', 5, 'Office fit-out and washrooms', 'lot', 1, 1, 6500000, 9500000, 'gst'),
  ('co', 1, 'Change: added beam and posts at kitchen opening', 'lot', 1, 1, 280000, 650000, 'gst'),
  ('co', 2, 'Change: upgraded exterior doors (supply)', 'ea', 2, 3, 180000, 260000, 'gst_pst'),
  ('co', 3, 'Change: extra blocking for cabinets and grab bars', 'hr', 12, 30, 8500, 9500, 'gst');

create temporary table demo_billed_projects on commit drop as
select p.id, p.tenant_id, p.name, p.customer_id, p.status, p.start_date,
  coalesce(p.end_date, current_date + 60) as end_date,
  case when p.name ~ 'Renovation|Addition|Suite|Deck|Carport' then 'reno' when p.name ~ 'Shop' then 'shop' else 'new' end
    as kind,
  s.site_address
from public.projects p
left join public.project_sites s on s.project_id = p.id
where p.customer_id is not null;

-- Estimates and change orders: the accepted estimate of every project, an
-- alternative the customer declined, change orders accepted, waiting and
-- declined, a quote still waiting and a draft.
create temporary table demo_estimates on commit drop as
select gen_random_uuid() as id, b.tenant_id, b.id as project_id, b.customer_id, e.kind, e.status, e.title, e.catalogue,
  e.sent_day, e.decided_day, e.lines, b.start_date, b.end_date
from demo_billed_projects b
cross join lateral (
  select 'estimate' as kind, 'accepted' as status, b.name || ': contract' as title, b.kind as catalogue,
    b.start_date - 30 as sent_day, b.start_date - 20 as decided_day, 99 as lines
  union all
  select 'estimate', 'declined', b.name || ': alternative with engineered floor', b.kind, b.start_date - 36,
    b.start_date - 31, 99
  where b.id in ('a3000000-0000-4000-8000-000000000005', 'a3000000-0000-4000-8000-000000000008',
    'a3000000-0000-4000-8000-000000000009')
  union all
  select 'change_order', 'accepted', 'Change order: ' || split_part(c.description, ': ', 2), 'co',
    b.start_date + (b.end_date - b.start_date) * 2 / 5, b.start_date + (b.end_date - b.start_date) * 2 / 5 + 4, c.pos
  from demo_catalogue c
  where c.kind = 'co' and c.pos = 1 + abs(hashtext(b.id::text)) % 3
    and b.start_date + (b.end_date - b.start_date) * 2 / 5 + 4 < current_date
  union all
  select 'change_order', 'sent', 'Change order: extra blocking for cabinets and grab bars', 'co', current_date - 6, null, 3
  where b.id = 'a3000000-0000-4000-8000-000000000009'
  union all
  select 'change_order', 'declined', 'Change order: second overhead door', 'co', current_date - 40, current_date - 33, 2
  where b.id = 'a3000000-0000-4000-8000-000000000011'
  union all
  select 'estimate', 'sent', 'Deck replacement at the back of the house', 'reno', current_date - 9, null, 99
  where b.id = 'a3000000-0000-4000-8000-000000000010'
  union all
  select 'estimate', 'draft', 'Kitchen pantry wall and built-ins', 'reno', null, null, 99
  where b.id = 'a3000000-0000-4000-8000-000000000012'
) e;

-- Numbers in the order the documents were sent, one series for estimates
-- and change orders.
create temporary table demo_estimate_numbers on commit drop as
select id, 1000 + row_number() over (partition by tenant_id order by sent_day, id) as number
from demo_estimates where status <> 'draft';

insert into public.estimates (id, tenant_id, project_id, customer_id, kind, status, number, number_text, title, notes,
  valid_until, gst_rate_bp, pst_rate_bp, document_template_id, document_config, document_content, sent_at, decided_at,
  created_by, created_at)
select e.id, e.tenant_id, e.project_id, e.customer_id, e.kind, e.status, n.number,
  bs.estimate_prefix || n.number,
  e.title,
  case when e.kind = 'estimate' then 'Based on the drawings issued for permit. Allowances as listed.' end,
  coalesce(e.sent_day, current_date) + 30, 500, 700, t.id, t.config - 'content', t.config -> 'content',
  -- The quote still waiting went out late in the afternoon, BC time: after
  -- midnight UTC, so its date is the company's day, not the UTC one.
  case when e.status = 'sent' and e.kind = 'estimate'
    then (e.sent_day + time '17:40') at time zone 'America/Vancouver'
    else e.sent_day + interval '16 hours' end,
  e.decided_day + interval '11 hours',
  case when e.tenant_id = 'a1000000-0000-4000-8000-000000000000'
    then 'a0000000-0000-4000-8000-000000000001'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end,
  coalesce(e.sent_day, current_date - 2) - 3 + interval '14 hours'
from demo_estimates e
join public.billing_settings bs on bs.tenant_id = e.tenant_id
join demo_templates t on t.tenant_id = e.tenant_id and t.family = 'estimate' and t.version = 2
left join demo_estimate_numbers n on n.id = e.id;

insert into public.estimate_lines (tenant_id, estimate_id, position, description, quantity, unit, unit_price_cents,
  amount_cents, tax_code)
select l.tenant_id, l.estimate_id, row_number() over (partition by l.estimate_id order by l.pos), l.description, l.q,
  l.unit, l.p, round(round(l.q * 1000) * l.p / 1000.0)::bigint, l.tax_code
from (
  select e.tenant_id, e.id as estimate_id, c.pos, c.description, c.unit, c.tax_code,
    round(c.q_lo + (c.q_hi - c.q_lo) * random()::numeric) as q,
    (round((c.p_lo + (c.p_hi - c.p_lo) * random()) / 25) * 25)::bigint as p
  from demo_estimates e
  join demo_catalogue c on c.kind = e.catalogue and (e.lines = 99 or c.pos = e.lines)
) l;

-- Document sums: one rounding per tax over the whole document.
create function pg_temp.demo_sum_estimates() returns void language sql as $$
  update public.estimates e set subtotal_cents = s.subtotal, gst_cents = s.gst, pst_cents = s.pst,
    total_cents = s.subtotal + s.gst + s.pst
  from (
    select l.estimate_id, sum(l.amount_cents) as subtotal,
      round(coalesce(sum(l.amount_cents) filter (where l.tax_code <> 'none'), 0) * e2.gst_rate_bp / 10000.0)::bigint as gst,
      round(coalesce(sum(l.amount_cents) filter (where l.tax_code = 'gst_pst'), 0) * e2.pst_rate_bp / 10000.0)::bigint as pst
    from public.estimate_lines l join public.estimates e2 on e2.id = l.estimate_id
    group by l.estimate_id, e2.gst_rate_bp, e2.pst_rate_bp
  ) s
  where s.estimate_id = e.id
$$;
select pg_temp.demo_sum_estimates();

-- The jobs that keep a holdback: Fraser Heights (released after completion),
-- Queensborough (completed over 55 days ago, due for release) and the
-- Cloverdale shop (running).
update public.projects set holdback_on = true, holdback_rate_bp = 1000
where id in ('a3000000-0000-4000-8000-000000000005', 'a3000000-0000-4000-8000-000000000008',
  'a3000000-0000-4000-8000-000000000011');

-- Progress invoices: about monthly from a month in until the end (or a few
-- days ago), and a final one after a closed project's last day. Each
-- contract line runs over its own stretch of the project, so the percent
-- to date climbs line by line, in steps of 5 %.
create temporary table demo_invoices on commit drop as
select gen_random_uuid() as id, b.tenant_id, b.id as project_id, b.customer_id, d.issue_date,
  row_number() over (partition by b.id order by d.issue_date) as seq, d.final,
  coalesce(c.payment_terms_days, 30) as terms_days,
  jsonb_build_object('name', c.name, 'contact_name', c.contact_name, 'contact_phone', c.contact_phone,
    'contact_email', c.contact_email, 'billing_address', c.billing_address) as bill_to
from demo_billed_projects b
join public.customers c on c.id = b.customer_id
cross join lateral (
  select (b.start_date + 30 * k) as issue_date, false as final
  from generate_series(1, 40) k
  where b.start_date + 30 * k <= least(b.end_date, current_date - 3)
  union all
  select b.end_date + 5, true where b.status = 'closed' and b.end_date + 5 <= current_date
) d
where exists (select 1 from demo_estimates e where e.project_id = b.id and e.status = 'accepted');

create temporary table demo_contract on commit drop as
select l.id, l.tenant_id, e.project_id, l.amount_cents, l.description, l.tax_code,
  case when e.kind = 'change_order' then e.decided_day + 5
    else e.start_date + ((e.end_date - e.start_date) * 0.7 * (l.position - 1) / n.lines)::integer end as from_day,
  case when e.kind = 'change_order' then e.decided_day + 40
    else e.start_date + ((e.end_date - e.start_date) * (0.7 * (l.position - 1) / n.lines + 0.45))::integer end as to_day
from public.estimate_lines l
join demo_estimates e on e.id = l.estimate_id and e.status = 'accepted'
cross join lateral (select count(*) as lines from public.estimate_lines l2 where l2.estimate_id = l.estimate_id) n;

create temporary table demo_progress on commit drop as
select i.id as invoice_id, i.tenant_id, c.id as contract_line_id, c.description, c.tax_code, c.amount_cents,
  g.bp, lag(g.bp, 1, 0) over (partition by c.id order by i.issue_date) as bp_before
from demo_invoices i
join demo_contract c on c.project_id = i.project_id
cross join lateral (
  select case when i.final then 10000
    else least(10000, greatest(0, round(20.0 * (i.issue_date - c.from_day) / greatest(c.to_day - c.from_day, 1)) * 500))
  end::integer as bp
) g;

insert into public.invoices (id, tenant_id, project_id, customer_id, status, number, number_text, customer_ref,
  issue_date, terms_days, due_date, gst_rate_bp, pst_rate_bp, bill_to, notes, document_template_id, document_config,
  document_content, created_by, created_at)
select i.id, i.tenant_id, i.project_id, i.customer_id, 'issued',
  bs.next_invoice_number - 1 + row_number() over (partition by i.tenant_id order by i.issue_date, i.id),
  bs.invoice_prefix || (bs.next_invoice_number - 1 + row_number() over (partition by i.tenant_id order by i.issue_date, i.id)),
  case when i.seq % 3 = 0 then 'PO ' || (4400 + i.seq * 7) end,
  i.issue_date, i.terms_days, i.issue_date + i.terms_days, 500, 700, i.bill_to,
  case when i.final then 'Final invoice: the work is complete. Thank you!' else 'Progress billing ' || i.seq || '.' end,
  t.id, t.config - 'content', t.config -> 'content',
  case when i.tenant_id = 'a1000000-0000-4000-8000-000000000000'
    then 'a0000000-0000-4000-8000-000000000002'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end,
  i.issue_date - 1 + interval '15 hours'
from demo_invoices i
join public.billing_settings bs on bs.tenant_id = i.tenant_id
join demo_templates t on t.tenant_id = i.tenant_id and t.family = 'invoice' and t.version = 2;

insert into public.invoice_lines (tenant_id, invoice_id, position, description, amount_cents, tax_code, contract_line_id,
  progress_to_date_bp)
select tenant_id, invoice_id, row_number() over (partition by invoice_id order by description, contract_line_id),
  description,
  round(amount_cents * bp / 10000.0)::bigint - round(amount_cents * bp_before / 10000.0)::bigint,
  tax_code, contract_line_id, bp
from demo_progress
where bp > bp_before;

-- A few hand-typed lines beside the progress.
insert into public.invoice_lines (tenant_id, invoice_id, position, description, quantity, unit, unit_price_cents,
  amount_cents, tax_code)
select i.tenant_id, i.id, coalesce((select max(position) from public.invoice_lines l where l.invoice_id = i.id), 0) + 1,
  x.description, x.q, x.unit, x.p, round(round(x.q * 1000) * x.p / 1000.0)::bigint, x.tax_code
from demo_invoices i
cross join lateral (
  select (array['Extra: cleanup after windstorm', 'Extra: temporary fencing, additional month',
    'Extra: winter heating of the slab'])[1 + i.seq % 3] as description,
    (array[6.5, 1, 2.25])[1 + i.seq % 3]::numeric as q, (array['hr', 'month', 'day'])[1 + i.seq % 3] as unit,
    (array[8500, 45000, 38000])[1 + i.seq % 3]::bigint as p, 'gst' as tax_code
) x
where i.seq % 4 = 2;

-- An invoice with nothing to bill (no line moved) is dropped.
delete from public.invoices v where not exists (select 1 from public.invoice_lines l where l.invoice_id = v.id);

-- Each line of a holdback job's invoice keeps its 10 %.
update public.invoices v set holdback_rate_bp = p.holdback_rate_bp
from public.projects p where p.id = v.project_id and p.holdback_on;
update public.invoice_lines l set holdback_cents = app.holdback_cents(l.amount_cents, v.holdback_rate_bp)
from public.invoices v where v.id = l.invoice_id and v.holdback_rate_bp is not null;

-- With a holdback the subtotal is the work less what it keeps, and the
-- taxes are on that; without one these are the plain document sums.
create function pg_temp.demo_sum_invoices() returns void language sql as $$
  update public.invoices v set subtotal_cents = s.subtotal_cents, gst_cents = s.gst_cents, pst_cents = s.pst_cents,
    holdback_cents = s.holdback_cents, total_cents = s.total_cents
  from (
    select l.invoice_id, jsonb_agg(jsonb_build_object('amount_cents', l.amount_cents, 'tax_code', l.tax_code)) as lines
    from public.invoice_lines l group by l.invoice_id
  ) x, public.invoices v2
  cross join lateral app.holdback_sums(x.lines, v2.gst_rate_bp, v2.pst_rate_bp, v2.holdback_rate_bp) s
  where v2.id = x.invoice_id and v.id = v2.id
$$;
select pg_temp.demo_sum_invoices();

-- Fraser Heights' holdback released two days after its release date (55
-- days after the final invoice billed the contract to 100 %): one line per
-- tax code of the work it was kept on, GST and PST charged now.
create temporary table demo_release on commit drop as
select gen_random_uuid() as id, f.tenant_id, f.project_id, f.customer_id, f.bill_to, f.terms_days,
  f.issue_date as completed_on, f.issue_date + 57 as issue_date
from demo_invoices f
where f.project_id = 'a3000000-0000-4000-8000-000000000005' and f.final and f.issue_date + 57 <= current_date;

insert into public.invoices (id, tenant_id, project_id, customer_id, kind, status, number, number_text, issue_date,
  terms_days, due_date, gst_rate_bp, pst_rate_bp, bill_to, document_template_id, document_config, document_content,
  created_by, created_at)
select r.id, r.tenant_id, r.project_id, r.customer_id, 'holdback_release', 'issued', 900000000, 'INV-release',
  r.issue_date, r.terms_days, r.issue_date + r.terms_days, 500, 700, r.bill_to, t.id, t.config - 'content',
  t.config -> 'content', 'a0000000-0000-4000-8000-000000000002', r.issue_date - 1 + interval '15 hours'
from demo_release r
join demo_templates t on t.tenant_id = r.tenant_id and t.family = 'invoice' and t.version = 2;

create temporary table demo_release_lines on commit drop as
select r.id as invoice_id, r.tenant_id, l.tax_code, sum(l.holdback_cents)::bigint as held,
  row_number() over (partition by r.id order by array_position(array['gst', 'gst_pst', 'none'], l.tax_code)) as n,
  count(*) over (partition by r.id) as codes, r.completed_on
from demo_release r
join public.invoices v on v.project_id = r.project_id and v.status = 'issued' and v.holdback_rate_bp is not null
join public.invoice_lines l on l.invoice_id = v.id
group by r.id, r.tenant_id, l.tax_code, r.completed_on;

-- ([kept on] names the invoices once they have their numbers, below.)
insert into public.invoice_lines (tenant_id, invoice_id, position, description, quantity, unit_price_cents,
  amount_cents, tax_code)
select tenant_id, invoice_id, n, 'Holdback release' || case when codes > 1 then ' (' || case tax_code
    when 'gst' then 'GST' when 'gst_pst' then 'GST + PST' else 'no tax' end || ' work)' else '' end
    || E'\nKept on [kept on]. Contract completed ' || app.day_text(completed_on) || ', due for release '
    || app.day_text(completed_on + 55) || '.',
  1, held, held, tax_code
from demo_release_lines where held > 0;
select pg_temp.demo_sum_invoices();

-- Numbers again without the gaps of dropped invoices.
with renumbered as (
  select v.id, bs.next_invoice_number - 1 + row_number() over (partition by v.tenant_id order by v.issue_date, v.id) as number,
    bs.invoice_prefix
  from public.invoices v join public.billing_settings bs on bs.tenant_id = v.tenant_id
)
update public.invoices v set number = r.number + 100000000, number_text = r.invoice_prefix || r.number
from renumbered r where r.id = v.id;
update public.invoices set number = number - 100000000 where number > 100000000;
update public.invoice_lines l set description = replace(l.description, '[kept on]', app.invoice_numbers_text((
    select array_agg(v.number_text order by v.number) from public.invoices v
    where v.project_id = r.project_id and v.status = 'issued' and v.holdback_cents <> 0)))
from public.invoices r where r.id = l.invoice_id and r.kind = 'holdback_release';

-- One invoice sent to the wrong customer and voided, with its copy re-sent
-- the same day (a hand-typed extra, so the contract's billing is unchanged).
with wrong as (
  select v.* from public.invoices v
  where v.project_id = 'a3000000-0000-4000-8000-000000000008' order by v.issue_date offset 2 limit 1
),
voided as (
  insert into public.invoices (tenant_id, project_id, customer_id, status, number, number_text, issue_date, terms_days,
    due_date, gst_rate_bp, pst_rate_bp, bill_to, notes, void_reason, voided_at, document_template_id, document_config,
    document_content, created_by, created_at)
  select w.tenant_id, w.project_id, 'a5000000-0000-4000-8000-000000000005', 'void',
    (select max(number) + 1 from public.invoices where tenant_id = w.tenant_id),
    'INV-' || (select max(number) + 1 from public.invoices where tenant_id = w.tenant_id),
    w.issue_date, 45, w.issue_date + 45, 500, 700,
    jsonb_build_object('name', 'Summit Ridge Developments', 'contact_name', 'Claire Dubois'),
    'Extra work.', 'Billed to the wrong customer; reissued to Fraserview Properties.',
    w.issue_date + interval '1 day 9 hours', w.document_template_id, w.document_config, w.document_content,
    w.created_by, w.created_at
  from wrong w
  returning id, tenant_id
)
insert into public.invoice_lines (tenant_id, invoice_id, position, description, quantity, unit, unit_price_cents,
  amount_cents, tax_code)
select tenant_id, id, 1, 'Extra: crane standby, 3 hours', 3, 'hr', 32500, 97500, 'gst' from voided;
select pg_temp.demo_sum_invoices();

-- One draft for this month's progress on the largest running job.
insert into public.invoices (tenant_id, project_id, customer_id, status, gst_rate_bp, pst_rate_bp, notes,
  document_template_id, document_config, document_content, created_by, created_at)
select p.tenant_id, p.id, p.customer_id, 'draft', 500, 700, 'Progress billing for this month.', t.id,
  t.config - 'content', t.config -> 'content', 'a0000000-0000-4000-8000-000000000002', now() - interval '1 day'
from public.projects p
join demo_templates t on t.tenant_id = p.tenant_id and t.family = 'invoice' and t.version = 2
where p.id = 'a3000000-0000-4000-8000-000000000009';

-- Cheques: most invoices paid in full around their due date, some paid in
-- two cheques, the newest not due yet, two overdue, one cheque returned.
create temporary table demo_payments on commit drop as
select v.id as invoice_id, v.tenant_id, v.total_cents, v.issue_date, v.due_date, r.r,
  case
    when v.due_date > current_date and r.r < 0.7 then 'none'
    when v.due_date > current_date - 45 and r.r < 0.3 then 'none'
    when v.issue_date > current_date - 75 and r.r < 0.12 then 'none'
    when r.r < 0.2 then 'split'
    else 'full'
  end as plan
from public.invoices v
cross join lateral (select random() + 0 * v.total_cents as r) r
where v.status = 'issued';

insert into public.payments (tenant_id, invoice_id, method, reference, received_on, amount_cents, note, recorded_by,
  recorded_at)
select p.tenant_id, p.invoice_id, 'cheque', 'Cheque ' || (100000 + floor(random() * 900000)::int), x.received_on,
  x.amount, x.note,
  case when p.tenant_id = 'a1000000-0000-4000-8000-000000000000'
    then 'a0000000-0000-4000-8000-000000000002'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end,
  x.received_on + interval '1 day 10 hours'
from demo_payments p
cross join lateral (
  select least(current_date - 1, p.due_date - 8 + floor(p.r * 20)::integer) as received_on,
    p.total_cents as amount, null::text as note
  where p.plan = 'full'
  union all
  select least(current_date - 2, p.due_date - 5), p.total_cents / 2, 'First half'
  where p.plan = 'split'
  union all
  select least(current_date - 1, p.due_date + 12), p.total_cents - p.total_cents / 2, 'Balance'
  where p.plan = 'split' and p.due_date + 12 < current_date
) x
where x.received_on >= p.issue_date;

-- A cheque returned by the bank, voided and replaced.
with bounced as (
  select y.* from public.payments y join public.invoices v on v.id = y.invoice_id
  where v.project_id = 'a3000000-0000-4000-8000-000000000006' and y.note is null
  order by y.received_on limit 1
)
insert into public.payments (tenant_id, invoice_id, method, reference, received_on, amount_cents, note, recorded_by,
  recorded_at, voided_at, void_reason)
select tenant_id, invoice_id, 'cheque', reference || '-R', received_on - 10, amount_cents, 'First cheque', recorded_by,
  recorded_at - interval '10 days', recorded_at - interval '3 days', 'Cheque returned NSF by the bank.'
from bounced;

update public.invoices v set paid_cents = s.paid
from (select invoice_id, sum(amount_cents) as paid from public.payments where voided_at is null group by invoice_id) s
where s.invoice_id = v.id;

-- What every sent document looked like: the snapshot on the row and its
-- revision; two were sent again after a correction.
create function pg_temp.demo_company(p_tenant uuid) returns jsonb language sql as $$
  select jsonb_build_object('business_name', business_name, 'business_address', business_address,
    'business_phone', business_phone, 'business_email', business_email, 'gst_number', gst_number,
    'pst_number', pst_number, 'invoice_note', invoice_note)
  from public.billing_settings where tenant_id = p_tenant
$$;

update public.estimates e set document_snapshot = jsonb_build_object(
  'schema_version', 1, 'issued_at', e.sent_at, 'config', e.document_config, 'content', e.document_content,
  'company', pg_temp.demo_company(e.tenant_id),
  'customer', (select jsonb_build_object('name', c.name, 'contact_name', c.contact_name, 'contact_phone', c.contact_phone,
    'contact_email', c.contact_email, 'billing_address', c.billing_address) from public.customers c where c.id = e.customer_id),
  'project', (select jsonb_build_object('name', p.name, 'site_address', s.site_address)
    from public.projects p left join public.project_sites s on s.project_id = p.id where p.id = e.project_id),
  'logo', null,
  'document', jsonb_build_object('kind', e.kind, 'number_text', e.number_text, 'issue_date', null, 'sent_at', e.sent_at,
    'terms_days', app.billing_terms_days(e.tenant_id, e.customer_id), 'gst_rate_bp', e.gst_rate_bp,
    'pst_rate_bp', e.pst_rate_bp, 'subtotal_cents', e.subtotal_cents, 'gst_cents', e.gst_cents,
    'pst_cents', e.pst_cents, 'total_cents', e.total_cents, 'paid_cents', null, 'notes', e.notes),
  -- A change order prints the contract it changes, as it stood when it was sent.
  'contract', app.change_order_contract(e.tenant_id, e.id),
  'lines', (select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
    'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents, 'amount_cents', l.amount_cents,
    'tax_code', l.tax_code) order by l.position) from public.estimate_lines l where l.estimate_id = e.id))
where e.status <> 'draft';

update public.invoices v set document_snapshot = jsonb_build_object(
  'schema_version', 1, 'issued_at', v.issue_date + interval '9 hours', 'config', v.document_config,
  'content', v.document_content, 'company', pg_temp.demo_company(v.tenant_id),
  'customer', v.bill_to,
  'project', (select jsonb_build_object('name', p.name, 'site_address', s.site_address)
    from public.projects p left join public.project_sites s on s.project_id = p.id where p.id = v.project_id),
  'logo', null,
  'document', jsonb_build_object('kind', 'invoice', 'number_text', v.number_text, 'issue_date', v.issue_date,
    'sent_at', v.issue_date + interval '9 hours', 'terms_days', v.terms_days, 'gst_rate_bp', v.gst_rate_bp,
    'pst_rate_bp', v.pst_rate_bp, 'subtotal_cents', v.subtotal_cents, 'gst_cents', v.gst_cents, 'pst_cents', v.pst_cents,
    'total_cents', v.total_cents, 'paid_cents', 0, 'notes', v.notes),
  'lines', (select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
    'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents, 'amount_cents', l.amount_cents,
    'tax_code', l.tax_code, 'contract_line_id', l.contract_line_id, 'progress_to_date_bp', l.progress_to_date_bp)
    order by l.position) from public.invoice_lines l where l.invoice_id = v.id))
where v.status <> 'draft';

-- A holdback invoice's copy also holds its progress billing as it stood that
-- day (the contract lines accepted by then, billed before by the invoices
-- numbered before it) and what was held with it; a release names the
-- invoices it released.
update public.invoices v set document_snapshot = jsonb_set(jsonb_set(v.document_snapshot, '{document}',
    (v.document_snapshot -> 'document') || jsonb_build_object('holdback_rate_bp', v.holdback_rate_bp,
      'holdback_cents', v.holdback_cents,
      'holdback_held_cents', (select coalesce(sum(case when v2.kind = 'invoice' then v2.holdback_cents
          else -v2.subtotal_cents end), 0)
        from public.invoices v2 where v2.project_id = v.project_id and v2.status = 'issued' and v2.number <= v.number
          and (v2.holdback_rate_bp is not null or v2.kind = 'holdback_release')),
      'progress_billing', (select jsonb_agg(jsonb_build_object('position', c.position, 'description', c.description,
          'tax_code', c.tax_code, 'contract_value_cents', c.amount_cents,
          'billed_before_cents', (select coalesce(sum(l2.amount_cents), 0) from public.invoice_lines l2
            join public.invoices v2 on v2.id = l2.invoice_id
            where l2.contract_line_id = c.id and v2.status = 'issued' and v2.number < v.number),
          'this_invoice_cents', coalesce(l.amount_cents, 0), 'holdback_cents', coalesce(l.holdback_cents, 0),
          'progress_to_date_bp', l.progress_to_date_bp) order by c.position)
        from app.contract_lines(v.tenant_id, v.project_id) c
        join public.estimate_lines el on el.id = c.id
        join public.estimates e on e.id = el.estimate_id and e.decided_at::date <= v.issue_date
        left join public.invoice_lines l on l.invoice_id = v.id and l.contract_line_id = c.id))),
  '{lines}', (select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
    'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents, 'amount_cents', l.amount_cents,
    'tax_code', l.tax_code, 'contract_line_id', l.contract_line_id, 'progress_to_date_bp', l.progress_to_date_bp,
    'holdback_cents', l.holdback_cents) order by l.position) from public.invoice_lines l where l.invoice_id = v.id))
where v.status <> 'draft' and v.holdback_rate_bp is not null;

update public.invoices r set document_snapshot = jsonb_set(r.document_snapshot, '{document}',
  (r.document_snapshot -> 'document') || jsonb_build_object('kind', 'holdback_release', 'holdback_release',
    jsonb_build_object('completed_on', x.completed_on, 'release_on', x.completed_on + 55,
      'invoices', (select jsonb_agg(jsonb_build_object('number_text', v.number_text, 'issue_date', v.issue_date,
          'rate_bp', v.holdback_rate_bp, 'kept_cents', v.holdback_cents) order by v.number)
        from public.invoices v where v.project_id = r.project_id and v.status = 'issued' and v.holdback_cents <> 0))))
from demo_release x
where x.id = r.id;

insert into public.document_issued_revisions (tenant_id, estimate_id, revision, snapshot, created_at)
select tenant_id, id, 1, document_snapshot, sent_at from public.estimates where document_snapshot is not null;
insert into public.document_issued_revisions (tenant_id, invoice_id, revision, snapshot, created_at)
select tenant_id, id, 1, document_snapshot, issue_date + interval '9 hours'
from public.invoices where document_snapshot is not null;
insert into public.document_issued_revisions (tenant_id, invoice_id, revision, snapshot, created_at)
select tenant_id, id, 2, jsonb_set(document_snapshot, '{issued_at}', to_jsonb(issue_date + interval '1 day 11 hours')),
  issue_date + interval '1 day 11 hours'
from public.invoices where status = 'issued' and customer_ref is not null and tenant_id = 'a1000000-0000-4000-8000-000000000000'
order by issue_date limit 2;

-- The next numbers follow the documents already sent.
update public.billing_settings bs set
  next_invoice_number = coalesce((select max(number) + 1 from public.invoices v where v.tenant_id = bs.tenant_id),
    bs.next_invoice_number),
  next_estimate_number = coalesce((select max(number) + 1 from public.estimates e where e.tenant_id = bs.tenant_id),
    bs.next_estimate_number);

commit;
