-- The demo's forms, photos and held forms last changed when they were
-- received, checked or decided, not when the seed wrote them: the forms
-- pages refresh by these times, and read as changed only what really is.

select not exists (select 1 from public.field_records
  where tenant_id = 'a1000000-0000-4000-8000-000000000000' and updated_at > received_at + interval '1 hour')
  as demo_loaded \gset
\if :demo_loaded
\echo 'The demo change times are already set.'
\quit
\endif

begin;
-- Setting the times is not a change of the rows: the triggers that stamp
-- changes stay out of it.
set local session_replication_role = replica;
update public.field_records set updated_at = received_at
where tenant_id in ('a1000000-0000-4000-8000-000000000000', 'b1000000-0000-4000-8000-000000000000');
update public.field_attachments set updated_at = coalesce(last_checked_at, finalized_at, created_at)
where tenant_id in ('a1000000-0000-4000-8000-000000000000', 'b1000000-0000-4000-8000-000000000000');
update public.field_quarantine set updated_at = coalesce(reviewed_at, received_at)
where tenant_id in ('a1000000-0000-4000-8000-000000000000', 'b1000000-0000-4000-8000-000000000000');
commit;
