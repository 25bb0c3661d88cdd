-- A sign-off from the phone: the worker read a library document on their
-- own phone and signed it. The form is kept as a sign-off record and the
-- signature in member_acks in one step, so Onboarding and the phone's lock
-- follow it at once.

-- The author is the signed-in caller, never a value the phone names.
-- Answers {op_id, outcome: received, uploads: []}, as a form sent does.
create function public.field_sign_document(
  p_tenant_id uuid,
  p_op_id uuid,
  p_template_id uuid,
  p_payload jsonb,
  p_submission_hash text,
  p_created_at_device timestamptz,
  p_sent_at_device timestamptz default null,
  p_time_zone text default null
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_author uuid := auth.uid();
  v_member public.memberships%rowtype;
  v_document public.library_templates%rowtype;
  v_record public.field_records%rowtype;
  v_verified boolean;
begin
  if v_author is null then
    raise exception 'sign in to sign documents.' using errcode = '42501';
  end if;
  select m.* into v_member from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = v_author for share;
  if not found then
    raise exception 'you are not a member of this company.' using errcode = '42501';
  end if;
  if v_member.status <> 'active' then
    raise exception 'your access to this company has ended, so you cannot sign its documents.' using errcode = '42501';
  end if;
  if p_op_id is null then
    raise exception 'the form needs its form ID.' using errcode = '22023';
  end if;

  -- A phone that lost the answer signs again with the same form: it gets
  -- the same answer, and nothing is stored twice.
  perform pg_advisory_xact_lock(hashtextextended('field form ' || p_op_id::text, 0));
  select r.* into v_record from public.field_records r where r.id = p_op_id;
  if found then
    if v_record.tenant_id = p_tenant_id and v_record.author_id = v_author
      and v_record.submission_hash = p_submission_hash then
      return app.field_intake_answer(p_op_id, 'received');
    end if;
    raise exception 'this form ID was already used for another form.' using errcode = '22023';
  end if;
  if exists (select 1 from public.field_quarantine q where q.id = p_op_id) then
    raise exception 'this form ID was already used for another form.' using errcode = '22023';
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

  select t.* into v_document from public.library_templates t where t.tenant_id = p_tenant_id and t.id = p_template_id;
  if not found then
    raise exception 'this document is not in this company.' using errcode = 'P0002';
  end if;
  if v_document.record_type not in ('orientation', 'swp') then
    raise exception 'only the orientation and safe work procedures are signed this way; a toolbox talk is signed on the foreman''s phone.'
      using errcode = '22023';
  end if;

  v_verified := p_sent_at_device is not null
    and abs(extract(epoch from (now() - p_sent_at_device))) <= 300
    and p_created_at_device <= p_sent_at_device + interval '1 minute';

  -- The version signed is the one the phone had, current or not: an older
  -- one leaves the person with the newer one still to sign.
  insert into public.field_records (id, tenant_id, project_id, record_type, author_id, author_member_id, schema_version,
    template_id, template_version, template_current, payload, status, submission_hash, created_at_device,
    device_time_verified, time_zone)
  values (p_op_id, p_tenant_id, null, 'doc_ack', v_author, v_member.id, 1, v_document.id, v_document.version,
    v_document.is_current, p_payload || jsonb_build_object('template_key', v_document.template_key), 'complete',
    p_submission_hash, p_created_at_device, v_verified, p_time_zone);
  -- Signing a version already signed keeps the first signature.
  insert into public.member_acks (tenant_id, member_id, template_key, doc_kind, version, op_id, signed_at)
  values (p_tenant_id, v_member.id, v_document.template_key, v_document.record_type, v_document.version, p_op_id,
    case when v_verified then p_created_at_device else now() end)
  on conflict (member_id, template_key, version) do nothing;
  return app.field_intake_answer(p_op_id, 'received');
end
$$;
revoke execute on function public.field_sign_document(uuid, uuid, uuid, jsonb, text, timestamptz, timestamptz, text)
  from public, anon;
grant execute on function public.field_sign_document(uuid, uuid, uuid, jsonb, text, timestamptz, timestamptz, text)
  to authenticated, service_role;
