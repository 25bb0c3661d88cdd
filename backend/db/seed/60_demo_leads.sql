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

-- Leads: the won ones with a project are the company's projects; the rest
-- are laid out by hand over two years and every stage: new ones this month,
-- follow-ups and bid dates around today (some late, some due today, some
-- this week), won jobs still waiting for their project, and lost ones with
-- their reasons. Days are counted from the day the seed is loaded.
create temporary table demo_leads on commit drop as
select gen_random_uuid() as id, 'a1000000-0000-4000-8000-000000000000'::uuid as tenant_id,
  -- Named as the lead came in (the work and the address), not as the project
  -- it became, so that quick search finds each name once.
  (case when p.name ~ 'Townhomes' then 'Townhomes' when p.name ~ 'Fourplex' then 'Fourplex'
     when p.name ~ 'Duplex' then 'Duplex' when p.name ~ 'Shop' then 'Shop building'
     when p.name ~ 'Laneway' then 'Laneway house' when p.name ~ 'Renovation|Addition|Suite' then 'Renovation'
     else 'Custom home' end)
    || ' at ' || coalesce(nullif(s.address_parts ->> 'line1', ''), split_part(s.site_address, ',', 1), p.name) as name,
  'won'::text as status, p.customer_id, s.site_address, s.address_parts,
  case when p.name ~ 'Townhomes|Fourplex|Duplex' then 'multi_family' when p.name ~ 'Shop' then 'commercial' else 'single_family' end as job_type,
  p.id as project_id, p.start_date - 50 as created_day,
  case when p.name ~ 'Fourplex|Duplex' then 'permit' when c.customer_type = 'general_contractor' then 'repeat_gc'
    else 'referral' end as source,
  c.contact_name, c.contact_email, c.contact_phone, null::text as lost_reason, 100 as probability,
  e.total_cents - e.gst_cents - e.pst_cents as bid_cents,
  (e.total_cents - e.gst_cents - e.pst_cents) * 11 / 10 as est_value_cents,
  null::date as follow_up_on, p.start_date - 50 + 18 as bid_due_on,
  'a2000000-0000-4000-8000-000000000001'::uuid as owner_member_id, null::text as next_action,
  case when p.name ~ 'Fourplex|Duplex' then p.permit_number end as permit_number,
  case when p.name ~ 'Fourplex|Duplex' then 'Owner/Builder' end as builder_business
from public.projects p
join public.customers c on c.id = p.customer_id
left join public.project_sites s on s.project_id = p.id
left join public.estimates e on e.project_id = p.id and e.kind = 'estimate' and e.status = 'accepted'
where p.tenant_id = 'a1000000-0000-4000-8000-000000000000' and p.customer_id is not null;

-- n, name, stage, customer (a5… number), job type, age in days, source, contact, e-mail, phone, lost reason,
-- chance, bid and estimate in dollars, next follow-up and bid due in days from today, owner (1 Olive, 2 Oscar,
-- 5 Max, 0 nobody), next action, address, city, postal code, and the permit's builder.
create temporary table demo_lead_plan (n integer, name text, status text, customer_n integer, job_type text, age integer,
  source text, contact text, email text, phone text, lost_reason text, probability integer, bid integer, est integer,
  follow_up integer, bid_due integer, owner_n integer, next_action text, line1 text, city text, postal text,
  builder text) on commit drop;
