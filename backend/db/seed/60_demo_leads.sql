-- The demo sales side: builders and their contacts; company A's leads in every stage
-- with their timelines and e-mails (the won ones are its projects), consent
-- records and a few suppressed addresses. Birchwood has sales off but keeps
-- a handful of old leads.

select exists (select 1 from public.leads
  where tenant_id = 'a1000000-0000-4000-8000-000000000000') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo leads are already loaded.'
\quit
\endif

begin;
select setseed(0.60);

insert into public.enrichment_usage (tenant_id, month, used) values
  ('a1000000-0000-4000-8000-000000000000', date_trunc('month', current_date)::date, 14),
  ('a1000000-0000-4000-8000-000000000000', (date_trunc('month', current_date) - interval '1 month')::date, 37);

insert into public.email_templates (tenant_id, name, subject, body, created_at) values
  ('a1000000-0000-4000-8000-000000000000', 'Introduction to a builder', 'Framing crew for {{address}}',
    E'Hello {{contact_name}},\n\nWe saw the building permit for {{address}}. Alder Ridge Builders frames new homes, laneway houses and multi-family across the Lower Mainland, with our own crews and a foreman on site every day.\n\nCould we price the framing for you?\n\n{{signature}}',
    current_date - 600),
  ('a1000000-0000-4000-8000-000000000000', 'Follow-up after our quote', 'Our quote for {{address}}',
    E'Hello {{contact_name}},\n\nJust checking that our quote for {{address}} reached you and answering any questions. We can hold the crew dates for two more weeks.\n\n{{signature}}',
    current_date - 500);

insert into public.builders (id, name_key, display_name, website, legal_status, checked_at)
select gen_random_uuid(), lower(n), n, w, s, now() - interval '1 day' * (10 + i * 3)
from (values
  (1, 'Pacific Crest Homes Ltd.', 'https://pacificcrest.example.test', 'active'),
  (2, 'Riverbend Developments Inc.', 'https://riverbend.example.test', 'active'),
  (3, 'Mountainview Custom Builders', null, 'active'),
  (4, 'Golden Ears Construction Ltd.', 'https://goldenears.example.test', 'active'),
  (5, 'Seaside Living Corp.', null, 'historical'),
  (6, 'Evergreen Infill Homes', 'https://evergreeninfill.example.test', 'unknown'),
  (7, 'Lions Gate Residential', 'https://lionsgateres.example.test', 'active'),
  (8, 'Cascade Pacific Builders', null, 'active')
) v (i, n, w, s);

insert into public.builder_contacts (builder_id, channel, value, confidence, source, evidence_url, consent_basis_ok,
  domain_ok, wrong_reports, hidden_at)
select b.id, c.channel,
  case c.channel when 'email' then 'info@' || regexp_replace(lower(split_part(b.display_name, ' ', 1)), '[^a-z]', '', 'g')
    || '.example.test' else '+1604555' || lpad((200 + abs(hashtext(b.name_key)) % 700)::text, 4, '0') end,
  c.confidence, 'website', b.website, c.channel = 'email' and b.website is not null, b.website is not null,
  case when b.name_key like 'seaside%' then 3 else 0 end,
  case when b.name_key like 'seaside%' then now() - interval '20 days' end
from public.builders b
cross join (values ('email', 'high'), ('phone', 'medium')) c (channel, confidence)
where b.website is not null or c.channel = 'phone';

create temporary table demo_streets (city text, source text, street text, postal text, lat numeric, lng numeric) on commit drop;
insert into demo_streets values
  ('Surrey', 'surrey', '64 Avenue', 'V3S', 49.1175, -122.8040), ('Surrey', 'surrey', '152 Street', 'V3R', 49.1630, -122.8010),
  ('Surrey', 'surrey', 'Fraser Highway', 'V4N', 49.1600, -122.7300), ('Surrey', 'surrey', '168 Street', 'V3Z', 49.0700, -122.7700),
  ('Vancouver', 'vancouver', 'West 16th Avenue', 'V6R', 49.2570, -123.1850), ('Vancouver', 'vancouver', 'East 49th Avenue', 'V5P', 49.2260, -123.0650),
  ('Vancouver', 'vancouver', 'Dunbar Street', 'V6S', 49.2450, -123.1850), ('Vancouver', 'vancouver', 'Victoria Drive', 'V5N', 49.2500, -123.0660),
  ('Burnaby', 'burnaby', 'Hastings Street', 'V5C', 49.2810, -122.9950), ('Burnaby', 'burnaby', 'Canada Way', 'V5G', 49.2450, -122.9900);

