-- The whole of a company's data in one file: what goes in it, read from the
-- catalogue, so a table added later is in every export without an edit here.
--
-- A company's rows are those of every table with a tenant_id column, its own
-- tenants row, and the rows of a table without tenant_id that point at one of
-- those through a foreign key. Shared tables (the city permit feeds and the
-- builders every company sees) belong to no company and stay out. Columns
-- that hold a secret carry a comment starting "Secret:" and stay out too.

comment on column public.site_tags.key_material is
  'Secret: the key a tag signs its taps with; never exported.';
comment on column public.invites.token_hash is
  'Secret: what an invite link''s token is checked against; never exported.';

-- One column as it is written into the company's CSV files: times as ISO
-- 8601 text, yes/no as true and false, everything else as PostgreSQL writes it.
create function app.export_column_sql(p_column text, p_type regtype) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when p_type in ('timestamptz'::regtype, 'timestamp'::regtype) then format('to_json(t.%I) #>> ''{}''', p_column)
    when p_type = 'boolean'::regtype then format('case when t.%1$I then ''true'' when not t.%1$I then ''false'' end', p_column)
    else format('t.%I::text', p_column)
  end
$$;

-- The sign-in accounts of a company's people.
create function app.export_accounts(p_tenant_id uuid)
returns table (user_id uuid, email text, created_at timestamptz, last_sign_in_at timestamptz)
language sql stable
security definer
set search_path = ''
as $$
  select u.id, u.email, u.created_at, u.last_sign_in_at from auth.users u
  where exists (select 1 from public.memberships m where m.user_id = u.id and m.tenant_id = p_tenant_id)
$$;

