-- Forms arriving from the crews' phones, the office's decision on held
-- forms, and the photo check's bookkeeping.
--
-- A phone submits a form once per form id (retries answer the same), with
-- the fingerprint it showed the worker and the photos it will upload. A
-- form from someone whose access has ended is held for the office instead
-- of becoming a record; the office accepts it as evidence (it becomes a
-- record under the same form id) or rejects it, once.

-- The fingerprint the phone declared for each photo, and when the backend
-- last looked at the arrived file.
alter table public.field_attachments
  add column sha256 text,
  add column last_checked_at timestamptz,
  add constraint chk_field_attachments_sha256 check (sha256 ~ '^[0-9a-f]{64}$');
create index idx_field_attachments_storage_path_pending on public.field_attachments (storage_path)
  where state = 'pending';

-- ---------------------------------------------------------------- intake

-- The photos a form declares, checked: a list of {id, mime, size_bytes,
-- sha256}. Answers them as rows, or refuses the whole list.
create function app.field_declared_photos(p_attachments jsonb)
returns table (id uuid, mime text, size_bytes bigint, sha256 text)
language plpgsql immutable
set search_path = ''
as $$
declare
  v_item jsonb;
  v_ids uuid[] := '{}';
begin
  if p_attachments is null or jsonb_typeof(p_attachments) = 'null' then
    return;
  end if;
  if jsonb_typeof(p_attachments) <> 'array' then
    raise exception 'the photos must come as a list.' using errcode = '22023';
  end if;
  if jsonb_array_length(p_attachments) > 20 then
    raise exception 'a form can declare at most 20 photos.' using errcode = '22023';
  end if;
  for v_item in select value from jsonb_array_elements(p_attachments) loop
    if jsonb_typeof(v_item) <> 'object'
      or coalesce(v_item ->> 'id', '') !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
      raise exception 'each photo needs its photo ID in lower case.' using errcode = '22023';
    end if;
    if coalesce(v_item ->> 'mime', '') !~ '^image/[a-z0-9.+-]{1,40}$' then
      raise exception 'photo % is not declared as an image.', v_item ->> 'id' using errcode = '22023';
    end if;
    if jsonb_typeof(v_item -> 'size_bytes') is distinct from 'number'
      or (v_item ->> 'size_bytes') !~ '^[0-9]{1,9}$'
      or (v_item ->> 'size_bytes')::bigint not between 1 and 20971520 then
      raise exception 'photo % needs its size in bytes, at most 20 MB.', v_item ->> 'id' using errcode = '22023';
    end if;
    if coalesce(v_item ->> 'sha256', '') !~ '^[0-9a-f]{64}$' then
      raise exception 'photo % needs its SHA-256 fingerprint as 64 lower-case hex digits.', v_item ->> 'id'
        using errcode = '22023';
    end if;
    if (v_item ->> 'id')::uuid = any (v_ids) then
      raise exception 'photo % is declared twice.', v_item ->> 'id' using errcode = '22023';
    end if;
    v_ids := v_ids || (v_item ->> 'id')::uuid;
    id := (v_item ->> 'id')::uuid;
    mime := v_item ->> 'mime';
    size_bytes := (v_item ->> 'size_bytes')::bigint;
    sha256 := v_item ->> 'sha256';
    return next;
  end loop;
end
$$;
revoke execute on function app.field_declared_photos(jsonb) from public;

-- What the phone gets back: where each photo still waiting goes.
create function app.field_intake_answer(p_op_id uuid, p_outcome text) returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object('op_id', p_op_id, 'outcome', p_outcome,
    'uploads', coalesce((select jsonb_agg(jsonb_build_object('id', a.id, 'bucket', 'field', 'path', a.storage_path)
      order by a.created_at, a.id)
      from public.field_attachments a where a.op_id = p_op_id and a.state = 'pending'), '[]'::jsonb))
$$;
revoke execute on function app.field_intake_answer(uuid, text) from public;