-- Leads: the won ones are the company's projects; the rest spread over
-- two years and every stage, newest still new.
create temporary table demo_leads on commit drop as
select gen_random_uuid() as id, 'a1000000-0000-4000-8000-000000000000'::uuid as tenant_id,
  -- Named as the lead came in (the work and the address), not as the project
  -- it became, so that quick search finds each name once.
  (case when p.name ~ 'Townhomes' then 'Townhomes' when p.name ~ 'Fourplex' then 'Fourplex'
     when p.name ~ 'Duplex' then 'Duplex' when p.name ~ 'Shop' then 'Shop building'
     when p.name ~ 'Laneway' then 'Laneway house' when p.name ~ 'Renovation|Addition|Suite' then 'Renovation'
     else 'Custom home' end)
    || ' at ' || coalesce(nullif(s.address_parts ->> 'line1', ''), split_part(s.site_address, ',', 1), p.name) as name,
  'won' as status, p.customer_id, s.site_address, s.address_parts,
  case when p.name ~ 'Townhomes|Fourplex|Duplex' then 'multi_family' when p.name ~ 'Shop' then 'commercial' else 'single_family' end as job_type,
  p.id as project_id, p.start_date - 50 as created_day,
  case when p.name ~ 'Fourplex|Duplex' then 'permit' when c.customer_type = 'general_contractor' then 'repeat_gc'
    else 'referral' end as source,
  c.contact_name, c.contact_email, c.contact_phone, null::text as lost_reason, 100 as probability,
  e.total_cents - e.gst_cents - e.pst_cents as bid_cents
from public.projects p
join public.customers c on c.id = p.customer_id
left join public.project_sites s on s.project_id = p.id
left join public.estimates e on e.project_id = p.id and e.kind = 'estimate' and e.status = 'accepted'
where p.tenant_id = 'a1000000-0000-4000-8000-000000000000' and p.customer_id is not null;

insert into demo_leads
select gen_random_uuid(), 'a1000000-0000-4000-8000-000000000000', l.name, l.status, null,
  l.address || E'\n' || l.city || ' BC', jsonb_build_object('line1', l.address, 'line2', '', 'city', l.city,
    'province', 'BC', 'postal_code', ''),
  l.job_type, null, current_date - l.age, l.source, l.contact, l.email, l.phone, l.lost_reason, l.probability, l.bid
from (
  select n, s.city,
    (100 + (n * 53) % 9800)::text || ' ' || s.street as address,
    (array['New home', 'Laneway house', 'Duplex', 'Addition', 'Fourplex', 'Custom home', 'Garage and suite'])[1 + n % 7]
      || ' at ' || (100 + (n * 53) % 9800)::text || ' ' || s.street as name,
    case
      when n <= 9 then 'new' when n <= 17 then 'contacted' when n <= 25 then 'quoted' else 'lost'
    end as status,
    (array['single_family', 'single_family', 'multi_family', 'single_family', 'multi_family', 'single_family', 'other'])[1 + n % 7] as job_type,
    case when n <= 9 then n * 3 when n <= 17 then 10 + n * 4 when n <= 25 then 20 + n * 5 else 40 + n * 14 end as age,
    (array['permit', 'permit', 'website', 'referral', 'repeat_gc', 'other'])[1 + n % 6] as source,
    (array['Jordan Lee', 'Amrit Sidhu', 'Carla Mendes', 'Peter Janssen', 'Wei Zhang', 'Fatima Noor', 'Owen Clarke',
      'Isabel Moreau'])[1 + n % 8] as contact,
    case when n % 5 <> 4 then lower(replace((array['Jordan Lee', 'Amrit Sidhu', 'Carla Mendes', 'Peter Janssen', 'Wei Zhang',
      'Fatima Noor', 'Owen Clarke', 'Isabel Moreau'])[1 + n % 8], ' ', '.')) || n || '@example.test' end as email,
    case when n % 3 <> 0 then '+1604555' || lpad((300 + n)::text, 4, '0') end as phone,
    case when n > 25 then (array['price', 'timing', 'went_elsewhere', 'no_reply', 'other'])[1 + n % 5] end as lost_reason,
    case when n <= 9 then 10 when n <= 17 then 25 when n <= 25 then 40 + n % 4 * 10 else 0 end as probability,
    case when n > 17 then ((400000 + (n * 7919) % 900000) * 10)::bigint end as bid
  from generate_series(1, 48) n
  join lateral (select * from demo_streets order by md5('lead' || n::text || street) limit 1) s on true
) l;

