-- The safety records list as its page sends it (the columns, the embedded
-- review, the type and status filters, a project and a month), and the
-- record page's reads, for each company of public.bench_subjects. The
-- statements are the ones the local server builds for those requests.
do $$
declare
  s record;
  t text;
  v_record_id uuid;
  v_project_id uuid;
  v_columns text := '_t.id, _t.tenant_id, _t.project_id, _t.author_id, _t.author_member_id, _t.record_type, '
    || '_t.schema_version, _t.template_id, _t.template_version, _t.template_current, _t.payload, _t.status, '
    || '_t.created_at_device, _t.device_time_verified, _t.time_zone, _t.received_at, _t.submission_hash, '
    || 'coalesce((select json_agg(_e) from (select _c.op_id, _c.note, _c.reviewed_by, _c.reviewer_member_id, '
    || '_c.reviewed_at from public.field_reviews _c where _c.tenant_id = _t.tenant_id and _c.op_id = _t.id) _e), '
    || '''[]''::json) as field_reviews';
  v_page text := 'order by _t.received_at desc, _t.id asc limit 51 offset 0';
  v_unreviewed text := 'not exists (select 1 from public.field_reviews _c where _c.tenant_id = _t.tenant_id '
    || 'and _c.op_id = _t.id)';
begin
  for s in select * from public.bench_subjects loop
    t := format('_t.tenant_id = %L', s.tenant_id);
    select f.id, f.project_id into v_record_id, v_project_id from public.field_records f
    where f.tenant_id = s.tenant_id and f.record_type = 'incident' order by f.received_at desc, f.id limit 1;
    insert into public.bench_queries (company, list, label, sql) values
      (s.label, 'safety records', 'first page',
        format('select %s from public.field_records _t where %s and _t.record_type in (''flha'', ''toolbox'', '
          '''incident'', ''inspection'', ''doc_ack'') %s', v_columns, t, v_page)),
      (s.label, 'safety records', 'incidents not reviewed',
        format('select %s from public.field_records _t where %s and _t.record_type = ''incident'' and %s %s',
          v_columns, t, v_unreviewed, v_page)),
      (s.label, 'safety records', 'a project and a month',
        format('select %s from public.field_records _t where %s and _t.record_type in (''flha'', ''toolbox'', '
          '''incident'', ''inspection'', ''doc_ack'') and _t.project_id = %L and _t.received_at >= %L '
          'and _t.received_at < %L %s', v_columns, t, v_project_id, date_trunc('day', now() - interval '30 days'),
          date_trunc('day', now() + interval '1 day'), v_page)),
      -- The record, its people and projects, its photos and its document,
      -- as one statement (goal 20 ms).
      (s.label, 'safety records', 'record page reads (goal 20 ms)',
        format('select (select count(*) from (select %1$s from public.field_records _t where %2$s and _t.id = %3$L) a)'
          ' + (select count(*) from (select member_id, display_name from public.profiles where tenant_id = %4$L limit 2000) b)'
          ' + (select count(*) from (select id, name from public.projects where tenant_id = %4$L order by name limit 1000) c)'
          ' + (select count(*) from (select id, op_id, state, mime, storage_path, size_bytes from public.field_attachments'
          ' where tenant_id = %4$L and op_id = %3$L order by created_at limit 50) d)'
          ' + (select count(*) from (select id, title, version, body, is_current, created_at from public.library_templates'
          ' where tenant_id = %4$L and id = (select template_id from public.field_records where id = %3$L)) e)',
          v_columns, t, v_record_id, s.tenant_id));
  end loop;
end
$$;