-- The phone's Submit. The author is the signed-in caller, never a value the
-- phone names. Answers {op_id, outcome: received | held, uploads}.
create function public.field_submit_form(
  p_tenant_id uuid,
  p_op_id uuid,
  p_project_id uuid,
  p_record_type text,
  p_schema_version integer,
  p_payload jsonb,
  p_submission_hash text,
  p_created_at_device timestamptz,
  p_sent_at_device timestamptz default null,
  p_time_zone text default null,
  p_supersedes_op_id uuid default null,
  p_attachments jsonb default '[]'
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_author uuid := auth.uid();
  v_member public.memberships%rowtype;
  v_project public.projects%rowtype;
  v_record public.field_records%rowtype;
  v_held public.field_quarantine%rowtype;
  v_hold_reason text;
  v_photo_count integer;
  v_verified boolean;
begin
  if v_author is null then
    raise exception 'sign in to send forms.' using errcode = '42501';
  end if;
  select m.* into v_member from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = v_author for share;
  if not found then
    raise exception 'you are not a member of this company.' using errcode = '42501';
  end if;
  if p_op_id is null then
    raise exception 'the form needs its form ID.' using errcode = '22023';
  end if;

  -- A phone that lost the answer sends the same form again: it gets the
  -- same answer, and nothing is stored twice.
  perform pg_advisory_xact_lock(hashtextextended('field form ' || p_op_id::text, 0));
  select r.* into v_record from public.field_records r where r.id = p_op_id;
  if found then
    if v_record.tenant_id = p_tenant_id and v_record.author_id = v_author
      and v_record.submission_hash = p_submission_hash then
      return app.field_intake_answer(p_op_id, 'received');
    end if;
    raise exception 'this form ID was already used for another form.' using errcode = '22023';
  end if;
  select q.* into v_held from public.field_quarantine q where q.id = p_op_id;
  if found then
    if v_held.tenant_id = p_tenant_id and v_held.author_id = v_author and v_held.submission_hash = p_submission_hash then
      return app.field_intake_answer(p_op_id, case v_held.review_status when 'accepted' then 'received' else 'held' end);
    end if;
    raise exception 'this form ID was already used for another form.' using errcode = '22023';
  end if;

  if p_record_type is null or p_record_type not in ('flha', 'toolbox', 'incident', 'inspection') then
    raise exception 'the phone can send hazard assessments, toolbox talks, incidents and inspections only.'
      using errcode = '22023';
  end if;
  if p_schema_version is null or p_schema_version < 1 then
    raise exception 'the form needs its layout version.' using errcode = '22023';
  end if;
  if p_payload is null or jsonb_typeof(p_payload) <> 'object' then
    raise exception 'the form''s contents must be an object.' using errcode = '22023';
  end if;
  if coalesce(p_submission_hash, '') !~ '^[0-9a-f]{64}$' then
    raise exception 'the form needs its fingerprint as 64 lower-case hex digits.' using errcode = '22023';
  end if;
  if p_created_at_device is null then
    raise exception 'the form needs the time the phone made it.' using errcode = '22023';
  end if;
  if char_length(p_time_zone) > 64 then
    raise exception 'the time zone name is too long.' using errcode = '22023';
  end if;

  select p.* into v_project from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id;
  if not found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;

  if v_member.status <> 'active' then
    v_hold_reason := 'The author''s access to the company had ended when the form arrived.';
  else
    -- Owners and office may file on any project of theirs; crews only on
    -- the projects they are on.
    if app.role_rank(v_member.role) < 3 and not exists (
      select 1 from public.project_assignments a where a.member_id = v_member.id and a.project_id = p_project_id
    ) then
      raise exception 'you are not on this project, so you cannot send forms for it.' using errcode = '42501';
    end if;
    if v_project.status <> 'active' then
      v_hold_reason := 'The project on the form is closed.';
    end if;
  end if;

  if v_hold_reason is not null then
    insert into public.field_quarantine (id, tenant_id, author_id, project_id, envelope, reason, created_at_device,
      submission_hash)
    values (p_op_id, p_tenant_id, v_author, p_project_id,
      jsonb_build_object('op_id', p_op_id, 'record_type', p_record_type, 'schema_version', p_schema_version,
        'payload', p_payload, 'attachments', coalesce(p_attachments, '[]'::jsonb), 'time_zone', p_time_zone,
        'supersedes_op_id', p_supersedes_op_id, 'sent_at_device', p_sent_at_device),
      v_hold_reason, p_created_at_device, p_submission_hash);
    insert into public.field_attachments (id, tenant_id, op_id, author_id, state, mime, storage_path, size_bytes, sha256)
    select d.id, p_tenant_id, p_op_id, v_author, 'quarantined', d.mime,
      p_tenant_id::text || '/' || p_op_id::text || '/' || d.id::text, d.size_bytes, d.sha256
    from app.field_declared_photos(p_attachments) d;
    return app.field_intake_answer(p_op_id, 'held');
  end if;

  -- The device time counts as checked when the phone's clock agreed with
  -- ours (within 5 minutes) as it sent, and the form was made before that.
  v_verified := p_sent_at_device is not null
    and abs(extract(epoch from (now() - p_sent_at_device))) <= 300
    and p_created_at_device <= p_sent_at_device + interval '1 minute';

  insert into public.field_attachments (id, tenant_id, op_id, author_id, state, mime, storage_path, size_bytes, sha256)
  select d.id, p_tenant_id, p_op_id, v_author, 'pending', d.mime,
    p_tenant_id::text || '/' || p_op_id::text || '/' || d.id::text, d.size_bytes, d.sha256
  from app.field_declared_photos(p_attachments) d;
  get diagnostics v_photo_count = row_count;

  insert into public.field_records (id, tenant_id, project_id, record_type, author_id, author_member_id, schema_version,
    payload, status, submission_hash, created_at_device, device_time_verified, time_zone, supersedes_op_id)
  values (p_op_id, p_tenant_id, p_project_id, p_record_type, v_author, v_member.id, p_schema_version, p_payload,
    case when v_photo_count > 0 then 'pending' else 'complete' end, p_submission_hash, p_created_at_device,
    v_verified, p_time_zone, p_supersedes_op_id);
  return app.field_intake_answer(p_op_id, 'received');
exception
  when unique_violation then
    -- A photo ID that another form already holds.
    raise exception 'a photo ID on this form was already used.' using errcode = '22023';
end
$$;
revoke execute on function public.field_submit_form(uuid, uuid, uuid, text, integer, jsonb, text, timestamptz,
  timestamptz, text, uuid, jsonb) from public, anon;
grant execute on function public.field_submit_form(uuid, uuid, uuid, text, integer, jsonb, text, timestamptz,
  timestamptz, text, uuid, jsonb) to authenticated, service_role;

-- ---------------------------------------------------------------- office decision

-- Accepts a held form as evidence or rejects it. A decision is final.
create function public.review_quarantine(p_tenant_id uuid, p_op_id uuid, p_decision text, p_note text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_held public.field_quarantine%rowtype;
  v_note text := nullif(left(btrim(coalesce(p_note, '')), 500), '');
  v_record_type text;
  v_photos integer;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff decide on held forms.' using errcode = '42501';
  end if;
  if p_decision is null or p_decision not in ('accepted', 'rejected') then
    raise exception 'the decision must be accepted or rejected.' using errcode = '22023';
  end if;
  select q.* into v_held from public.field_quarantine q where q.tenant_id = p_tenant_id and q.id = p_op_id for update;
  if not found then
    raise exception 'this form is not held for review in this company.' using errcode = 'P0002';
  end if;
  if v_held.review_status <> 'pending' then
    raise exception 'this form was already %; a decision cannot be changed.', v_held.review_status
      using errcode = '22023';
  end if;

  update public.field_quarantine q
  set review_status = p_decision, review_note = v_note, reviewed_by = auth.uid(), reviewed_at = now()
  where q.id = p_op_id;

  if p_decision = 'rejected' then
    return;
  end if;

  -- Accepted: the form becomes a record under its own form id, exactly as
  -- the phone froze it; its photos may now be uploaded and checked.
  update public.field_attachments a set state = 'pending'
  where a.tenant_id = p_tenant_id and a.op_id = p_op_id and a.state = 'quarantined';
  get diagnostics v_photos = row_count;
  v_record_type := coalesce(v_held.envelope ->> 'record_type', 'flha');
  if v_record_type not in ('flha', 'toolbox', 'incident', 'inspection') then
    v_record_type := 'flha';
  end if;
  insert into public.field_records (id, tenant_id, project_id, record_type, author_id, author_member_id, schema_version,
    payload, status, submission_hash, created_at_device, device_time_verified, time_zone, supersedes_op_id)
  values (p_op_id, p_tenant_id, v_held.project_id, v_record_type, v_held.author_id,
    (select m.id from public.memberships m where m.tenant_id = p_tenant_id and m.user_id = v_held.author_id),
    greatest(coalesce((v_held.envelope ->> 'schema_version')::integer, 1), 1),
    coalesce(v_held.envelope -> 'payload', '{}'::jsonb),
    case when v_photos > 0 then 'pending' else 'complete' end,
    v_held.submission_hash, v_held.created_at_device, false,
    left(v_held.envelope ->> 'time_zone', 64),
    (v_held.envelope ->> 'supersedes_op_id')::uuid);
end
$$;
revoke execute on function public.review_quarantine(uuid, uuid, text, text) from public, anon;
grant execute on function public.review_quarantine(uuid, uuid, text, text) to authenticated, service_role;

-- ---------------------------------------------------------------- photo check

-- Photos still waiting whose file has arrived and that nobody looked at in
-- the last 5 minutes. Handing them out counts as looking, so two checkers
-- running at once never test the same file.
create function app.field_photos_due(p_limit integer)
returns table (id uuid, storage_path text, mime text, size_bytes bigint, sha256 text)
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  return query
  with due as (
    select a.id from public.field_attachments a
    where a.state = 'pending'
      and (a.last_checked_at is null or a.last_checked_at <= now() - interval '5 minutes')
      and exists (select 1 from storage.objects o where o.bucket_id = 'field' and o.name = a.storage_path)
    order by a.created_at, a.id
    limit least(greatest(coalesce(p_limit, 100), 0), 1000)
    for update of a skip locked
  )
  update public.field_attachments a set last_checked_at = now()
  from due where a.id = due.id
  returning a.id, a.storage_path, a.mime, a.size_bytes, a.sha256;
end
$$;

-- The result of one photo's check: null means it passed.
create function app.field_photo_finish(p_id uuid, p_error text) returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_photo public.field_attachments%rowtype;
begin
  select a.* into v_photo from public.field_attachments a where a.id = p_id for update;
  if not found then
    raise exception 'no photo with this ID was declared.' using errcode = 'P0002';
  end if;
  -- A second answer for a photo already settled changes nothing.
  if v_photo.state <> 'pending' then
    return;
  end if;

  if p_error is not null then
    update public.field_attachments a
    set finalize_failures = coalesce(a.finalize_failures, 0) + 1,
      last_finalize_error = coalesce(nullif(left(btrim(p_error), 1000), ''), 'The photo failed its check.'),
      last_checked_at = now()
    where a.id = p_id;
    return;
  end if;

  update public.field_attachments a set state = 'complete', finalized_at = now(), last_checked_at = now()
  where a.id = p_id;
  -- The form is complete once none of its photos is still waiting.
  update public.field_records r set status = 'complete'
  where r.tenant_id = v_photo.tenant_id and r.id = v_photo.op_id and r.status = 'pending'
    and not exists (select 1 from public.field_attachments a
      where a.tenant_id = v_photo.tenant_id and a.op_id = v_photo.op_id and a.state <> 'complete');
end
$$;

revoke execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text)
  from public, anon, authenticated;
grant execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text) to service_role;

-- On the hosted service the rule for uploads and links of field photos lives
-- in the app's own schema (app.stored_file_may), since the storage schema is
-- the service's; the local backend keeps its copy in storage.gx_may_field.