insert into demo_lead_plan values
  -- New: in this month, not contacted yet.
  (1, 'Laneway house at 3368 East 24th Avenue', 'new', null, 'single_family', 1, 'permit', 'Amrit Sidhu',
    'amrit.sidhu@example.test', '+16045550301', null, 15, null, 420000, 0, null, 1, 'Call to introduce the crew',
    '3368 East 24th Avenue', 'Vancouver', 'V5R 1H4', 'Pacific Crest Homes Ltd.'),
  (2, 'Fourplex at 14832 108 Avenue', 'new', null, 'multi_family', 2, 'permit', 'Jordan Lee', null, '+16045550302',
    null, 10, null, 1650000, 1, null, 2, 'Find the builder''s email', '14832 108 Avenue', 'Surrey', 'V3R 1V9',
    'Riverbend Developments Inc.'),
  (3, 'Garage and suite at 2218 Ottawa Avenue', 'new', null, 'other', 4, 'website', 'Carla Mendes',
    'carla.mendes@example.test', '+16045550303', null, 20, null, 185000, -1, null, 5, 'Call back about the drawings',
    '2218 Ottawa Avenue', 'West Vancouver', 'V7V 2S9', null),
  (4, 'Duplex at 6651 Marlborough Avenue', 'new', null, 'multi_family', 6, 'permit', null, null, null, null, 10, null,
    980000, 2, null, 1, 'Look up the builder', '6651 Marlborough Avenue', 'Burnaby', 'V5H 3S6', 'Owner/Builder'),
  (5, 'Custom home at 12470 Ocean Cliff Drive', 'new', null, 'single_family', 9, 'referral', 'Peter Janssen',
    'peter.janssen@example.test', '+16045550305', null, 20, null, 1250000, -3, null, 2, 'Call Peter about the lot',
    '12470 Ocean Cliff Drive', 'Surrey', 'V4A 5R9', null),
  (6, 'Addition at 1940 Rufus Drive', 'new', 6, 'single_family', 12, 'repeat_gc', 'Ben Okafor',
    'ben@northshorebuild.example.test', '+16045550134', null, 25, null, 310000, 4, null, 1, 'Send our rates',
    '1940 Rufus Drive', 'North Vancouver', 'V7J 3L8', null),
  (7, 'New home at 21488 Cutler Place', 'new', null, 'single_family', 15, 'permit', 'Wei Zhang', 'wei.zhang@example.test',
    null, null, 10, null, 890000, 6, null, 0, null, '21488 Cutler Place', 'Maple Ridge', 'V2X 9C2',
    'Golden Ears Construction Ltd.'),
  (8, 'Deck and carport at 1207 Como Lake Avenue', 'new', null, 'other', 19, 'other', 'Sandra Boyle', null,
    '+16045550308', null, 10, null, 65000, 9, null, 5, null, '1207 Como Lake Avenue', 'Coquitlam', 'V3J 3N9', null),
  (9, 'Laneway house at 4125 Fleming Street', 'new', null, 'single_family', 23, 'website', 'Fatima Noor',
    'fatima.noor@example.test', '+16045550309', null, 15, null, 395000, null, null, 2, null, '4125 Fleming Street',
    'Vancouver', 'V5N 3W2', null),
  (10, 'Townhouse row at 7288 200 Street', 'new', 18, 'multi_family', 27, 'referral', 'Grace Thiessen',
    'grace@fvhomes.example.test', '+16045550146', null, 20, null, 3400000, 0, null, 1, 'Ask for the site plan',
    '7288 200 Street', 'Langley', 'V2Y 3E1', null),
  -- Contacted: called, texted and visited; some follow-ups are late.
  (11, 'Custom home at 3815 West 37th Avenue', 'contacted', 16, 'single_family', 14, 'referral', 'Jessica Lam',
    'jessica.lam@example.test', '+16045550144', null, 30, null, 1380000, -2, 18, 2, 'Send the framing quote',
    '3815 West 37th Avenue', 'Vancouver', 'V6N 2W7', null),
  (12, 'Duplex at 10962 Wallace Drive', 'contacted', null, 'multi_family', 21, 'permit', 'Isabel Moreau',
    'isabel.moreau@example.test', '+16045550312', null, 25, null, 920000, 0, null, 1, 'Price the framing package',
    '10962 Wallace Drive', 'Surrey', 'V3V 2C3', 'Lions Gate Residential'),
  (13, 'Fourplex at 5585 Nelson Avenue', 'contacted', null, 'multi_family', 26, 'permit', 'Owen Clarke',
    'owen.clarke@example.test', '+16045550313', null, 25, null, 1720000, -6, null, 5, 'Call: their email bounced',
    '5585 Nelson Avenue', 'Burnaby', 'V5H 3H6', 'Cascade Pacific Builders'),
  (14, 'Renovation at 1611 Kingsway', 'contacted', 20, 'commercial', 33, 'repeat_gc', 'Victor Ramos',
    'victor@ironwoodgc.example.test', '+16045550148', null, 35, null, 540000, 1, 25, 2, 'Walk the space with Victor',
    '1611 Kingsway', 'Vancouver', 'V5N 2R9', null),
  (15, 'New home at 3370 Mountain Highway', 'contacted', null, 'single_family', 40, 'website', 'Mina Farahani',
    'mina.farahani@example.test', null, null, 20, null, 1150000, 3, null, 1, 'Wait for the engineer''s drawings',
    '3370 Mountain Highway', 'North Vancouver', 'V7K 2H6', null),
  (16, 'Addition at 845 Thermal Drive', 'contacted', 19, 'single_family', 47, 'referral', 'Ellen Kowalski',
    'ellen.kowalski@example.test', '+16045550147', null, 30, null, 260000, 5, null, 5, 'Measure the back wall',
    '845 Thermal Drive', 'Coquitlam', 'V3J 6P5', null),
  (17, 'Laneway house at 2746 Trinity Street', 'contacted', null, 'single_family', 55, 'permit', 'Rob Delgado',
    null, '+16045550317', null, 20, null, 410000, -1, null, 2, 'Text Rob for a site visit', '2746 Trinity Street',
    'Vancouver', 'V5K 1E1', 'Evergreen Infill Homes'),
  (18, 'Garage and suite at 15417 Columbia Avenue', 'contacted', 14, 'other', 62, 'referral', 'Priya Malhotra',
    'priya.malhotra@example.test', '+16045550142', null, 35, null, 210000, 8, null, 1, 'Send two options',
    '15417 Columbia Avenue', 'White Rock', 'V4B 1K4', null),
  (19, 'Townhomes at 2099 Lougheed Highway', 'contacted', 15, 'multi_family', 70, 'repeat_gc', 'Noah Brightwater',
    'noah@brightwater.example.test', '+16045550143', null, 30, null, 4800000, 12, 35, 5, 'Meet their site super',
    '2099 Lougheed Highway', 'Port Coquitlam', 'V3B 1A8', null),
  -- Quoted: the bid is out; bid dates passed, today and this week.
  (20, 'Custom home at 1630 Harbour Drive', 'quoted', 22, 'single_family', 28, 'referral', 'Ruth Abernathy',
    'ruth.abernathy@example.test', '+16045550150', null, 50, 685000, 760000, 2, 0, 1, 'Walk Ruth through the quote',
    '1630 Harbour Drive', 'Coquitlam', 'V3J 5V5', null),
  (21, 'Fourplex at 16711 Fraser Highway', 'quoted', 17, 'multi_family', 36, 'permit', 'Omar Haddad',
    'omar@cornerstonebuild.example.test', '+16045550145', null, 40, 1485000, 1600000, 0, 1, 2, 'Follow up on the quote',
    '16711 Fraser Highway', 'Surrey', 'V4N 0E2', 'Cornerstone Builders Ltd'),
  (22, 'Duplex at 5028 Sidley Street', 'quoted', 21, 'multi_family', 45, 'repeat_gc', 'Hannah Lee',
    'hannah@metroinfill.example.test', '+16045550149', null, 60, 905000, 950000, 1, 3, 1, 'Confirm the crane day',
    '5028 Sidley Street', 'Burnaby', 'V5J 1T5', null),
  (23, 'Townhomes at 23100 Dewdney Trunk Road', 'quoted', 13, 'multi_family', 52, 'repeat_gc', 'Luke Harmon',
    'luke@harmonsons.example.test', '+16045550141', null, 70, 3920000, 4100000, 4, 5, 5, 'Book the framing crew',
    '23100 Dewdney Trunk Road', 'Maple Ridge', 'V2X 3K6', null),
  (24, 'Addition at 3351 Mathers Avenue', 'quoted', 14, 'single_family', 60, 'referral', 'Priya Malhotra',
    'priya.malhotra@example.test', '+16045550142', null, 45, 148500, 160000, -2, -1, 2, 'Call Priya: bid date passed',
    '3351 Mathers Avenue', 'West Vancouver', 'V7V 2K5', null),
  (25, 'New home at 19655 Fraser Highway', 'quoted', 3, 'single_family', 74, 'repeat_gc', 'Marcus Bell',
    'marcus@coastlinehomes.example.test', '+16045550131', null, 35, 1120000, 1200000, 6, 7, 1, 'Check the revised plans',
    '19655 Fraser Highway', 'Langley', 'V3A 4C7', null),
  (26, 'Laneway house at 540 East 13th Street', 'quoted', null, 'single_family', 88, 'website', 'Dana Whitford',
    'dana.whitford@example.test', '+16045550326', null, 30, 398000, 420000, 0, -4, 5, 'Ask whether they chose',
    '540 East 13th Street', 'North Vancouver', 'V7L 2N3', null),
  (27, 'Custom home at 2988 Tolmie Street', 'quoted', 16, 'single_family', 101, 'referral', 'Jessica Lam',
    'jessica.lam@example.test', '+16045550144', null, 40, 1240000, 1300000, 9, 12, 2, 'Meet the architect',
    '2988 Tolmie Street', 'Vancouver', 'V6R 4C2', null),
  (28, 'Shop building at 9775 188 Street', 'quoted', 20, 'commercial', 118, 'repeat_gc', 'Victor Ramos',
    'victor@ironwoodgc.example.test', '+16045550148', null, 55, 1860000, 2000000, null, 20, 1, 'Wait for their lender',
    '9775 188 Street', 'Surrey', 'V4N 3M2', null),
  -- Won, waiting for their project: two ready, one still without a customer.
  (29, 'Townhomes at 1011 Ewen Avenue', 'won', 15, 'multi_family', 58, 'repeat_gc', 'Noah Brightwater',
    'noah@brightwater.example.test', '+16045550143', null, 100, 2650000, 2800000, 1, null, 1, 'Create the project',
    '1011 Ewen Avenue', 'New Westminster', 'V3M 5E1', null),
  (30, 'Addition at 2260 Parkway Boulevard', 'won', 19, 'single_family', 80, 'referral', 'Ellen Kowalski',
    'ellen.kowalski@example.test', '+16045550147', null, 100, 238000, 250000, 3, null, 5, 'Book the start date',
    '2260 Parkway Boulevard', 'Coquitlam', 'V3E 3L9', null),
  (31, 'Duplex at 7340 Humphries Court', 'won', null, 'multi_family', 65, 'permit', 'Greg Tanaka',
    'greg.tanaka@example.test', '+16045550331', null, 100, 870000, 900000, -1, null, 2, 'Make Greg a customer',
    '7340 Humphries Court', 'Burnaby', 'V5E 4L9', 'Owner/Builder'),
  -- Lost, over two years, with their reasons.
  (32, 'Fourplex at 4420 Slocan Street', 'lost', null, 'multi_family', 58, 'permit', 'Leah Park', 'leah.park@example.test',
    '+16045550332', 'price', 0, 1540000, 1600000, -20, null, 1, null, '4420 Slocan Street', 'Vancouver', 'V5R 2A3',
    'Riverbend Developments Inc.'),
  (33, 'Custom home at 3155 Edgemont Boulevard', 'lost', 11, 'single_family', 130, 'referral', 'David Chen',
    'david.chen@example.test', '+16045550139', 'timing', 0, 1180000, 1250000, -45, null, 2, null,
    '3155 Edgemont Boulevard', 'North Vancouver', 'V7R 2N8', null),
  (34, 'Laneway house at 1856 East 3rd Avenue', 'lost', null, 'single_family', 150, 'website', 'Sam Whitaker',
    'sam.whitaker@example.test', null, 'no_reply', 0, null, 380000, null, null, 5, null, '1856 East 3rd Avenue',
    'Vancouver', 'V5N 1H8', null),
  (35, 'Townhomes at 15299 68 Avenue', 'lost', 5, 'multi_family', 175, 'repeat_gc', 'Claire Dubois',
    'claire@summitridge.example.test', '+16045550133', 'went_elsewhere', 0, 5200000, 5500000, null, null, 1, null,
    '15299 68 Avenue', 'Surrey', 'V3S 2B9', null),
  (36, 'Addition at 611 Foster Avenue', 'lost', null, 'single_family', 205, 'other', 'Nadia Petrov', null,
    '+16045550336', 'price', 0, 182000, 190000, null, null, 2, null, '611 Foster Avenue', 'Coquitlam', 'V3J 2L9', null),
  (37, 'Duplex at 5711 Rumble Street', 'lost', null, 'multi_family', 240, 'permit', 'Hugo Brandt',
    'hugo.brandt@example.test', '+16045550337', 'went_elsewhere', 0, 940000, 1000000, null, null, 1, null,
    '5711 Rumble Street', 'Burnaby', 'V5J 2B7', 'Seaside Living Corp.'),
  (38, 'New home at 24620 104 Avenue', 'lost', 18, 'single_family', 270, 'repeat_gc', 'Grace Thiessen',
    'grace@fvhomes.example.test', '+16045550146', 'price', 0, 1320000, 1400000, null, null, 5, null,
    '24620 104 Avenue', 'Maple Ridge', 'V2W 1H8', null),
  (39, 'Garage and suite at 3045 Point Grey Road', 'lost', null, 'other', 300, 'website', 'Alice Fontaine',
    'alice.fontaine@example.test', '+16045550339', 'no_reply', 0, null, 240000, null, null, 2, null,
    '3045 Point Grey Road', 'Vancouver', 'V6K 1A8', null),
  (40, 'Custom home at 1320 Marine Drive', 'lost', 4, 'single_family', 330, 'referral', 'Anita Patel',
    'anita.patel@example.test', '+16045550132', 'timing', 0, 1450000, 1500000, null, null, 1, null,
    '1320 Marine Drive', 'North Vancouver', 'V7P 1T3', null),
  (41, 'Fourplex at 10320 King George Boulevard', 'lost', null, 'multi_family', 365, 'permit', 'Raymond Ng',
    'raymond.ng@example.test', '+16045550341', 'went_elsewhere', 0, 1690000, 1750000, null, null, 0, null,
    '10320 King George Boulevard', 'Surrey', 'V3T 2W5', 'Mountainview Custom Builders'),
  (42, 'Renovation at 720 Sixth Avenue', 'lost', 9, 'commercial', 400, 'repeat_gc', 'Gurpreet Dhillon',
    'gurpreet@fraserview.example.test', '+16045550137', 'price', 0, 610000, 650000, null, null, 2, null,
    '720 Sixth Avenue', 'New Westminster', 'V3L 1Y5', null),
  (43, 'Laneway house at 6830 Inverness Street', 'lost', null, 'single_family', 440, 'website', 'Tara Quinn',
    null, '+16045550343', 'other', 0, null, 360000, null, null, 5, null, '6830 Inverness Street', 'Vancouver',
    'V5X 4E3', null),
  (44, 'Duplex at 3460 Victoria Drive', 'lost', 12, 'multi_family', 480, 'repeat_gc', 'Sofia Rossi',
    'sofia@tricityreno.example.test', '+16045550140', 'no_reply', 0, 880000, 920000, null, null, 1, null,
    '3460 Victoria Drive', 'Coquitlam', 'V3B 3J8', null),
  (45, 'New home at 1950 Ogden Street', 'lost', null, 'single_family', 530, 'permit', 'Kevin Osei',
    'kevin.osei@example.test', '+16045550345', 'price', 0, 1240000, 1300000, null, null, 2, null,
    '1950 Ogden Street', 'Port Coquitlam', 'V3C 1M7', 'Golden Ears Construction Ltd.'),
  (46, 'Townhomes at 8155 Ontario Street', 'lost', 13, 'multi_family', 590, 'repeat_gc', 'Luke Harmon',
    'luke@harmonsons.example.test', '+16045550141', 'timing', 0, 4350000, 4600000, null, null, 1, null,
    '8155 Ontario Street', 'Vancouver', 'V5X 3E8', null),
  (47, 'Addition at 4277 Sunshine Drive', 'lost', null, 'single_family', 640, 'referral', 'Bianca Russo',
    'bianca.russo@example.test', null, null, 0, null, 150000, null, null, 5, null, '4277 Sunshine Drive',
    'Coquitlam', 'V3J 7H3', null),
  (48, 'Custom home at 2295 Kings Avenue', 'lost', null, 'single_family', 690, 'website', 'Martin Falk',
    'martin.falk@example.test', '+16045550348', 'went_elsewhere', 0, 980000, 1050000, null, null, 2, null,
    '2295 Kings Avenue', 'West Vancouver', 'V7V 2C2', null);

