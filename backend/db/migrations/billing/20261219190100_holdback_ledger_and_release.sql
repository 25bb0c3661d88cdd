-- A project's holdback ledger (kept per invoice, released, still held, the
-- completion date and the dates that follow from it), its settings, the
-- release invoice made in one call once its date has come, and what a sent
-- invoice with a holdback keeps in its snapshot.

-- ---------------------------------------------------------------- the ledger

-- Everything the holdback of a project comes to, as one JSON object:
-- {holdback_on, rate_bp, completed_on (typed, else the billing's),
-- completed_on_typed, billed_complete_on, completing_invoice, release_on,
-- lien_deadline, today, kept_cents, released_cents, held_cents,
-- held_by_tax [{tax_code, held_cents}], releasable, entries [{invoice_id,
-- kind, number_text, issue_date, rate_bp, kept_cents, released_cents}]}.
-- Only sent invoices count: a draft keeps nothing yet and a void one nothing
-- any more. The contract is complete by its billing once every line of it
-- that is worth anything has been billed to 100 % on a sent invoice, on the
-- day the last of them was.
create function app.holdback_ledger(p_tenant_id uuid, p_project_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  with project as (
    select p.holdback_on, p.holdback_rate_bp, p.contract_completed_on
    from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id
  ),
  sent as (
    select v.id, v.kind, v.number, v.number_text, v.issue_date, v.holdback_rate_bp,
      case when v.kind = 'invoice' then v.holdback_cents else 0 end as kept,
      case when v.kind = 'holdback_release' then v.subtotal_cents else 0 end as released
    from public.invoices v
    where v.tenant_id = p_tenant_id and v.project_id = p_project_id and v.status = 'issued'
      and (v.holdback_rate_bp is not null or v.kind = 'holdback_release')
  ),
  by_tax as (
    select l.tax_code,
      sum(case when s.kind = 'invoice' then coalesce(l.holdback_cents, 0) else -l.amount_cents end)::bigint as held
    from sent s join public.invoice_lines l on l.tenant_id = p_tenant_id and l.invoice_id = s.id
    group by l.tax_code
  ),
  line_done as (
    select c.id, (select min(v.issue_date) from public.invoice_lines l
        join public.invoices v on v.tenant_id = l.tenant_id and v.id = l.invoice_id
        where l.tenant_id = p_tenant_id and l.contract_line_id = c.id and l.progress_to_date_bp = 10000
          and v.status = 'issued') as done_on
    from app.contract_lines(p_tenant_id, p_project_id) c
    where c.amount_cents <> 0
  ),
  billed_complete as (
    select case when count(*) > 0 and count(done_on) = count(*) then max(done_on) end as on_date from line_done
  ),
  figures as (
    select coalesce(pr.contract_completed_on, bc.on_date) as completed_on, bc.on_date as billed_on,
      (select coalesce(sum(s.kept), 0) from sent s)::bigint as kept,
      (select coalesce(sum(s.released), 0) from sent s)::bigint as released,
      app.company_today(p_tenant_id) as today
    from project pr, billed_complete bc
  )
  select jsonb_build_object(
    'holdback_on', pr.holdback_on, 'rate_bp', pr.holdback_rate_bp,
    'completed_on', f.completed_on, 'completed_on_typed', pr.contract_completed_on,
    'billed_complete_on', f.billed_on,
    'completing_invoice', (select v.number_text from public.invoices v
      join public.invoice_lines l on l.tenant_id = v.tenant_id and l.invoice_id = v.id
      where v.tenant_id = p_tenant_id and v.project_id = p_project_id and v.status = 'issued'
        and v.issue_date = f.billed_on and l.progress_to_date_bp = 10000
      order by v.number desc limit 1),
    'release_on', d.release_on, 'lien_deadline', d.lien_deadline, 'today', f.today,
    'kept_cents', f.kept, 'released_cents', f.released, 'held_cents', f.kept - f.released,
    'held_by_tax', coalesce((select jsonb_agg(jsonb_build_object('tax_code', t.tax_code, 'held_cents', t.held)
        order by array_position(array['gst', 'gst_pst', 'none'], t.tax_code))
      from by_tax t where t.held <> 0), '[]'::jsonb),
    'releasable', f.kept - f.released > 0 and d.release_on is not null and f.today >= d.release_on,
    'entries', coalesce((select jsonb_agg(jsonb_build_object('invoice_id', s.id, 'kind', s.kind,
        'number_text', s.number_text, 'issue_date', s.issue_date, 'rate_bp', s.holdback_rate_bp,
        'kept_cents', s.kept, 'released_cents', s.released) order by s.number)
      from sent s), '[]'::jsonb))
  from project pr, figures f
  left join lateral app.holdback_dates(f.completed_on) d on true
$$;

revoke execute on function app.holdback_ledger(uuid, uuid) from public;

-- The answer is the ledger above.
create function public.billing_holdback(p_tenant_id uuid, p_project_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform app.require_billing_writer(p_tenant_id);
  if not exists (select 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id) then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  return app.holdback_ledger(p_tenant_id, p_project_id);
end
$$;

-- The company's projects whose holdback is due for release and still held:
-- [{project_id, name, held_cents, release_on}], the longest due first.
create function public.billing_holdbacks_due(p_tenant_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform app.require_billing_writer(p_tenant_id);
  return coalesce((
    -- The projects that still hold something, from the few invoices that
    -- kept or released a holdback (the partial index below): only their
    -- ledgers, which work out the completion date, are read.
    with held as (
      select v.project_id
      from public.invoices v
      where v.tenant_id = p_tenant_id and v.status = 'issued'
        and (v.holdback_cents <> 0 or v.kind = 'holdback_release')
      group by v.project_id
      having sum(case when v.kind = 'invoice' then v.holdback_cents else -v.subtotal_cents end) > 0
    ),
    kept as (
      select p.id, p.name from public.projects p join held h on h.project_id = p.id
      where p.tenant_id = p_tenant_id
    ),
    -- Materialized: each project's ledger is worked out once, not once for
    -- every field read from it.
    ledgers as materialized (
      select k.id, k.name, app.holdback_ledger(p_tenant_id, k.id) as ledger from kept k
    )
    select jsonb_agg(jsonb_build_object('project_id', l.id, 'name', l.name,
        'held_cents', (l.ledger ->> 'held_cents')::bigint, 'release_on', l.ledger ->> 'release_on')
      order by l.ledger ->> 'release_on', l.name, l.id)
    from ledgers l where (l.ledger ->> 'releasable')::boolean), '[]'::jsonb);
end
$$;

create index idx_invoices_tenant_id_project_id_holdback on public.invoices (tenant_id, project_id)
  where status = 'issued' and (holdback_cents <> 0 or kind = 'holdback_release');

revoke execute on function public.billing_holdback(uuid, uuid), public.billing_holdbacks_due(uuid) from public, anon;
grant execute on function public.billing_holdback(uuid, uuid), public.billing_holdbacks_due(uuid)
  to authenticated, service_role;

-- ---------------------------------------------------------------- settings

-- A holdback rate from a JSON field: whole basis points above 0 and at most
-- 10 000, or the sentence the page shows for it.
create function app.json_holdback_rate(p_value jsonb, p_field text) returns integer
language plpgsql immutable
set search_path = ''
as $$
begin
  if jsonb_typeof(p_value -> p_field) is distinct from 'number'
    or (p_value ->> p_field)::numeric <> trunc((p_value ->> p_field)::numeric)
    or (p_value ->> p_field)::numeric not between 1 and 10000 then
    raise exception 'Holdback rate: a percent above 0 and at most 100, e.g. 10.' using errcode = '22023';
  end if;
  return (p_value ->> p_field)::integer;
end
$$;

-- A true or false from a JSON field, or a 22023 naming the field.
create function app.json_boolean(p_value jsonb, p_field text) returns boolean
language plpgsql immutable
set search_path = ''
as $$
begin
  if jsonb_typeof(p_value -> p_field) is distinct from 'boolean' then
    raise exception '% must be true or false.', p_field using errcode = '22023';
  end if;
  return (p_value ->> p_field)::boolean;
end
$$;

revoke execute on function app.json_holdback_rate(jsonb, text), app.json_boolean(jsonb, text) from public;

-- p_holdback: {holdback_on, holdback_rate_bp, contract_completed_on}; a key
-- that is missing keeps its stored value. Invoices already sent keep what
-- they kept: the setting prices the invoices to come.
create function public.billing_project_holdback_save(p_tenant_id uuid, p_project_id uuid, p_holdback jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_row public.projects%rowtype;
begin
  perform app.require_billing_writer(p_tenant_id);
  if jsonb_typeof(p_holdback) is distinct from 'object' then
    raise exception 'the holdback settings are missing.' using errcode = '22023';
  end if;
  select * into v_row from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id for update;
  if not found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;

  if p_holdback ? 'holdback_on' then
    v_row.holdback_on := app.json_boolean(p_holdback, 'holdback_on');
  end if;
  if p_holdback ? 'holdback_rate_bp' then
    v_row.holdback_rate_bp := app.json_holdback_rate(p_holdback, 'holdback_rate_bp');
  end if;
  if p_holdback ? 'contract_completed_on' then
    if nullif(p_holdback ->> 'contract_completed_on', '') is null then
      v_row.contract_completed_on := null;
    elsif not app.is_real_date_text(p_holdback ->> 'contract_completed_on')
      or (p_holdback ->> 'contract_completed_on')::date > app.company_today(p_tenant_id) then
      raise exception 'Completion date: a real date, not after today.' using errcode = '22023';
    else
      v_row.contract_completed_on := (p_holdback ->> 'contract_completed_on')::date;
    end if;
  end if;

  update public.projects p set holdback_on = v_row.holdback_on, holdback_rate_bp = v_row.holdback_rate_bp,
    contract_completed_on = v_row.contract_completed_on
  where p.id = v_row.id;
end
$$;

revoke execute on function public.billing_project_holdback_save(uuid, uuid, jsonb) from public, anon;
grant execute on function public.billing_project_holdback_save(uuid, uuid, jsonb) to authenticated, service_role;

-- The company's default for new projects goes with the other billing
-- settings, in the same save: the settings function of before does the rest
-- of the row, unchanged, under its own checks.
alter function public.billing_save_settings(uuid, jsonb) set schema app;
alter function app.billing_save_settings(uuid, jsonb) rename to billing_save_settings_fields;
revoke execute on function app.billing_save_settings_fields(uuid, jsonb) from public, anon, authenticated;

-- As before, and `holdback_default_on` (true or false) and
-- `holdback_rate_bp` (1 to 10 000) when they are given.
create function public.billing_save_settings(p_tenant_id uuid, p_settings jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  -- Whatever is not an object goes on as it came, to be refused there.
  perform app.billing_save_settings_fields(p_tenant_id, case when jsonb_typeof(p_settings) = 'object'
    then p_settings - 'holdback_default_on' - 'holdback_rate_bp' else p_settings end);
  if p_settings ? 'holdback_default_on' then
    update public.billing_settings s set holdback_default_on = app.json_boolean(p_settings, 'holdback_default_on')
    where s.tenant_id = p_tenant_id;
  end if;
  if p_settings ? 'holdback_rate_bp' then
    update public.billing_settings s set holdback_rate_bp = app.json_holdback_rate(p_settings, 'holdback_rate_bp')
    where s.tenant_id = p_tenant_id;
  end if;
end
$$;

revoke execute on function public.billing_save_settings(uuid, jsonb) from public, anon;
grant execute on function public.billing_save_settings(uuid, jsonb) to authenticated, service_role;

-- ---------------------------------------------------------------- snapshots

-- What every contract line stood at when a progress invoice with a
-- holdback was sent: its value, what earlier invoices billed, what this one
-- bills and keeps. Called once the invoice is sent, so the contract's billed
-- figure already holds this invoice.
create function app.invoice_progress_billing(p_tenant_id uuid, p_invoice_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object('position', c.position, 'description', c.description,
      'tax_code', c.tax_code, 'contract_value_cents', c.amount_cents,
      'billed_before_cents', c.billed_cents - coalesce(l.amount_cents, 0),
      'this_invoice_cents', coalesce(l.amount_cents, 0), 'holdback_cents', coalesce(l.holdback_cents, 0),
      'progress_to_date_bp', l.progress_to_date_bp) order by c.position), '[]'::jsonb)
  from public.invoices v
  cross join lateral app.contract_lines(v.tenant_id, v.project_id) c
  left join public.invoice_lines l on l.tenant_id = v.tenant_id and l.invoice_id = v.id and l.contract_line_id = c.id
  where v.tenant_id = p_tenant_id and v.id = p_invoice_id
$$;

-- As before for every invoice that keeps no holdback, key for key. A
-- progress invoice with a holdback adds its rate, what it kept, what is held
-- on the project with it and the progress billing of the whole contract, and
-- each line what it kept; a release invoice names the invoices it releases.
create or replace function app.invoice_snapshot(p_tenant_id uuid, p_invoice_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object(
    'schema_version', 1, 'issued_at', now(), 'config', v.document_config, 'content', v.document_content,
    'company', app.billing_company(v.tenant_id),
    'customer', v.bill_to - 'gst_number',
    'project', app.billing_project(v.tenant_id, v.project_id),
    'logo', (select b.logo_png from public.tenant_branding b where b.tenant_id = v.tenant_id),
    'document', jsonb_build_object('kind', 'invoice', 'number_text', v.number_text, 'issue_date', v.issue_date,
        'sent_at', now(), 'terms_days', v.terms_days, 'due_date', v.due_date, 'gst_rate_bp', v.gst_rate_bp,
        'pst_rate_bp', v.pst_rate_bp, 'subtotal_cents', v.subtotal_cents, 'gst_cents', v.gst_cents,
        'pst_cents', v.pst_cents, 'total_cents', v.total_cents, 'paid_cents', v.paid_cents, 'notes', v.notes,
        'customer_ref', v.customer_ref)
      || case when v.holdback_rate_bp is null then '{}'::jsonb else jsonb_build_object(
        'holdback_rate_bp', v.holdback_rate_bp, 'holdback_cents', v.holdback_cents,
        'holdback_held_cents', (app.holdback_ledger(v.tenant_id, v.project_id) ->> 'held_cents')::bigint,
        'progress_billing', app.invoice_progress_billing(v.tenant_id, v.id)) end
      || case when v.kind <> 'holdback_release' then '{}'::jsonb else (
        select jsonb_build_object('kind', 'holdback_release', 'holdback_release', jsonb_build_object(
          'completed_on', x.ledger -> 'completed_on', 'release_on', x.ledger -> 'release_on',
          'invoices', coalesce((select jsonb_agg(e - 'invoice_id' - 'kind' - 'released_cents')
            from jsonb_array_elements(x.ledger -> 'entries') e where (e ->> 'kept_cents')::bigint <> 0), '[]'::jsonb)))
        from (select app.holdback_ledger(v.tenant_id, v.project_id) as ledger) x) end,
    'lines', coalesce((select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
      'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents, 'amount_cents', l.amount_cents,
      'tax_code', l.tax_code, 'contract_line_id', l.contract_line_id, 'progress_to_date_bp', l.progress_to_date_bp)
      || case when l.holdback_cents is null then '{}'::jsonb
        else jsonb_build_object('holdback_cents', l.holdback_cents) end
      order by l.position)
      from public.invoice_lines l where l.tenant_id = v.tenant_id and l.invoice_id = v.id), '[]'::jsonb))
  from public.invoices v where v.tenant_id = p_tenant_id and v.id = p_invoice_id
$$;

revoke execute on function app.invoice_progress_billing(uuid, uuid), app.invoice_snapshot(uuid, uuid) from public;

-- ---------------------------------------------------------------- release

-- A date as the office reads it in a sentence: Jan 14, 2027.
create function app.day_text(p_date date) returns text
language sql immutable strict parallel safe
set search_path = ''
as $$
  select to_char(p_date, 'FMMon FMDD, YYYY')
$$;

-- The invoices a release line names: all of them up to six, else the first
-- and the last with the count.
create function app.invoice_numbers_text(p_numbers text[]) returns text
language sql immutable strict parallel safe
set search_path = ''
as $$
  select case
    when cardinality(p_numbers) = 1 then p_numbers[1]
    when cardinality(p_numbers) <= 6 then array_to_string(p_numbers[1:cardinality(p_numbers) - 1], ', ')
      || ' and ' || p_numbers[cardinality(p_numbers)]
    else p_numbers[1] || ' to ' || p_numbers[cardinality(p_numbers)] || ' (' || cardinality(p_numbers) || ' invoices)'
  end
$$;

revoke execute on function app.day_text(date), app.invoice_numbers_text(text[]) from public;

-- Makes and sends the invoice that releases what is still held on a project,
-- once its release date has come: one line per tax code of the work it was
-- kept on, so the holdback's GST and PST are charged now, at today's rates.
-- p_issue_date: the invoice date (today when null), not before the release
-- date. p_expected_held_cents: what the person saw held; another amount
-- means an invoice was sent or voided since, and nothing is made.
-- Answers {invoice_id, number_text, updated_at}.
create function public.billing_holdback_release(p_tenant_id uuid, p_project_id uuid,
  p_issue_date text default null, p_expected_held_cents bigint default null)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_project public.projects%rowtype;
  v_ledger jsonb;
  v_release_on date;
  v_issue_date date;
  v_held bigint;
  v_customer_id uuid;
  v_template record;
  v_rates record;
  v_numbers text;
  v_codes integer;
  v_lines jsonb;
  v_id uuid := gen_random_uuid();
  v_updated_at timestamptz;
begin
  perform app.require_billing_writer(p_tenant_id);
  -- The project's lock is the one sending takes: no invoice of the project
  -- is sent or priced while its holdback is released.
  select * into v_project from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id for update;
  if not found then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  v_ledger := app.holdback_ledger(p_tenant_id, p_project_id);
  v_held := (v_ledger ->> 'held_cents')::bigint;

  if v_held <= 0 then
    raise exception 'Nothing is held on this project.' using errcode = '22023';
  end if;
  if p_expected_held_cents is not null and p_expected_held_cents <> v_held then
    raise exception 'The holdback of this project changed since you opened it. Reload it to see what is held now.'
      using errcode = '40001';
  end if;
  if v_ledger ->> 'completed_on' is null then
    raise exception 'This project has no completion date yet: type it, or bill the whole contract.'
      using errcode = '22023';
  end if;
  v_release_on := (v_ledger ->> 'release_on')::date;
  if nullif(p_issue_date, '') is null then
    v_issue_date := app.company_today(p_tenant_id);
  elsif app.is_real_date_text(p_issue_date) then
    v_issue_date := p_issue_date::date;
  else
    raise exception 'Invoice date: choose a real date.' using errcode = '22023';
  end if;
  if app.company_today(p_tenant_id) < v_release_on or v_issue_date < v_release_on then
    raise exception 'The holdback is due for release on %, 55 days after completion.', app.day_text(v_release_on)
      using errcode = '22023';
  end if;
  if exists (select 1 from jsonb_array_elements(v_ledger -> 'held_by_tax') t where (t ->> 'held_cents')::bigint < 0) then
    raise exception 'The holdback on some tax code comes to less than nothing: void the invoice that credits it first.'
      using errcode = '22023';
  end if;

  -- Billed to whoever the progress invoices were billed to last.
  v_customer_id := coalesce((select v.customer_id from public.invoices v
      where v.tenant_id = p_tenant_id and v.project_id = p_project_id and v.status = 'issued' and v.kind = 'invoice'
      order by v.number desc limit 1), v_project.customer_id);
  if v_customer_id is null then
    raise exception 'Choose the project''s customer first.' using errcode = '22023';
  end if;

  select app.invoice_numbers_text(array_agg(e ->> 'number_text' order by (e ->> 'issue_date'), e ->> 'number_text'))
  into v_numbers
  from jsonb_array_elements(v_ledger -> 'entries') e where (e ->> 'kept_cents')::bigint <> 0;
  v_codes := jsonb_array_length(v_ledger -> 'held_by_tax');
  select jsonb_agg(jsonb_build_object(
      'description', 'Holdback release' || case when v_codes > 1 then ' (' || case t.item ->> 'tax_code'
          when 'gst' then 'GST' when 'gst_pst' then 'GST + PST' else 'no tax' end || ' work)' else '' end
        || E'\nKept on ' || v_numbers || '. Contract completed ' || app.day_text((v_ledger ->> 'completed_on')::date)
        || ', due for release ' || app.day_text(v_release_on) || '.',
      'quantity', 1, 'unit', null, 'unit_price_cents', (t.item ->> 'held_cents')::bigint,
      'tax_code', t.item ->> 'tax_code')
    order by t.n)
  into v_lines
  from jsonb_array_elements(v_ledger -> 'held_by_tax') with ordinality t (item, n);

  select * into v_template from app.billing_default_template(p_tenant_id, 'invoice');
  insert into public.invoices (id, tenant_id, project_id, customer_id, kind, status, terms_days,
    document_template_id, document_config, document_content, created_by)
  values (v_id, p_tenant_id, p_project_id, v_customer_id, 'holdback_release', 'draft',
    app.billing_terms_days(p_tenant_id, v_customer_id), v_template.version_id, v_template.config,
    app.invoice_start_content(v_template.config), auth.uid());
  select * into v_rates from app.billing_rates(p_tenant_id);
  perform app.invoice_put_lines(p_tenant_id, v_id, app.billing_typed_lines(v_lines), v_rates.gst_rate_bp,
    v_rates.pst_rate_bp);
  select v.updated_at into v_updated_at from public.invoices v where v.id = v_id;
  -- Sent as any invoice is: its number, dates, figures and snapshot.
  return public.billing_invoice_action(p_tenant_id, v_id, 'issue', v_issue_date::text, null, v_updated_at)
    - 'status' || jsonb_build_object('invoice_id', v_id);
end
$$;

revoke execute on function public.billing_holdback_release(uuid, uuid, text, bigint) from public, anon;
grant execute on function public.billing_holdback_release(uuid, uuid, text, bigint) to authenticated, service_role;

-- A progress invoice whose holdback a later release invoice paid out stays
-- sent while that release stands: voiding it would leave the project owing
-- back a holdback it no longer holds.
create function app.invoice_void_keeps_released_holdback() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  v_release text;
begin
  select r.number_text into v_release from public.invoices r
  where r.tenant_id = old.tenant_id and r.project_id = old.project_id and r.kind = 'holdback_release'
    and r.status = 'issued' and r.number > old.number
  order by r.number limit 1;
  if found then
    raise exception 'Its holdback was released on invoice %: void that release first.', v_release
      using errcode = '22023';
  end if;
  return new;
end
$$;

create trigger trg_invoices_void_keeps_released_holdback before update of status on public.invoices
  for each row when (old.status = 'issued' and new.status = 'void' and old.kind = 'invoice'
    and old.holdback_cents <> 0)
  execute function app.invoice_void_keeps_released_holdback();

revoke execute on function app.invoice_void_keeps_released_holdback() from public;