insert into public.leads (id, tenant_id, name, status, customer_id, site_address, address_parts, job_type, est_sqft,
  est_value_cents, source, bid_due_on, follow_up_on, owner_member_id, project_id, contact_name, contact_email, contact_phone,
  permit_snapshot, next_action, probability_pct, bid_cents, lost_reason, first_contact_at, created_at, updated_at)
select l.id, l.tenant_id, l.name, l.status, l.customer_id, l.site_address, l.address_parts, l.job_type,
  1200 + abs(hashtext(l.name)) % 3800,
  coalesce(l.bid_cents * 11 / 10, (500000 + abs(hashtext(l.name)) % 1500000) * 100),
  l.source,
  case when l.status = 'quoted' then l.created_day + 21 end,
  case
    when l.status in ('new', 'contacted') then current_date + (abs(hashtext(l.name)) % 15) - 5
    when l.status = 'quoted' then current_date + (abs(hashtext(l.name)) % 10) - 2
  end,
  (array['a2000000-0000-4000-8000-000000000001', 'a2000000-0000-4000-8000-000000000002',
    'a2000000-0000-4000-8000-000000000005'])[1 + abs(hashtext(l.name)) % 3]::uuid,
  l.project_id, l.contact_name, l.contact_email, l.contact_phone,
  case when l.source = 'permit' then jsonb_build_object('permit_number', 'BP-' || to_char(l.created_day, 'YYYY') || '-'
    || lpad((abs(hashtext(l.name)) % 9000)::text, 5, '0'), 'issued_on', l.created_day - 3,
    'work_description', 'New construction', 'value_cents', coalesce(l.bid_cents, 80000000)) end,
  case l.status when 'new' then 'Call to introduce the crew' when 'contacted' then 'Send the framing quote'
    when 'quoted' then 'Follow up on the quote' end,
  l.probability, l.bid_cents, l.lost_reason,
  case when l.status <> 'new' then l.created_day + 2 + interval '10 hours' end,
  l.created_day + interval '9 hours', l.created_day + interval '9 hours'
from demo_leads l;

-- Timelines: a note when the lead came in, then calls, e-mails, a visit,
-- the bid and the status changes as far as the lead got.
create temporary table demo_activity on commit drop as
select l.id as lead_id, l.tenant_id, a.kind, a.body, a.outcome, l.created_day + a.day_after + interval '1 hour' * a.hour as at,
  (select owner_member_id from public.leads where id = l.id) as by_member_id, l.contact_email, l.name
from demo_leads l
cross join lateral (values
  (0, 'note', 'Lead came in: ' || l.source || '.', null, 9, 0),
  (2, 'call', 'Introduced the crew and our schedule.', 'Asked for drawings', 10, 1),
  (3, 'email_sent', null, null, 11, 1),
  (8, 'visit', 'Walked the site with the owner.', 'Good fit', 14, 2),
  (14, 'bid_sent', 'Framing quote sent.', null, 16, 2),
  (15, 'status_change', 'Stage changed to quoted.', null, 16, 2),
  (30, 'call', 'Checked on the quote.', 'Decision next week', 10, 3),
  (38, 'status_change', 'Stage changed to ' || l.status || '.', null, 12, 4)
) a (day_after, kind, body, outcome, hour, stage)
where a.stage <= case l.status when 'new' then 0 when 'contacted' then 1 when 'quoted' then 3 else 4 end
  and l.created_day + a.day_after <= current_date
  and (a.kind <> 'email_sent' or l.contact_email is not null);

create temporary table demo_sent on commit drop as
select gen_random_uuid() as id, a.*
from demo_activity a where a.kind = 'email_sent';

insert into public.lead_emails (id, tenant_id, lead_id, template_id, to_email, subject, body, status, provider_id, attempts,
  created_by_member_id, created_at, sent_at, updated_at)
