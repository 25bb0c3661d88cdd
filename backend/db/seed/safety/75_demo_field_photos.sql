-- A form that came in this morning with a photo that failed its check twice
-- and one that never arrived, so the missing photos page has one of each.

select exists (select 1 from public.field_records where id = 'a9500000-0000-4000-8000-000000000001') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo photo problems are already loaded.'
\quit
\endif

begin;

insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_id, author_member_id,
  schema_version, payload, status, submission_hash, created_at_device, device_time_verified, time_zone)
values ('a9500000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000',
  'a3000000-0000-4000-8000-000000000001', 'flha', now() - interval '40 minutes', 'a0000000-0000-4000-8000-000000000004',
  'a2000000-0000-4000-8000-000000000004', 2,
  '{"task": "Setting floor joists", "hazards": ["Fall from height", "Lifting"], "ppe": ["Hard hat", "Boots"]}',
  'pending', encode(extensions.digest('a9500000-0000-4000-8000-000000000001', 'sha256'), 'hex'),
  now() - interval '42 minutes', true, 'America/Vancouver');

insert into public.field_attachments (id, tenant_id, op_id, author_id, state, mime, storage_path, size_bytes, sha256,
  created_at, finalize_failures, last_finalize_error, last_checked_at)
select p.id, 'a1000000-0000-4000-8000-000000000000', 'a9500000-0000-4000-8000-000000000001',
  'a0000000-0000-4000-8000-000000000004', 'pending', 'image/jpeg',
  'a1000000-0000-4000-8000-000000000000/a9500000-0000-4000-8000-000000000001/' || p.id, p.size,
  encode(extensions.digest(p.id::text, 'sha256'), 'hex'), now() - interval '40 minutes', p.failures, p.error,
  case when p.failures > 0 then now() - interval '3 minutes' end
from (values
  ('a9600000-0000-4000-8000-000000000001'::uuid, 1840000, 2,
    'The file''s fingerprint does not match the one the phone declared.'),
  ('a9600000-0000-4000-8000-000000000002'::uuid, 2210000, 0, null)
) p (id, size, failures, error);

commit;