insert into demo_leads
select gen_random_uuid(), 'a1000000-0000-4000-8000-000000000000', p.name, p.status,
  case when p.customer_n is not null then ('a5000000-0000-4000-8000-' || lpad(p.customer_n::text, 12, '0'))::uuid end,
  p.line1 || E'\n' || p.city || ' BC ' || p.postal,
  jsonb_build_object('line1', p.line1, 'line2', '', 'city', p.city, 'province', 'BC', 'postal_code', p.postal),
  p.job_type, null, current_date - p.age, p.source, p.contact, p.email, p.phone, p.lost_reason, p.probability,
  p.bid::bigint * 100, p.est::bigint * 100,
  current_date + p.follow_up, current_date + p.bid_due,
  case when p.owner_n > 0 then ('a2000000-0000-4000-8000-' || lpad(p.owner_n::text, 12, '0'))::uuid end,
  p.next_action,
  case when p.source = 'permit' then 'BP-' || to_char(current_date - p.age - 4, 'YYYY') || '-' || lpad((4000 + p.n * 37)::text, 5, '0') end,
  case when p.source = 'permit' then p.builder end
from demo_lead_plan p;

insert into public.leads (id, tenant_id, name, status, customer_id, site_address, address_parts, job_type, est_sqft,
  est_value_cents, source, bid_due_on, follow_up_on, owner_member_id, project_id, contact_name, contact_email, contact_phone,
  permit_snapshot, next_action, probability_pct, bid_cents, lost_reason, created_at, updated_at)
