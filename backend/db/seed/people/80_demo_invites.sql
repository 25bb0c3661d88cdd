-- Alder Ridge Builders' invitations besides the seeded open one: a crew
-- invite sent this week, one nobody used in time, and one cancelled. Their
-- link tokens are not known to anyone; only hashes are stored.
--
-- Loading the demo twice is harmless: the file stops when its rows are there.

select exists (select 1 from public.invites where id = 'a8000000-0000-4000-8000-000000000002') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo invites are already loaded.'
\quit
\endif

begin;

insert into public.invites (id, tenant_id, email, display_name, role, token_hash, invited_by, created_at, sent_at,
  send_count, expires_at, revoked_at) values
  ('a8000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'dale.drywall@example.test',
    'Dale Drywall', 'worker', encode(extensions.digest('demo invite 2', 'sha256'), 'hex'),
    'a0000000-0000-4000-8000-000000000002', now() - interval '2 days', now() - interval '2 days', 1,
    now() + interval '5 days', null),
  ('a8000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', 'priya.patel@example.test',
    'Priya Patel', 'foreman', encode(extensions.digest('demo invite 3', 'sha256'), 'hex'),
    'a0000000-0000-4000-8000-000000000001', now() - interval '20 days', now() - interval '18 days', 2,
    now() - interval '13 days', null),
  ('a8000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000', 'gus.mistake@example.test',
    'Gus Typo', 'worker', encode(extensions.digest('demo invite 4', 'sha256'), 'hex'),
    'a0000000-0000-4000-8000-000000000002', now() - interval '9 days', now() - interval '9 days', 1,
    now() - interval '2 days', now() - interval '9 days');

insert into public.invite_projects (tenant_id, invite_id, project_id) values
  ('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-000000000002', 'a3000000-0000-4000-8000-000000000002'),
  ('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000001');

commit;