-- The parts of one company's export: each table's file, columns, row count
-- and the query that reads its rows (the company's id as $1), then the
-- stored files and the sent documents. Only an active owner exports, and
-- only as the backend's own role, which reads what no page role may.
create function app.export_plan(p_user_id uuid, p_tenant_id uuid) returns jsonb
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_company text;
  v_table record;
  v_columns jsonb;
  v_select text;
  v_where text;
  v_order text;
  v_query text;
  v_rows bigint;
  v_parts jsonb := '[]'::jsonb;
  v_files text;
  v_documents text;
  v_accounts text;
  v_count_files bigint;
  v_count_documents bigint;
  v_count_accounts bigint;
begin
  if p_user_id is null or not exists (
    select 1 from public.memberships m
    where m.tenant_id = p_tenant_id and m.user_id = p_user_id and m.status = 'active' and m.role = 'owner'
  ) then
    raise exception 'Only an owner of the company can export all its data.' using errcode = '42501';
  end if;
  select t.name into v_company from public.tenants t where t.id = p_tenant_id;
  if not found then
    raise exception 'This company does not exist.' using errcode = 'P0002';
  end if;

  for v_table in
    select c.oid, c.relname,
      exists (select 1 from pg_catalog.pg_attribute a
        where a.attrelid = c.oid and a.attname = 'tenant_id' and a.attnum > 0 and not a.attisdropped) as has_tenant
    from pg_catalog.pg_class c
    join pg_catalog.pg_namespace n on n.oid = c.relnamespace
    where n.nspname = 'public' and c.relkind in ('r', 'p') and not c.relispartition
    order by c.relname
  loop
    if v_table.has_tenant then
      v_where := 't.tenant_id = $1';
    elsif v_table.relname = 'tenants' then
      v_where := 't.id = $1';
    else
      -- Owned through a key into a company table, or shared and left out.
      select format('exists (select 1 from public.%I p where %s and p.tenant_id = $1)', pc.relname,
          string_agg(format('p.%I = t.%I', pa.attname, ca.attname), ' and ' order by k.i))
        into v_where
      from pg_catalog.pg_constraint f
      join pg_catalog.pg_class pc on pc.oid = f.confrelid
      cross join lateral unnest(f.conkey, f.confkey) with ordinality as k(child, parent, i)
      join pg_catalog.pg_attribute ca on ca.attrelid = f.conrelid and ca.attnum = k.child
      join pg_catalog.pg_attribute pa on pa.attrelid = f.confrelid and pa.attnum = k.parent
      where f.conrelid = v_table.oid and f.contype = 'f'
        and exists (select 1 from pg_catalog.pg_attribute a
          where a.attrelid = f.confrelid and a.attname = 'tenant_id' and not a.attisdropped)
        and (select n.nspname from pg_catalog.pg_namespace n where n.oid = pc.relnamespace) = 'public'
      group by f.oid, pc.relname
      order by f.oid
      limit 1;
      continue when v_where is null;
    end if;

    select jsonb_agg(jsonb_build_object('name', a.attname, 'type', format_type(a.atttypid, a.atttypmod),
          'numeric', a.atttypid in ('smallint'::regtype, 'integer'::regtype, 'bigint'::regtype,
            'numeric'::regtype, 'real'::regtype, 'double precision'::regtype))
          order by a.attnum),
        string_agg(app.export_column_sql(a.attname, a.atttypid), ', ' order by a.attnum)
      into v_columns, v_select
    from pg_catalog.pg_attribute a
    where a.attrelid = v_table.oid and a.attnum > 0 and not a.attisdropped
      and coalesce(col_description(v_table.oid, a.attnum), '') not like 'Secret:%';

    -- The primary key keeps each file in one order from export to export.
    select string_agg(format('t.%I', a.attname), ', ' order by k.i) into v_order
    from pg_catalog.pg_index x
    cross join lateral unnest(x.indkey) with ordinality as k(attnum, i)
    join pg_catalog.pg_attribute a on a.attrelid = x.indrelid and a.attnum = k.attnum
    where x.indrelid = v_table.oid and x.indisprimary;

    v_query := format('select %s from public.%I t where %s', v_select, v_table.relname, v_where)
      || coalesce(' order by ' || v_order, '');
    execute format('select count(*) from public.%I t where %s', v_table.relname, v_where)
      into v_rows using p_tenant_id;
    v_parts := v_parts || jsonb_build_object('file', 'tables/' || v_table.relname || '.csv',
      'table', v_table.relname, 'columns', v_columns, 'rows', v_rows, 'query', v_query);
  end loop;

  -- The sign-in addresses of the company's people, which the memberships
  -- name only by account id (read through a function of the owner of these
  -- migrations: the backend's role may not read the service's users table).
  v_accounts := 'select a.user_id::text, a.email, to_json(a.created_at) #>> ''{}'','
    || ' to_json(a.last_sign_in_at) #>> ''{}'' from app.export_accounts($1) a order by a.user_id';
  select count(*) into v_count_accounts from app.export_accounts(p_tenant_id);
  v_parts := v_parts || jsonb_build_object('file', 'accounts.csv', 'table', null,
    'columns', '[{"name": "user_id", "type": "uuid", "numeric": false},
      {"name": "email", "type": "text", "numeric": false},
      {"name": "created_at", "type": "timestamp with time zone", "numeric": false},
      {"name": "last_sign_in_at", "type": "timestamp with time zone", "numeric": false}]'::jsonb,
    'rows', v_count_accounts, 'query', v_accounts);

  -- Every stored file of the company: its path starts with the company's id.
  v_files := 'select o.bucket_id, o.name, o.id::text from storage.objects o'
    || ' where split_part(o.name, ''/'', 1) = $1::text order by o.bucket_id, o.name';
  execute 'select count(*) from storage.objects o where split_part(o.name, ''/'', 1) = $1::text'
    into v_count_files using p_tenant_id;

  -- Every sent document as it was sent, each revision its own file.
  v_documents := 'select coalesce(e.kind, ''invoice''), coalesce(e.number_text, i.number_text, r.id::text),'
    || ' r.revision, r.snapshot::text from public.document_issued_revisions r'
    || ' left join public.estimates e on e.tenant_id = r.tenant_id and e.id = r.estimate_id'
    || ' left join public.invoices i on i.tenant_id = r.tenant_id and i.id = r.invoice_id'
    || ' where r.tenant_id = $1 order by 1, 2, 3';
  select count(*) into v_count_documents from public.document_issued_revisions r where r.tenant_id = p_tenant_id;

  return jsonb_build_object('company', v_company, 'parts', v_parts,
    'files', jsonb_build_object('query', v_files, 'count', v_count_files),
    'documents', jsonb_build_object('query', v_documents, 'count', v_count_documents));
end
$$;
revoke execute on function app.export_plan(uuid, uuid), app.export_column_sql(text, regtype),
  app.export_accounts(uuid) from public, anon, authenticated;
grant execute on function app.export_plan(uuid, uuid), app.export_accounts(uuid) to service_role;