select l.id, l.tenant_id, l.name, l.status, l.customer_id, l.site_address, l.address_parts, l.job_type,
  1200 + abs(hashtext(l.name)) % 3800,
  l.est_value_cents, l.source, l.bid_due_on, l.follow_up_on, l.owner_member_id, l.project_id,
  l.contact_name, l.contact_email, l.contact_phone,
  -- The copy of the city permit a lead was saved from.
  case when l.source = 'permit' then jsonb_build_object(
    'address', coalesce(l.address_parts ->> 'line1', l.name), 'city', l.address_parts ->> 'city',
    'permit_number', l.permit_number, 'issued_on', l.created_day - 4,
    'value_cents', round(coalesce(l.est_value_cents, 80000000) * 0.9)::bigint,
    'builder_business', l.builder_business,
    'work_description', case l.job_type when 'multi_family' then 'New multiple dwelling' else 'New construction' end) end,
  l.next_action, l.probability, l.bid_cents, l.lost_reason,
  l.created_day + interval '9 hours', l.created_day + interval '9 hours'
from demo_leads l;

-- Timelines: a note when the lead came in, then calls, texts, e-mails, a
-- visit, the bid and each change of stage as far as the lead got, written
-- the way the lead page and the board write them.
create temporary table demo_activity on commit drop as
select l.id as lead_id, l.tenant_id, a.kind, a.body, a.outcome,
  -- Some leads get their first call the next day, others a few days later.
  l.created_day + a.day_after + case when a.stage > 0 then abs(hashtext(l.name)) % 4 else 0 end
    + interval '1 hour' * a.hour as at,
  coalesce(l.owner_member_id, 'a2000000-0000-4000-8000-000000000001') as by_member_id, l.contact_email, l.name
