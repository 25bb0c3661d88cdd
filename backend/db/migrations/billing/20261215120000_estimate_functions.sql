-- Estimates and change orders: saving a draft whole against its version,
-- sending, answering, reopening and deleting, and the project's contract
-- (the lines of its accepted estimate and accepted change orders with what
-- is billed on each).
--
-- Numbers come from billing_settings under its row lock, in the sending
-- transaction: two people sending at once take turns, and a send that fails
-- gives its number back with everything else it did.

-- ---------------------------------------------------------------- shared helpers

-- Only owners and office staff write money documents.
create function app.require_billing_writer(p_tenant_id uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff work on estimates, invoices and payments.' using errcode = '42501';
  end if;
end
$$;

-- The company's current rates: its billing settings, or the defaults.
create function app.billing_rates(p_tenant_id uuid, out gst_rate_bp integer, out pst_rate_bp integer)
language sql stable security definer
set search_path = ''
as $$
  select coalesce(max(s.gst_rate_bp), 500), coalesce(max(s.pst_rate_bp), 700)
  from public.billing_settings s where s.tenant_id = p_tenant_id
$$;

-- A UUID from a JSON field, or a 22023 naming the field.
create function app.json_uuid(p_value jsonb, p_field text) returns uuid
language plpgsql immutable
set search_path = ''
as $$
begin
  if jsonb_typeof(p_value -> p_field) is distinct from 'string'
    or (p_value ->> p_field) !~ '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$' then
    raise exception '% is not a valid id.', p_field using errcode = '22023';
  end if;
  return (p_value ->> p_field)::uuid;
end
$$;

-- An optional text field: trimmed, null when blank, at most p_max characters.
create function app.json_text(p_value jsonb, p_field text, p_max integer, p_label text) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_text text;
begin
  if jsonb_typeof(coalesce(p_value -> p_field, 'null')) not in ('string', 'null') then
    raise exception '% must be text.', p_label using errcode = '22023';
  end if;
  v_text := nullif(btrim(p_value ->> p_field), '');
  if char_length(v_text) > p_max then
    raise exception '% is too long (% characters at most).', p_label, p_max using errcode = '22023';
  end if;
  return v_text;
end
$$;

-- The typed lines of a save, checked and priced by the money rules, in the
-- order sent: [{description, quantity, unit, unit_price_cents, tax_code}].
-- Answers the lines with their position and amount.
create function app.billing_typed_lines(p_lines jsonb, p_first_position integer default 1) returns jsonb
language plpgsql immutable
set search_path = ''
as $$
declare
  v_line jsonb;
  v_n integer := 0;
  v_description text;
  v_quantity numeric;
  v_unit text;
  v_price numeric;
  v_code text;
  v_out jsonb := '[]'::jsonb;
begin
  if p_lines is null or jsonb_typeof(p_lines) <> 'array' then
    raise exception 'the lines must be a list.' using errcode = '22023';
  end if;
  if jsonb_array_length(p_lines) > 200 then
    raise exception 'At most 200 lines.' using errcode = '22023';
  end if;
  for v_line in select value from jsonb_array_elements(p_lines) loop
    v_n := v_n + 1;
    if jsonb_typeof(v_line) <> 'object' then
      raise exception 'Line %: not a line.', v_n using errcode = '22023';
    end if;
    v_description := btrim(v_line ->> 'description');
    if jsonb_typeof(v_line -> 'description') is distinct from 'string' or v_description = '' then
      raise exception 'Line %: type a description.', v_n using errcode = '22023';
    end if;
    if char_length(v_description) > 500 then
      raise exception 'Line %: the description is too long (500 characters at most).', v_n using errcode = '22023';
    end if;
    if jsonb_typeof(v_line -> 'quantity') is distinct from 'number' then
      raise exception 'Line %: type a quantity.', v_n using errcode = '22023';
    end if;
    v_quantity := (v_line ->> 'quantity')::numeric;
    if v_quantity <> round(v_quantity, 3) or v_quantity <= 0 or v_quantity > 999999999 then
      raise exception 'Line %: the quantity must be more than 0, at most 999 999 999, with at most 3 decimals.', v_n
        using errcode = '22023';
    end if;
    if jsonb_typeof(v_line -> 'unit_price_cents') is distinct from 'number' then
      raise exception 'Line %: type the unit price.', v_n using errcode = '22023';
    end if;
    v_price := (v_line ->> 'unit_price_cents')::numeric;
    if v_price <> trunc(v_price) or v_price < 0 or v_price > 100000000000 then
      raise exception 'Line %: the unit price must be whole cents, 0 or more.', v_n using errcode = '22023';
    end if;
    if jsonb_typeof(coalesce(v_line -> 'unit', 'null')) not in ('string', 'null') then
      raise exception 'Line %: the unit must be text.', v_n using errcode = '22023';
    end if;
    v_unit := nullif(btrim(v_line ->> 'unit'), '');
    if char_length(v_unit) > 20 then
      raise exception 'Line %: the unit is too long (20 characters at most).', v_n using errcode = '22023';
    end if;
    v_code := coalesce(v_line ->> 'tax_code', 'gst');
    if not app.tax_code_fits(v_code) then
      raise exception 'Line %: the tax code must be gst, gst_pst or none.', v_n using errcode = '22023';
    end if;
    v_out := v_out || jsonb_build_object('position', p_first_position + v_n - 1, 'description', v_description,
      'quantity', v_quantity, 'unit', v_unit, 'unit_price_cents', v_price::bigint,
      'amount_cents', app.line_amount_cents(v_quantity, v_price::bigint), 'tax_code', v_code);
  end loop;
  return v_out;
end
$$;

-- The company's business details as they are printed (billing settings).
create function app.billing_company(p_tenant_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce((select jsonb_build_object('business_name', s.business_name, 'business_address', s.business_address,
      'business_phone', s.business_phone, 'business_email', s.business_email, 'gst_number', s.gst_number,
      'pst_number', s.pst_number, 'invoice_note', s.invoice_note)
    from public.billing_settings s where s.tenant_id = p_tenant_id),
    jsonb_build_object('business_name', null, 'business_address', null, 'business_phone', null,
      'business_email', null, 'gst_number', null, 'pst_number', null, 'invoice_note', null))
$$;

-- A customer as printed on a sent document (and kept as an invoice's bill-to).
create function app.billing_customer(p_tenant_id uuid, p_customer_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object('name', c.name, 'contact_name', c.contact_name, 'contact_phone', c.contact_phone,
    'contact_email', c.contact_email, 'billing_address', c.billing_address, 'gst_number', c.gst_number)
  from public.customers c where c.tenant_id = p_tenant_id and c.id = p_customer_id
$$;

-- The project as printed: its name and the first site's address.
create function app.billing_project(p_tenant_id uuid, p_project_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object('name', p.name, 'site_address', (select s.site_address from public.project_sites s
    where s.tenant_id = p.tenant_id and s.project_id = p.id order by s.created_at, s.id limit 1))
  from public.projects p where p.tenant_id = p_tenant_id and p.id = p_project_id
$$;

-- The family's current template version, copied onto a new document.
create function app.billing_default_template(p_tenant_id uuid, p_family text,
  out version_id uuid, out config jsonb)
language sql stable security definer
set search_path = ''
as $$
  select v.id, v.config
  from public.document_defaults d
  join public.document_template_versions v on v.tenant_id = d.tenant_id and v.id = d.version_id
  where d.tenant_id = p_tenant_id and d.family = p_family
$$;

-- The next number of a kind of document ('estimate' or 'invoice'), taken
-- under the settings row's lock and given back if the transaction fails.
create function app.billing_take_number(p_tenant_id uuid, p_kind text, out number integer, out number_text text)
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  insert into public.billing_settings (tenant_id) values (p_tenant_id) on conflict (tenant_id) do nothing;
  if p_kind = 'estimate' then
    update public.billing_settings s set next_estimate_number = s.next_estimate_number + 1
    where s.tenant_id = p_tenant_id
    returning s.next_estimate_number - 1, s.estimate_prefix || (s.next_estimate_number - 1)
      into number, number_text;
  else
    update public.billing_settings s set next_invoice_number = s.next_invoice_number + 1
    where s.tenant_id = p_tenant_id
    returning s.next_invoice_number - 1, s.invoice_prefix || (s.next_invoice_number - 1)
      into number, number_text;
  end if;
end
$$;

revoke execute on function
  app.require_billing_writer(uuid),
  app.billing_rates(uuid),
  app.json_uuid(jsonb, text),
  app.json_text(jsonb, text, integer, text),
  app.billing_typed_lines(jsonb, integer),
  app.billing_company(uuid),
  app.billing_customer(uuid, uuid),
  app.billing_project(uuid, uuid),
  app.billing_default_template(uuid, text),
  app.billing_take_number(uuid, text)
  from public;
grant execute on function
  app.require_billing_writer(uuid),
  app.json_uuid(jsonb, text),
  app.json_text(jsonb, text, integer, text),
  app.billing_typed_lines(jsonb, integer)
  to authenticated, service_role;

-- ---------------------------------------------------------------- contract

-- The contract of a project: the lines of its accepted estimate, then those
-- of its accepted change orders in the order they were accepted, numbered
-- through; each with what sent invoices that are not void billed on it.
create function app.contract_lines(p_tenant_id uuid, p_project_id uuid)
returns table (id uuid, "position" integer, description text, tax_code text, amount_cents bigint,
  billed_cents bigint, billed_bp integer)
language sql stable security definer
set search_path = ''
as $$
  with lines as (
    select l.id, l.description, l.tax_code, l.amount_cents,
      row_number() over (order by e.kind = 'change_order', e.decided_at, e.number, e.id, l.position)::integer as position
    from public.estimates e
    join public.estimate_lines l on l.tenant_id = e.tenant_id and l.estimate_id = e.id
    where e.tenant_id = p_tenant_id and e.project_id = p_project_id and e.status = 'accepted'
  ),
  billed as (
    select il.contract_line_id, sum(il.amount_cents)::bigint as cents
    from public.invoice_lines il
    join public.invoices v on v.tenant_id = il.tenant_id and v.id = il.invoice_id
    where il.tenant_id = p_tenant_id and v.project_id = p_project_id and v.status = 'issued'
      and il.contract_line_id is not null
    group by il.contract_line_id
  )
  select l.id, l.position, l.description, l.tax_code, l.amount_cents, coalesce(b.cents, 0),
    case when l.amount_cents = 0 then 0
      else app.round_divide(coalesce(b.cents, 0)::numeric * 10000, l.amount_cents)::integer end
  from lines l left join billed b on b.contract_line_id = l.id
  order by l.position
$$;

revoke execute on function app.contract_lines(uuid, uuid) from public;

-- The answer is a list: [{id, position, description, tax_code, amount_cents,
-- billed_cents, billed_bp}].
create function public.billing_contract(p_tenant_id uuid, p_project_id uuid)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform app.require_billing_writer(p_tenant_id);
  return coalesce((select jsonb_agg(to_jsonb(c) order by c.position)
    from app.contract_lines(p_tenant_id, p_project_id) c), '[]'::jsonb);
end
$$;

revoke execute on function public.billing_contract(uuid, uuid) from public, anon;
grant execute on function public.billing_contract(uuid, uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- estimates

-- A sent estimate's snapshot: what the customer was sent, drawn again the
-- same way whatever happens to the settings, templates and customer later.
create function app.estimate_snapshot(p_tenant_id uuid, p_estimate_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object(
    'schema_version', 1, 'issued_at', e.sent_at, 'config', e.document_config, 'content', e.document_content,
    'company', app.billing_company(e.tenant_id),
    'customer', app.billing_customer(e.tenant_id, e.customer_id) - 'gst_number',
    'project', app.billing_project(e.tenant_id, e.project_id),
    'logo', (select b.logo_png from public.tenant_branding b where b.tenant_id = e.tenant_id),
    'document', jsonb_build_object('kind', e.kind, 'number_text', e.number_text, 'issue_date', null,
      'sent_at', e.sent_at, 'terms_days', null, 'gst_rate_bp', e.gst_rate_bp, 'pst_rate_bp', e.pst_rate_bp,
      'subtotal_cents', e.subtotal_cents, 'gst_cents', e.gst_cents, 'pst_cents', e.pst_cents,
      'total_cents', e.total_cents, 'paid_cents', null, 'notes', e.notes, 'title', e.title,
      'valid_until', e.valid_until),
    'lines', coalesce((select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
      'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents,
      'amount_cents', l.amount_cents, 'tax_code', l.tax_code) order by l.position)
      from public.estimate_lines l where l.tenant_id = e.tenant_id and l.estimate_id = e.id), '[]'::jsonb))
  from public.estimates e where e.tenant_id = p_tenant_id and e.id = p_estimate_id
$$;

-- Puts an estimate's stored sums at the given rates from its stored lines.
create function app.estimate_resum(p_tenant_id uuid, p_estimate_id uuid, p_gst_rate_bp integer, p_pst_rate_bp integer)
returns void
language sql volatile security definer
set search_path = ''
as $$
  update public.estimates e set gst_rate_bp = p_gst_rate_bp, pst_rate_bp = p_pst_rate_bp,
    subtotal_cents = s.subtotal_cents, gst_cents = s.gst_cents, pst_cents = s.pst_cents, total_cents = s.total_cents
  from app.document_sums((select coalesce(jsonb_agg(jsonb_build_object('amount_cents', l.amount_cents,
      'tax_code', l.tax_code)), '[]'::jsonb)
    from public.estimate_lines l where l.tenant_id = p_tenant_id and l.estimate_id = p_estimate_id),
    p_gst_rate_bp, p_pst_rate_bp) s
  where e.tenant_id = p_tenant_id and e.id = p_estimate_id
$$;

revoke execute on function app.estimate_snapshot(uuid, uuid), app.estimate_resum(uuid, uuid, integer, integer)
  from public;

-- p_estimate: {id, kind, project_id, customer_id, title, valid_until, notes,
-- lines, expected_updated_at}. A new id starts the document (as a draft with
-- the company's current template); a known id saves the draft whole when
-- expected_updated_at is the version it was read at. A known id without a
-- version is refused like a stale one: the draft is there already, and
-- writing over it would lose what someone else saved.
-- Answers {estimate_id, updated_at}.
create function public.billing_save_estimate(p_tenant_id uuid, p_estimate jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_id uuid;
  v_kind text;
  v_project_id uuid;
  v_customer_id uuid;
  v_title text;
  v_notes text;
  v_valid_until date;
  v_lines jsonb;
  v_rates record;
  v_template record;
  v_row public.estimates%rowtype;
  v_expected timestamptz;
  v_updated_at timestamptz;
begin
  perform app.require_billing_writer(p_tenant_id);
  if p_estimate is null or jsonb_typeof(p_estimate) <> 'object' then
    raise exception 'the estimate to save is missing.' using errcode = '22023';
  end if;
  v_id := app.json_uuid(p_estimate, 'id');
  v_project_id := app.json_uuid(p_estimate, 'project_id');
  v_customer_id := app.json_uuid(p_estimate, 'customer_id');
  v_kind := coalesce(p_estimate ->> 'kind', 'estimate');
  if v_kind not in ('estimate', 'change_order') then
    raise exception 'the kind must be estimate or change_order.' using errcode = '22023';
  end if;
  v_title := app.json_text(p_estimate, 'title', 200, 'The title');
  if v_title is null then
    raise exception 'Type a title.' using errcode = '22023';
  end if;
  v_notes := app.json_text(p_estimate, 'notes', 4000, 'The notes');
  if nullif(p_estimate ->> 'valid_until', '') is not null then
    if not app.is_real_date_text(p_estimate ->> 'valid_until') then
      raise exception 'Valid until: choose a real date.' using errcode = '22023';
    end if;
    v_valid_until := (p_estimate ->> 'valid_until')::date;
  end if;
  v_lines := app.billing_typed_lines(coalesce(p_estimate -> 'lines', '[]'::jsonb));
  if nullif(p_estimate ->> 'expected_updated_at', '') is not null then
    begin
      v_expected := (p_estimate ->> 'expected_updated_at')::timestamptz;
    exception when others then
      raise exception 'expected_updated_at is not a time.' using errcode = '22023';
    end;
  end if;

  if not exists (select 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = v_project_id) then
    raise exception 'this project is not in this company.' using errcode = 'P0002';
  end if;
  if not exists (select 1 from public.customers c where c.tenant_id = p_tenant_id and c.id = v_customer_id) then
    raise exception 'this customer is not in this company.' using errcode = 'P0002';
  end if;

  select * into v_row from public.estimates e where e.id = v_id for update;
  if found then
    if v_row.tenant_id <> p_tenant_id then
      raise exception 'this estimate is not in this company.' using errcode = 'P0002';
    end if;
    if v_expected is null or v_row.updated_at <> v_expected then
      raise exception 'This estimate was changed by someone else since you opened it. Reload it to see their changes.'
        using errcode = '40001';
    end if;
    if v_row.status <> 'draft' then
      raise exception 'only a draft can be changed: move it back to draft first.' using errcode = '22023';
    end if;
    if v_row.kind <> v_kind or v_row.project_id <> v_project_id then
      raise exception 'the kind and project of a document are fixed when it is started.' using errcode = '22023';
    end if;
    update public.estimates e set customer_id = v_customer_id, title = v_title, notes = v_notes,
      valid_until = v_valid_until
    where e.id = v_id;
    delete from public.estimate_lines l where l.tenant_id = p_tenant_id and l.estimate_id = v_id;
  else
    select * into v_template from app.billing_default_template(p_tenant_id, 'estimate');
    insert into public.estimates (id, tenant_id, project_id, customer_id, kind, status, title, notes, valid_until,
      document_template_id, document_config, document_content, created_by)
    values (v_id, p_tenant_id, v_project_id, v_customer_id, v_kind, 'draft', v_title, v_notes, v_valid_until,
      v_template.version_id, v_template.config, v_template.config -> 'content', auth.uid());
  end if;

  insert into public.estimate_lines (tenant_id, estimate_id, position, description, quantity, unit, unit_price_cents,
    amount_cents, tax_code)
  select p_tenant_id, v_id, l.position, l.description, l.quantity, l.unit, l.unit_price_cents, l.amount_cents, l.tax_code
  from jsonb_to_recordset(v_lines) as l(position integer, description text, quantity numeric, unit text,
    unit_price_cents bigint, amount_cents bigint, tax_code text);

  -- A draft's stored sums are at today's rates, so lists show what it is worth now.
  select * into v_rates from app.billing_rates(p_tenant_id);
  perform app.estimate_resum(p_tenant_id, v_id, v_rates.gst_rate_bp, v_rates.pst_rate_bp);
  select e.updated_at into v_updated_at from public.estimates e where e.id = v_id;
  return jsonb_build_object('estimate_id', v_id, 'updated_at', v_updated_at);
end
$$;

revoke execute on function public.billing_save_estimate(uuid, jsonb) from public, anon;
grant execute on function public.billing_save_estimate(uuid, jsonb) to authenticated, service_role;

-- p_action: send (draft to sent: its number on the first send, today's rates
-- and sums fixed, the snapshot kept as a new revision), reopen (sent or
-- declined back to draft, number kept), accept (sent to accepted; an estimate
-- becomes the project's contract, a change order adds to it), decline (sent
-- to declined), delete (a draft that was never sent).
-- Answers {status, number_text}.
create function public.billing_estimate_action(p_tenant_id uuid, p_estimate_id uuid, p_action text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_row public.estimates%rowtype;
  v_number record;
  v_rates record;
  v_has_contract boolean;
  v_revision integer;
begin
  perform app.require_billing_writer(p_tenant_id);
  if p_action is null or p_action not in ('send', 'reopen', 'accept', 'decline', 'delete') then
    raise exception 'the action must be send, reopen, accept, decline or delete.' using errcode = '22023';
  end if;
  select * into v_row from public.estimates e
  where e.tenant_id = p_tenant_id and e.id = p_estimate_id for update;
  if not found then
    raise exception 'Estimate not found in this company.' using errcode = 'P0002';
  end if;

  if p_action in ('send', 'accept') then
    -- One contract per project: accepting and sending against it take turns.
    perform 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = v_row.project_id for update;
    v_has_contract := exists (select 1 from public.estimates e where e.tenant_id = p_tenant_id
      and e.project_id = v_row.project_id and e.kind = 'estimate' and e.status = 'accepted');
  end if;

  case p_action
  when 'send' then
    if v_row.status <> 'draft' then
      raise exception 'only a draft can be sent.' using errcode = '22023';
    end if;
    if v_row.kind = 'change_order' and not v_has_contract then
      raise exception 'This project has no accepted estimate yet: a change order can be sent only after that.'
        using errcode = '22023';
    end if;
    if v_row.customer_id is null then
      raise exception 'Choose the customer.' using errcode = '22023';
    end if;
    if v_row.number is null then
      select * into v_number from app.billing_take_number(p_tenant_id, 'estimate');
      update public.estimates e set number = v_number.number, number_text = v_number.number_text
      where e.id = v_row.id;
    end if;
    select * into v_rates from app.billing_rates(p_tenant_id);
    perform app.estimate_resum(p_tenant_id, v_row.id, v_rates.gst_rate_bp, v_rates.pst_rate_bp);
    update public.estimates e set status = 'sent', sent_at = now(), decided_at = null where e.id = v_row.id;
    update public.estimates e set document_snapshot = app.estimate_snapshot(p_tenant_id, v_row.id)
    where e.id = v_row.id;
    select coalesce(max(r.revision), 0) + 1 into v_revision
    from public.document_issued_revisions r where r.tenant_id = p_tenant_id and r.estimate_id = v_row.id;
    insert into public.document_issued_revisions (tenant_id, estimate_id, revision, snapshot)
    select p_tenant_id, v_row.id, v_revision, e.document_snapshot from public.estimates e where e.id = v_row.id;
  when 'reopen' then
    if v_row.status not in ('sent', 'declined') then
      raise exception 'only a sent or declined estimate goes back to draft.' using errcode = '22023';
    end if;
    update public.estimates e set status = 'draft', decided_at = null where e.id = v_row.id;
  when 'accept' then
    if v_row.status <> 'sent' then
      raise exception 'only a sent estimate can be accepted.' using errcode = '22023';
    end if;
    if v_row.kind = 'estimate' and v_has_contract then
      raise exception 'This project already has a contract: use a change order for extra work.' using errcode = '22023';
    end if;
    if v_row.kind = 'change_order' and not v_has_contract then
      raise exception 'This project has no accepted estimate yet: accept the estimate before its change orders.'
        using errcode = '22023';
    end if;
    update public.estimates e set status = 'accepted', decided_at = now() where e.id = v_row.id;
  when 'decline' then
    if v_row.status <> 'sent' then
      raise exception 'only a sent estimate can be declined.' using errcode = '22023';
    end if;
    update public.estimates e set status = 'declined', decided_at = now() where e.id = v_row.id;
  when 'delete' then
    if v_row.status <> 'draft' then
      raise exception 'only a draft can be deleted.' using errcode = '22023';
    end if;
    -- Once sent, its number and what the customer saw stay on record.
    if v_row.number is not null or v_row.document_snapshot is not null then
      raise exception 'This draft was sent before: it keeps its number and cannot be deleted.' using errcode = '22023';
    end if;
    delete from public.estimates e where e.id = v_row.id;
    return jsonb_build_object('status', 'deleted', 'number_text', null);
  end case;

  select * into v_row from public.estimates e where e.id = v_row.id;
  return jsonb_build_object('status', v_row.status, 'number_text', v_row.number_text);
end
$$;

revoke execute on function public.billing_estimate_action(uuid, uuid, text) from public, anon;
grant execute on function public.billing_estimate_action(uuid, uuid, text) to authenticated, service_role;
