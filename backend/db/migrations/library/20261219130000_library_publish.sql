-- Publishing a safety document: a new numbered version of its key, which
-- becomes the key's only current version. Older versions are never changed,
-- so a signed form keeps pointing at the very text that was signed.

-- The size of a document body as the page measures it: its JSON text without
-- any white space between the parts, in UTF-8. jsonb prints one space after
-- every colon and after every comma between elements; those are taken off.
create function app.json_compact_bytes(p_value jsonb) returns bigint
language sql immutable parallel safe
set search_path = ''
as $$
  with recursive node (value) as (
    select p_value
    union all
    select child.value
    from node n
    cross join lateral (
      select e.value from jsonb_each(case when jsonb_typeof(n.value) = 'object' then n.value end) e
      union all
      select a.value from jsonb_array_elements(case when jsonb_typeof(n.value) = 'array' then n.value end) a
    ) child
  )
  select octet_length(p_value::text) - coalesce(sum(case jsonb_typeof(value)
      when 'object' then greatest(2 * (select count(*) from jsonb_object_keys(value)) - 1, 0)
      when 'array' then greatest(jsonb_array_length(value) - 1, 0)
      else 0
    end), 0)
  from node
$$;

revoke execute on function app.json_compact_bytes(jsonb) from public;
grant execute on function app.json_compact_bytes(jsonb) to authenticated, service_role;

-- Publishes a new version of a document of the company's safety library and
-- answers that version's row. The page checks the same rules first; they are
-- checked again here because the import sends bodies straight from a file.
create function public.library_publish(p_tenant_id uuid, p_template_key text, p_record_type text, p_title text,
  p_body jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_key text := coalesce(p_template_key, '');
  v_title text := app.trim_text(coalesce(p_title, ''));
  v_kind_before text;
  v_version integer;
  v_row public.library_templates%rowtype;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff publish safety documents.' using errcode = '42501';
  end if;
  if p_record_type is null or p_record_type not in ('orientation', 'swp', 'toolbox', 'inspection') then
    raise exception 'a document is an orientation, a safe work procedure, a toolbox talk or an inspection checklist.'
      using errcode = '22023';
  end if;
  if v_key !~ '^[a-z0-9][a-z0-9._-]{0,59}$' then
    raise exception 'a document key has 1 to 60 lower-case letters, digits, ".", "_" or "-", and starts with a letter or digit.'
      using errcode = '22023';
  end if;
  if (p_record_type = 'orientation') <> (v_key = 'orientation') then
    raise exception 'the orientation always uses the key "orientation", and no other document can.'
      using errcode = '22023';
  end if;
  if char_length(v_title) not between 1 and 200 then
    raise exception 'type a title of 200 characters at most.' using errcode = '22023';
  end if;
  if p_body is null or jsonb_typeof(p_body) <> 'object' then
    raise exception 'the document must be a JSON object.' using errcode = '22023';
  end if;
  if app.json_compact_bytes(p_body) > 200000 then
    raise exception 'the document is too long (200 KB at most).' using errcode = '22023';
  end if;

  -- One publication of a key at a time: two at once would take the same
  -- number, or leave two current versions for the unique index to refuse.
  perform pg_advisory_xact_lock(hashtextextended('library_publish ' || p_tenant_id::text || ' ' || v_key, 0));

  select t.record_type, t.version into v_kind_before, v_version
  from public.library_templates t
  where t.tenant_id = p_tenant_id and t.template_key = v_key
  order by t.version desc
  limit 1;
  -- A key is one document: a version of another kind would move it to
  -- another list and to other people on the phones.
  if v_kind_before is not null and v_kind_before <> p_record_type then
    raise exception 'the key % already belongs to a document of another kind.', v_key using errcode = '22023';
  end if;

  update public.library_templates t set is_current = false
  where t.tenant_id = p_tenant_id and t.template_key = v_key and t.is_current;

  insert into public.library_templates (tenant_id, template_key, record_type, version, title, body, is_current, language,
    created_by)
  values (p_tenant_id, v_key, p_record_type, coalesce(v_version, 0) + 1, v_title, p_body, true, 'en', auth.uid())
  returning * into v_row;
  return to_jsonb(v_row);
end
$$;

revoke execute on function public.library_publish(uuid, text, text, text, jsonb) from public, anon;
grant execute on function public.library_publish(uuid, text, text, text, jsonb) to authenticated, service_role;

-- A published version is locked: a signed form shows its text as the proof
-- of what was signed. Only its current mark may go, when a newer version
-- takes over.
create function app.keep_library_version() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.id <> old.id or new.tenant_id <> old.tenant_id or new.template_key <> old.template_key
    or new.record_type <> old.record_type or new.version <> old.version or new.title <> old.title
    or new.body <> old.body or new.language <> old.language or new.created_at <> old.created_at
    or (new.is_current and not old.is_current) then
    raise exception 'A published version of a document cannot be changed; publish a new version.' using errcode = '23514';
  end if;
  return new;
end
$$;
revoke execute on function app.keep_library_version() from public;

create trigger trg_library_templates_keep before update on public.library_templates
  for each row execute function app.keep_library_version();