select s.id, s.tenant_id, s.lead_id,
  (select id from public.email_templates where tenant_id = s.tenant_id and name = 'Introduction to a builder'),
  s.contact_email, 'Framing crew for ' || split_part(s.name, ' at ', 2),
  'Hello,' || E'\n\nWe saw the building permit for ' || split_part(s.name, ' at ', 2)
    || E'. Could we price the framing for you?\n\nOlive Owner\nAlder Ridge Builders Ltd.',
  case when s.contact_email like 'owen%' then 'bounced' else 'delivered' end, 'msg_' || substr(md5(s.id::text), 1, 20), 1,
  s.by_member_id, s.at - interval '1 minute', s.at, s.at + interval '5 minutes'
from demo_sent s;

insert into public.lead_activities (tenant_id, lead_id, kind, body, outcome, at, by_member_id, email_id)
select a.tenant_id, a.lead_id, a.kind, coalesce(a.body, 'E-mail sent: introduction.'), a.outcome, a.at, a.by_member_id,
  (select s.id from demo_sent s where s.lead_id = a.lead_id and a.kind = 'email_sent')
from demo_activity a;

-- Consent to e-mail, by address; two addresses that may not be mailed.
insert into public.contact_consents (tenant_id, value_normalized, basis, evidence, expires_on, recorded_by, recorded_at)
select distinct on (l.contact_email) l.tenant_id, l.contact_email,
  case when l.status = 'won' then 'existing_business' when l.source = 'permit' then 'published_business_contact' else 'express' end,
  case when l.status = 'won' then 'Contract signed' when l.source = 'permit' then 'Address published on the builder''s website'
    else 'Asked us to send a quote' end,
  case when l.status = 'won' then l.created_day + 730 end,
  'a0000000-0000-4000-8000-000000000001', l.created_day + interval '10 hours'
from demo_leads l where l.contact_email is not null and l.contact_email not like 'owen%'
order by l.contact_email, l.created_day;

insert into public.contact_suppressions (tenant_id, value_normalized, reason, created_at)
select distinct on (contact_email) tenant_id, contact_email, 'bounced', created_day + interval '3 days 11 hours'
from demo_leads where contact_email like 'owen%'
union all
select 'a1000000-0000-4000-8000-000000000000', 'no.thanks@example.test', 'unsubscribed', now() - interval '40 days';

insert into public.lead_enrichments (tenant_id, lead_id, state, builder_name, builder_id, auto_filled, contact_source,
  requested_at, finished_at)
select l.tenant_id, l.id, e.state, b.display_name, case when e.state <> 'not_found' then b.id end,
  e.state = 'found', case when e.state <> 'not_found' then 'enriched' end,
  l.created_at + interval '1 minute', l.created_at + interval '3 minutes'
from public.leads l
cross join lateral (select (array['found', 'found', 'partial', 'not_found'])[1 + abs(hashtext(l.name)) % 4] as state) e
cross join lateral (select * from public.builders order by md5(l.name || name_key) limit 1) b
where l.tenant_id = 'a1000000-0000-4000-8000-000000000000' and l.source = 'permit';

-- Birchwood: sales is off, but its old leads stay.
insert into public.leads (tenant_id, name, status, customer_id, job_type, source, contact_name, contact_email,
  probability_pct, est_value_cents, project_id, lost_reason, created_at)
values
  ('b1000000-0000-4000-8000-000000000000', 'Lakeside deck rebuild', 'won', 'b5000000-0000-4000-8000-000000000002',
    'other', 'referral', 'Nora James', 'nora@lakesidecottages.example.test', 100, 7500000,
    'b3000000-0000-4000-8000-000000000002', null, current_date - 330),
  ('b1000000-0000-4000-8000-000000000000', 'Carport at Gordon Drive', 'won', 'b5000000-0000-4000-8000-000000000003',
    'other', 'website', 'Greg Mueller', 'greg.mueller@example.test', 100, 6500000,
    'b3000000-0000-4000-8000-000000000003', null, current_date - 50),
  ('b1000000-0000-4000-8000-000000000000', 'Boathouse in Peachland', 'lost', null, 'other', 'referral', 'Ken Ito', null,
    0, 12000000, null, 'timing', current_date - 200);

commit;
