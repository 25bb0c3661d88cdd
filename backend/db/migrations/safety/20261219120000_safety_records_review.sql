-- The office's review of a safety record, and what the forms pages need to
-- refresh cheaply: when each received form, photo and held form last
-- changed, so a refresh reads only those rows.

-- ---------------------------------------------------------------- change times

alter table public.field_records add column updated_at timestamptz not null default now();
alter table public.field_attachments add column updated_at timestamptz not null default now();
alter table public.field_quarantine add column updated_at timestamptz not null default now();

-- Rows already there last changed when they were received, checked or
-- decided. Stamping them all with this migration's time instead would make
-- every refresh read them all again as "changed".
update public.field_records set updated_at = received_at;
update public.field_attachments set updated_at = coalesce(last_checked_at, finalized_at, created_at);
update public.field_quarantine set updated_at = coalesce(reviewed_at, received_at);

create trigger trg_field_records_updated_at before update on public.field_records
  for each row execute function app.touch_updated_at();
create trigger trg_field_attachments_updated_at before update on public.field_attachments
  for each row execute function app.touch_updated_at();
create trigger trg_field_quarantine_updated_at before update on public.field_quarantine
  for each row execute function app.touch_updated_at();

create index idx_field_records_tenant_id_updated_at on public.field_records (tenant_id, updated_at);
create index idx_field_attachments_tenant_id_updated_at on public.field_attachments (tenant_id, updated_at);
create index idx_field_quarantine_tenant_id_updated_at on public.field_quarantine (tenant_id, updated_at);

-- The missing photos page reads every photo still waiting, however many
-- the company has in all.
create index idx_field_attachments_tenant_id_pending on public.field_attachments (tenant_id, id)
  where state = 'pending';

-- The records list filters by type and project and pages newest first.
create index idx_field_records_tenant_id_project_id_received_at
  on public.field_records (tenant_id, project_id, received_at desc, id);

-- ---------------------------------------------------------------- review

-- Marks a record reviewed by the caller, once. FLHAs, toolbox talks,
-- incidents and inspections are reviewed; a sign-off is complete when it is
-- signed. Answers the review.
create function public.review_field_record(p_tenant_id uuid, p_op_id uuid, p_note text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_record public.field_records%rowtype;
  -- Trimmed of every kind of white space at the ends, as the page counts it.
  v_note text := nullif(regexp_replace(coalesce(p_note, ''), '^\s+|\s+$', '', 'g'), '');
  v_review public.field_reviews%rowtype;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff review safety records.' using errcode = '42501';
  end if;
  -- The record's lock makes two reviews at once wait for each other, so the
  -- second is refused with the sentence below rather than a key error.
  select r.* into v_record from public.field_records r
  where r.tenant_id = p_tenant_id and r.id = p_op_id for update;
  if not found then
    raise exception 'this record is not in this company.' using errcode = 'P0002';
  end if;
  if v_record.record_type not in ('flha', 'toolbox', 'incident', 'inspection') then
    raise exception 'only FLHAs, toolbox talks, incidents and inspections are reviewed; a sign-off stands as signed.'
      using errcode = '22023';
  end if;
  if exists (select 1 from public.field_reviews v where v.op_id = p_op_id) then
    raise exception 'this record was already reviewed; a review cannot be changed.' using errcode = '22023';
  end if;
  if char_length(v_note) > 1000 then
    raise exception 'the note is too long (1000 characters at most).' using errcode = '22023';
  end if;

  insert into public.field_reviews (tenant_id, op_id, note, reviewed_by, reviewer_member_id)
  values (p_tenant_id, p_op_id, v_note, auth.uid(),
    (select m.id from public.memberships m where m.tenant_id = p_tenant_id and m.user_id = auth.uid()))
  returning * into v_review;
  return jsonb_build_object('op_id', v_review.op_id, 'note', v_review.note, 'reviewed_by', v_review.reviewed_by,
    'reviewer_member_id', v_review.reviewer_member_id, 'reviewed_at', v_review.reviewed_at);
end
$$;
revoke execute on function public.review_field_record(uuid, uuid, text) from public, anon;
grant execute on function public.review_field_record(uuid, uuid, text) to authenticated, service_role;