from demo_leads l
cross join lateral (select case l.status when 'new' then 0 when 'contacted' then 1 when 'quoted' then 2
  else 3 end as level,
  case when l.bid_cents is not null then 'Quoted' else 'Contacted' end as before_close) s
cross join lateral (values
  (0, 'note', case l.source when 'permit' then 'Saved from the city permit inbox.'
    when 'repeat_gc' then 'They called about their next job.' when 'referral' then 'Referred by a past customer.'
    when 'website' then 'Asked for a quote through the website.' else 'Came in by word of mouth.' end, null, 9, 0),
  (1, 'call', 'Introduced the crew and our schedule.', 'Left a message', 10, 1),
  (2, 'text', 'Sent our number and photos of past work.', 'Replied: call tomorrow', 15, 1),
  (3, 'call', 'Talked through the drawings and the timeline.', 'Asked for a site visit', 10, 1),
  (3, 'status_change', 'Stage changed from New to Contacted.', null, 11, 1),
  (4, 'email_sent', null, null, 11, 1),
  (7, 'visit', 'Walked the site with the owner.', 'Good fit', 14, 1),
  (13, 'bid_sent', 'Framing quote sent.', 'Quote sent by email', 16, 2),
  (13, 'status_change', 'Stage changed from Contacted to Quoted.', null, 17, 2),
  (21, 'call', 'Checked on the quote.', 'Decision next week', 10, 2),
  (30, 'status_change', 'Stage changed from ' || s.before_close || ' to ' || case l.status when 'won' then 'Won' else 'Lost' end || '.',
    null, 12, 3),
  (30, 'note', case l.status when 'won' then 'Signed. Start date to be booked.' else 'Lost: '
    || coalesce(replace(l.lost_reason, '_', ' '), 'no reason given') || '.' end, null, 13, 3)
) a (day_after, kind, body, outcome, hour, stage)
where (a.stage <= s.level and (a.stage < 3 or l.status in ('won', 'lost')))
  -- A lead lost before its quote skips the bid.
  and not (l.status = 'lost' and l.bid_cents is null and a.stage = 2)
  and l.created_day + a.day_after + case when a.stage > 0 then abs(hashtext(l.name)) % 4 else 0 end <= current_date
  and (a.kind <> 'email_sent' or l.contact_email is not null)
  and (a.kind <> 'text' or l.contact_phone is not null);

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
from demo_activity a
-- In time order: the first call, text, e-mail or visit dates the first contact.
order by a.at;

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
