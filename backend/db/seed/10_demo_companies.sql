-- Demo and test data: two fake companies and their fake people. Every
-- account's password is the psql variable seed_password (GX_SEED_PASSWORD).
-- Ids are fixed so that tests and people can refer to them.
--
--   a... ids belong to Alder Ridge Builders (company A), b... to Birchwood
--   Contracting (company B); users: a0 company A staff, b0 owner.b,
--   c0 multi, d0 invitee.

begin;

insert into auth.users (id, email, encrypted_password) values
  ('a0000000-0000-4000-8000-000000000001', 'owner@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf'))),
  ('a0000000-0000-4000-8000-000000000002', 'office@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf'))),
  ('a0000000-0000-4000-8000-000000000003', 'foreman@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf'))),
  ('a0000000-0000-4000-8000-000000000004', 'worker@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf'))),
  ('b0000000-0000-4000-8000-000000000001', 'owner.b@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf'))),
  ('c0000000-0000-4000-8000-000000000001', 'multi@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf'))),
  ('d0000000-0000-4000-8000-000000000001', 'invitee@example.test', extensions.crypt(:'seed_password', extensions.gen_salt('bf')));

insert into public.tenants (id, name) values
  ('a1000000-0000-4000-8000-000000000000', 'Alder Ridge Builders'),
  ('b1000000-0000-4000-8000-000000000000', 'Birchwood Contracting');

insert into public.tenant_modules (tenant_id, module, enabled) values
  ('a1000000-0000-4000-8000-000000000000', 'time_hours', true),
  ('a1000000-0000-4000-8000-000000000000', 'crm', true),
  ('a1000000-0000-4000-8000-000000000000', 'billing', true),
  ('a1000000-0000-4000-8000-000000000000', 'field_safety', true),
  ('b1000000-0000-4000-8000-000000000000', 'time_hours', true),
  ('b1000000-0000-4000-8000-000000000000', 'billing', true),
  ('b1000000-0000-4000-8000-000000000000', 'crm', false);

insert into public.workers (id, tenant_id, trade) values
  ('a6000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'Framer'),
  ('a6000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000', 'Labourer');

insert into public.memberships (id, tenant_id, user_id, role, worker_id) values
  ('a2000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000001', 'owner', null),
  ('a2000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000002', 'office', null),
  ('a2000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000003', 'foreman', 'a6000000-0000-4000-8000-000000000003'),
  ('a2000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000004', 'worker', 'a6000000-0000-4000-8000-000000000004'),
  ('a2000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000000', 'c0000000-0000-4000-8000-000000000001', 'office', null),
  ('b2000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'b0000000-0000-4000-8000-000000000001', 'owner', null),
  ('b2000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000000', 'c0000000-0000-4000-8000-000000000001', 'owner', null);

insert into public.profiles (id, tenant_id, member_id, user_id, display_name, phone) values
  ('a7000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000001', 'Olive Owner', '+16045550101'),
  ('a7000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000002', 'a0000000-0000-4000-8000-000000000002', 'Oscar Office', '+16045550102'),
  ('a7000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000003', 'a0000000-0000-4000-8000-000000000003', 'Fern Foreman', '+16045550103'),
  ('a7000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a0000000-0000-4000-8000-000000000004', 'Wes Worker', null),
  ('a7000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000005', 'c0000000-0000-4000-8000-000000000001', 'Max Multi', null),
  ('b7000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000001', 'b0000000-0000-4000-8000-000000000001', 'Bea Birchwood', '+12505550111'),
  ('b7000000-0000-4000-8000-000000000002', 'b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000002', 'c0000000-0000-4000-8000-000000000001', 'Max Multi', null);

insert into public.customers (id, tenant_id, name, customer_type, contact_name, contact_phone, contact_email,
  billing_address, address_parts, gst_number, payment_terms_days) values
  ('a5000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'Fakeview Developments Ltd', 'developer',
    'Dana Sample', '+16045550199', 'dana@fakeview.example.test', E'100 Example Road\nSurrey BC V3S 0A1',
    '{"line1": "100 Example Road", "line2": "", "city": "Surrey", "province": "BC", "postal_code": "V3S 0A1"}',
    '123456789RT0001', 30),
  ('a5000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'Sample GC Inc.', 'general_contractor',
    null, null, null, null, null, null, 45),
  ('b5000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'Testwood Homes', 'homeowner',
    'Terry Test', null, 'terry@testwood.example.test', null, null, null, 30);

insert into public.projects (id, tenant_id, name, status, customer_id, start_date, end_date, color, permit_number, on_hold) values
  ('a3000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'Harbourview Duplex', 'active',
    'a5000000-0000-4000-8000-000000000001', '2026-09-01', '2027-03-31', 'blue', 'BP-2026-0042', false),
  ('a3000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'Maple Lane Renovation', 'active',
    'a5000000-0000-4000-8000-000000000002', '2026-11-15', null, 'green', null, true),
  ('a3000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'Cedar Street Garage', 'closed',
    null, '2026-03-01', '2026-06-30', null, null, false),
  ('b3000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'Birch Hollow Cabin', 'active',
    'b5000000-0000-4000-8000-000000000001', '2026-10-01', null, 'amber', null, false);

insert into public.project_sites (id, tenant_id, project_id, name, address_parts, site_address, contact_name, contact_phone,
  site_contact, known_hazards, lat, lng, radius_m) values
  ('a4000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000001',
    'Harbourview Duplex', '{"line1": "200 Sample Street", "line2": "", "city": "Surrey", "province": "BC", "postal_code": "V3S 0B2"}',
    E'200 Sample Street\nSurrey BC V3S 0B2', 'Fern Foreman', '+16045550103', null,
    '{"Fall from height","Overhead power line"}', 49.1044, -122.8011, 150),
  ('a4000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000002',
    'Maple Lane Renovation', null, '300 Placeholder Lane, Langley', null, null, 'Site office, ask for Dana', '{}', null, null, null),
  ('a4000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000003',
    'Cedar Street Garage', null, null, null, null, null, '{}', null, null, null),
  ('b4000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'b3000000-0000-4000-8000-000000000001',
    'Birch Hollow Cabin', '{"line1": "400 Imaginary Road", "line2": "", "city": "Kelowna", "province": "BC", "postal_code": "V1Y 0C3"}',
    E'400 Imaginary Road\nKelowna BC V1Y 0C3', null, null, null, '{"Steep slope"}', null, null, null);

insert into public.project_assignments (tenant_id, member_id, project_id) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000001'),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001'),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000002'),
  ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000002', 'b3000000-0000-4000-8000-000000000001');

-- The invite link token is 5eed00000000000000000000000000a1; only its hash
-- is stored.
insert into public.invites (id, tenant_id, email, display_name, role, token_hash, invited_by) values
  ('a8000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', 'invitee@example.test', 'Ivy Invitee',
    'office', encode(extensions.digest('5eed00000000000000000000000000a1', 'sha256'), 'hex'),
    'a0000000-0000-4000-8000-000000000001');

insert into public.invite_projects (tenant_id, invite_id, project_id) values
  ('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-000000000001', 'a3000000-0000-4000-8000-000000000001');

commit;
