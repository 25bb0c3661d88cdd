-- More of Alder Ridge's customers: the homeowners, general contractors and
-- developers its leads are quoted for, won and lost with. Loaded before the
-- leads, which name them.

select exists (select 1 from public.customers where id = 'a5000000-0000-4000-8000-000000000013') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo lead customers are already loaded.'
\quit
\endif

begin;

insert into public.customers (id, tenant_id, name, customer_type, contact_name, contact_phone, contact_email,
  billing_address, address_parts, gst_number, payment_terms_days, created_at)
select ('a5000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'a1000000-0000-4000-8000-000000000000'::uuid,
  name, kind, contact, phone, email,
  line1 || E'\n' || city || ' BC ' || postal,
  jsonb_build_object('line1', line1, 'line2', '', 'city', city, 'province', 'BC', 'postal_code', postal),
  gst, terms, current_date - age
from (values
  (13, 'Harmon & Sons Contracting', 'general_contractor', 'Luke Harmon', '+16045550141', 'luke@harmonsons.example.test',
    '19055 Airport Way', 'Pitt Meadows', 'V3Y 0B9', '889012345RT0001', 30, 520),
  (14, 'Priya and Dev Malhotra', 'homeowner', 'Priya Malhotra', '+16045550142', 'priya.malhotra@example.test',
    '14620 60 Avenue', 'Surrey', 'V3S 1R5', null, 14, 410),
  (15, 'Brightwater Developments Inc.', 'developer', 'Noah Brightwater', '+16045550143', 'noah@brightwater.example.test',
    '800 Carnarvon Street', 'New Westminster', 'V3M 0G3', '890123456RT0001', 45, 380),
  (16, 'Jessica Lam', 'homeowner', 'Jessica Lam', '+16045550144', 'jessica.lam@example.test',
    '3325 East 27th Avenue', 'Vancouver', 'V5R 1N1', null, 14, 300),
  (17, 'Cornerstone Builders Ltd', 'general_contractor', 'Omar Haddad', '+16045550145', 'omar@cornerstonebuild.example.test',
    '2680 Shaughnessy Street', 'Port Coquitlam', 'V3C 3G6', '801234567RT0001', 30, 250),
  (18, 'Fraser Valley Homes Ltd', 'developer', 'Grace Thiessen', '+16045550146', 'grace@fvhomes.example.test',
    '20353 64 Avenue', 'Langley', 'V2Y 1N5', '812345670RT0001', 45, 200),
  (19, 'Tom and Ellen Kowalski', 'homeowner', 'Ellen Kowalski', '+16045550147', 'ellen.kowalski@example.test',
    '1184 Lansdowne Drive', 'Coquitlam', 'V3E 1K3', null, 14, 120),
  (20, 'Ironwood General Contracting', 'general_contractor', 'Victor Ramos', '+16045550148', 'victor@ironwoodgc.example.test',
    '4250 Dawson Street', 'Burnaby', 'V5C 4B1', '823456701RT0001', 30, 90),
  (21, 'Metro Infill Partners', 'developer', 'Hannah Lee', '+16045550149', 'hannah@metroinfill.example.test',
    '1090 West Georgia Street', 'Vancouver', 'V6E 3V7', '834567012RT0001', 45, 60),
  (22, 'Ruth Abernathy', 'homeowner', 'Ruth Abernathy', '+16045550150', 'ruth.abernathy@example.test',
    '225 Moody Street', 'Port Moody', 'V3H 2P7', null, 14, 30)
) v (n, name, kind, contact, phone, email, line1, city, postal, gst, terms, age);

commit;
