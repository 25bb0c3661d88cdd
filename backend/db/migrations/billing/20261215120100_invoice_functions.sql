-- Invoices and cheque payments: saving a draft with its progress against the
-- contract, issuing (number, dates, rates, figures and snapshot fixed, the
-- progress billed again from the latest contract), voiding, and payments
-- that never pass the balance owing.
--
-- Issuing locks the project row, so two invoices of one project never bill
-- the same contract line at once; a payment locks its invoice row, so two
-- people recording cheques take turns against the same balance.

-- The progress lines of a save or an issue, priced against the project's
-- contract as it stands: p_progress is [{contract_line_id, progress_to_date_bp}].
-- A line that would bill below what is already billed stops it. Answers the
-- lines in contract order with their positions from 1.
create function app.invoice_progress_lines(p_tenant_id uuid, p_project_id uuid, p_progress jsonb) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_item jsonb;
  v_bad record;
begin
  for v_item in select value from jsonb_array_elements(p_progress) loop
    if jsonb_typeof(v_item -> 'progress_to_date_bp') is distinct from 'number'
      or (v_item ->> 'progress_to_date_bp')::numeric <> trunc((v_item ->> 'progress_to_date_bp')::numeric)
      or (v_item ->> 'progress_to_date_bp')::numeric not between 0 and 10000 then
      raise exception 'a percent complete is a whole number of basis points from 0 to 10000.' using errcode = '22023';
    end if;
    perform app.json_uuid(v_item, 'contract_line_id');
  end loop;

  select p.value ->> 'contract_line_id' as line into v_bad
  from jsonb_array_elements(p_progress) p
  group by p.value ->> 'contract_line_id' having count(*) > 1 limit 1;
  if found then
    raise exception 'a contract line is billed once per invoice.' using errcode = '22023';
  end if;
  select p.value ->> 'contract_line_id' as line into v_bad
  from jsonb_array_elements(p_progress) p
  where not exists (select 1 from app.contract_lines(p_tenant_id, p_project_id) c
    where c.id = (p.value ->> 'contract_line_id')::uuid)
  limit 1;
  if found then
    raise exception 'this line is not on the project''s contract.' using errcode = 'P0002';
  end if;

  select c.position into v_bad
  from jsonb_array_elements(p_progress) p
  join app.contract_lines(p_tenant_id, p_project_id) c on c.id = (p.value ->> 'contract_line_id')::uuid
  where (app.progress_amount(c.amount_cents, c.billed_cents, (p.value ->> 'progress_to_date_bp')::integer)).below_billed
  order by c.position limit 1;
  if found then
    raise exception 'Contract line %: Lower than what is already billed.', v_bad.position using errcode = '22023';
  end if;

  return coalesce((
    select jsonb_agg(jsonb_build_object('position', priced.n, 'description', priced.description, 'quantity', null,
        'unit', null, 'unit_price_cents', null, 'amount_cents', priced.amount, 'tax_code', priced.tax_code,
        'contract_line_id', priced.id, 'progress_to_date_bp', priced.bp) order by priced.n)
    from (
      select row_number() over (order by c.position) as n, c.description, c.tax_code, c.id, x.bp,
        (app.progress_amount(c.amount_cents, c.billed_cents, x.bp)).amount_cents as amount
      from (select (p.value ->> 'contract_line_id')::uuid as id, (p.value ->> 'progress_to_date_bp')::integer as bp
        from jsonb_array_elements(p_progress) p) x
      join app.contract_lines(p_tenant_id, p_project_id) c on c.id = x.id
    ) priced), '[]'::jsonb);
end
$$;

-- Replaces an invoice's lines and puts its sums at the given rates.
create function app.invoice_put_lines(p_tenant_id uuid, p_invoice_id uuid, p_lines jsonb,
  p_gst_rate_bp integer, p_pst_rate_bp integer)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  delete from public.invoice_lines l where l.tenant_id = p_tenant_id and l.invoice_id = p_invoice_id;
  insert into public.invoice_lines (tenant_id, invoice_id, position, description, quantity, unit, unit_price_cents,
    amount_cents, tax_code, contract_line_id, progress_to_date_bp)
  select p_tenant_id, p_invoice_id, l.position, l.description, l.quantity, l.unit, l.unit_price_cents, l.amount_cents,
    l.tax_code, l.contract_line_id, l.progress_to_date_bp
  from jsonb_to_recordset(p_lines) as l(position integer, description text, quantity numeric, unit text,
    unit_price_cents bigint, amount_cents bigint, tax_code text, contract_line_id uuid, progress_to_date_bp integer);
  update public.invoices v set gst_rate_bp = p_gst_rate_bp, pst_rate_bp = p_pst_rate_bp,
    subtotal_cents = s.subtotal_cents, gst_cents = s.gst_cents, pst_cents = s.pst_cents, total_cents = s.total_cents
  from app.document_sums(p_lines, p_gst_rate_bp, p_pst_rate_bp) s
  where v.tenant_id = p_tenant_id and v.id = p_invoice_id;
end
$$;

-- An invoice's lines as stored, in the shape the save and issue work with.
create function app.invoice_stored_progress(p_tenant_id uuid, p_invoice_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object('contract_line_id', l.contract_line_id,
    'progress_to_date_bp', l.progress_to_date_bp) order by l.position), '[]'::jsonb)
  from public.invoice_lines l
  where l.tenant_id = p_tenant_id and l.invoice_id = p_invoice_id and l.contract_line_id is not null
$$;

create function app.invoice_stored_extras(p_tenant_id uuid, p_invoice_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object('description', l.description, 'quantity', l.quantity, 'unit', l.unit,
    'unit_price_cents', l.unit_price_cents, 'tax_code', l.tax_code) order by l.position), '[]'::jsonb)
  from public.invoice_lines l
  where l.tenant_id = p_tenant_id and l.invoice_id = p_invoice_id and l.contract_line_id is null
$$;

-- A sent invoice's snapshot, as the customer received it.
create function app.invoice_snapshot(p_tenant_id uuid, p_invoice_id uuid) returns jsonb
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
      'customer_ref', v.customer_ref),
    'lines', coalesce((select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
      'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents, 'amount_cents', l.amount_cents,
      'tax_code', l.tax_code, 'contract_line_id', l.contract_line_id, 'progress_to_date_bp', l.progress_to_date_bp)
      order by l.position)
      from public.invoice_lines l where l.tenant_id = v.tenant_id and l.invoice_id = v.id), '[]'::jsonb))
  from public.invoices v where v.tenant_id = p_tenant_id and v.id = p_invoice_id
$$;

revoke execute on function
  app.invoice_progress_lines(uuid, uuid, jsonb),
  app.invoice_put_lines(uuid, uuid, jsonb, integer, integer),
  app.invoice_stored_progress(uuid, uuid),
  app.invoice_stored_extras(uuid, uuid),
  app.invoice_snapshot(uuid, uuid)
  from public;

-- p_invoice: {id, project_id, customer_id, customer_ref, terms_days, notes,
-- expected_updated_at, lines}; lines are first the progress entries
-- {contract_line_id, progress_to_date_bp}, then the extra lines. A new id
-- starts a draft (terms from the customer, else the company's default); a
-- known id saves the draft whole against its version, as estimates do.
-- Answers {invoice_id, updated_at}.
create function public.billing_save_invoice(p_tenant_id uuid, p_invoice jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_id uuid;
  v_project_id uuid;
  v_customer_id uuid;
  v_ref text;
  v_notes text;
  v_terms integer;
  v_lines jsonb;
  v_progress jsonb;
  v_extras jsonb;
  v_row public.invoices%rowtype;
  v_expected timestamptz;
  v_rates record;
  v_template record;
  v_updated_at timestamptz;
begin
  perform app.require_billing_writer(p_tenant_id);
  if p_invoice is null or jsonb_typeof(p_invoice) <> 'object' then
    raise exception 'the invoice to save is missing.' using errcode = '22023';
  end if;
  v_id := app.json_uuid(p_invoice, 'id');
  v_project_id := app.json_uuid(p_invoice, 'project_id');
  v_customer_id := app.json_uuid(p_invoice, 'customer_id');
  v_ref := app.json_text(p_invoice, 'customer_ref', 60, 'The customer reference');
  v_notes := app.json_text(p_invoice, 'notes', 2000, 'The notes');
  if jsonb_typeof(coalesce(p_invoice -> 'terms_days', 'null')) not in ('number', 'null')
    or (p_invoice ->> 'terms_days')::numeric <> trunc((p_invoice ->> 'terms_days')::numeric)
    or (p_invoice ->> 'terms_days')::numeric not between 0 and 120 then
    raise exception 'Payment terms: a number of days from 0 to 120.' using errcode = '22023';
  end if;
  v_terms := (p_invoice ->> 'terms_days')::integer;
  v_lines := coalesce(p_invoice -> 'lines', '[]'::jsonb);
  if jsonb_typeof(v_lines) <> 'array' then
    raise exception 'the lines must be a list.' using errcode = '22023';
  end if;
  if nullif(p_invoice ->> 'expected_updated_at', '') is not null then
    begin
      v_expected := (p_invoice ->> 'expected_updated_at')::timestamptz;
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

  select coalesce(jsonb_agg(l.value order by l.ordinality) filter (where l.value ? 'contract_line_id'), '[]'::jsonb),
    coalesce(jsonb_agg(l.value order by l.ordinality) filter (where not l.value ? 'contract_line_id'), '[]'::jsonb)
  into v_progress, v_extras
  from jsonb_array_elements(v_lines) with ordinality l
  where jsonb_typeof(l.value) = 'object';
  if jsonb_array_length(v_progress) + jsonb_array_length(v_extras) <> jsonb_array_length(v_lines) then
    raise exception 'each line must be an object.' using errcode = '22023';
  end if;

  select * into v_row from public.invoices v where v.id = v_id for update;
  if found then
    if v_row.tenant_id <> p_tenant_id then
      raise exception 'this invoice is not in this company.' using errcode = 'P0002';
    end if;
    if v_expected is null or v_row.updated_at <> v_expected then
      raise exception 'This invoice was changed by someone else since you opened it. Reload it to see their changes.'
        using errcode = '40001';
    end if;
    if v_row.status <> 'draft' then
      raise exception 'a sent invoice is never changed: void it and bill again.' using errcode = '22023';
    end if;
    if v_row.project_id <> v_project_id then
      raise exception 'the project of an invoice is fixed when it is started.' using errcode = '22023';
    end if;
    update public.invoices v set customer_id = v_customer_id, customer_ref = v_ref, terms_days = v_terms,
      notes = v_notes
    where v.id = v_id;
  else
    if v_terms is null and not (p_invoice ? 'terms_days') then
      v_terms := coalesce((select c.payment_terms_days from public.customers c where c.id = v_customer_id),
        (select s.default_terms_days from public.billing_settings s where s.tenant_id = p_tenant_id), 30);
    end if;
    select * into v_template from app.billing_default_template(p_tenant_id, 'invoice');
    insert into public.invoices (id, tenant_id, project_id, customer_id, status, customer_ref, terms_days, notes,
      document_template_id, document_config, document_content, created_by)
    values (v_id, p_tenant_id, v_project_id, v_customer_id, 'draft', v_ref, v_terms, v_notes,
      v_template.version_id, v_template.config, v_template.config -> 'content', auth.uid());
  end if;

  v_progress := app.invoice_progress_lines(p_tenant_id, v_project_id, v_progress);
  v_lines := v_progress || app.billing_typed_lines(v_extras, jsonb_array_length(v_progress) + 1);
  select * into v_rates from app.billing_rates(p_tenant_id);
  perform app.invoice_put_lines(p_tenant_id, v_id, v_lines, v_rates.gst_rate_bp, v_rates.pst_rate_bp);
  select v.updated_at into v_updated_at from public.invoices v where v.id = v_id;
  return jsonb_build_object('invoice_id', v_id, 'updated_at', v_updated_at);
end
$$;

revoke execute on function public.billing_save_invoice(uuid, jsonb) from public, anon;
grant execute on function public.billing_save_invoice(uuid, jsonb) to authenticated, service_role;

-- p_action: issue (draft to issued on p_issue_date, today when null), void
-- (issued to void with p_reason, only while nothing is paid) or delete (a
-- draft). Answers {status, number_text}.
create function public.billing_invoice_action(p_tenant_id uuid, p_invoice_id uuid, p_action text,
  p_issue_date text default null, p_reason text default null)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_row public.invoices%rowtype;
  v_issue_date date;
  v_terms integer;
  v_lines jsonb;
  v_rates record;
  v_number record;
  v_reason text;
  v_revision integer;
begin
  perform app.require_billing_writer(p_tenant_id);
  if p_action is null or p_action not in ('issue', 'void', 'delete') then
    raise exception 'the action must be issue, void or delete.' using errcode = '22023';
  end if;
  select * into v_row from public.invoices v where v.tenant_id = p_tenant_id and v.id = p_invoice_id for update;
  if not found then
    raise exception 'Invoice not found in this company.' using errcode = 'P0002';
  end if;

  case p_action
  when 'issue' then
    if v_row.status <> 'draft' then
      raise exception 'only a draft invoice can be sent.' using errcode = '22023';
    end if;
    if nullif(p_issue_date, '') is null then
      v_issue_date := app.company_today(p_tenant_id);
    elsif app.is_real_date_text(p_issue_date) then
      v_issue_date := p_issue_date::date;
    else
      raise exception 'Invoice date: choose a real date.' using errcode = '22023';
    end if;
    if v_row.customer_id is null then
      raise exception 'Choose the customer.' using errcode = '22023';
    end if;
    -- Other invoices of the project may have billed the same lines since
    -- this draft was saved: bill again from the contract as it is now.
    perform 1 from public.projects p where p.tenant_id = p_tenant_id and p.id = v_row.project_id for update;
    v_lines := app.invoice_progress_lines(p_tenant_id, v_row.project_id,
      app.invoice_stored_progress(p_tenant_id, v_row.id));
    v_lines := v_lines || app.billing_typed_lines(app.invoice_stored_extras(p_tenant_id, v_row.id),
      jsonb_array_length(v_lines) + 1);
    if jsonb_array_length(v_lines) = 0 then
      raise exception 'This invoice has no lines: type a %% complete or add a line.' using errcode = '22023';
    end if;
    select * into v_rates from app.billing_rates(p_tenant_id);
    perform app.invoice_put_lines(p_tenant_id, v_row.id, v_lines, v_rates.gst_rate_bp, v_rates.pst_rate_bp);
    v_terms := coalesce(v_row.terms_days,
      (select c.payment_terms_days from public.customers c where c.tenant_id = p_tenant_id and c.id = v_row.customer_id),
      (select s.default_terms_days from public.billing_settings s where s.tenant_id = p_tenant_id), 30);
    select * into v_number from app.billing_take_number(p_tenant_id, 'invoice');
    update public.invoices v set status = 'issued', number = v_number.number, number_text = v_number.number_text,
      issue_date = v_issue_date, terms_days = v_terms, due_date = v_issue_date + v_terms,
      bill_to = app.billing_customer(p_tenant_id, v_row.customer_id)
    where v.id = v_row.id;
    update public.invoices v set document_snapshot = app.invoice_snapshot(p_tenant_id, v_row.id) where v.id = v_row.id;
    select coalesce(max(r.revision), 0) + 1 into v_revision
    from public.document_issued_revisions r where r.tenant_id = p_tenant_id and r.invoice_id = v_row.id;
    insert into public.document_issued_revisions (tenant_id, invoice_id, revision, snapshot)
    select p_tenant_id, v.id, v_revision, v.document_snapshot from public.invoices v where v.id = v_row.id;
  when 'void' then
    if v_row.status <> 'issued' then
      raise exception 'only a sent invoice can be voided.' using errcode = '22023';
    end if;
    if v_row.paid_cents <> 0 then
      raise exception 'This invoice has payments: void them first.' using errcode = '22023';
    end if;
    v_reason := btrim(coalesce(p_reason, ''));
    if char_length(v_reason) not between 3 and 500 then
      raise exception 'Type the reason (3 to 500 characters).' using errcode = '22023';
    end if;
    update public.invoices v set status = 'void', void_reason = v_reason, voided_at = now() where v.id = v_row.id;
  when 'delete' then
    if v_row.status <> 'draft' then
      raise exception 'a sent invoice is never deleted: void it instead.' using errcode = '22023';
    end if;
    delete from public.invoices v where v.id = v_row.id;
    return jsonb_build_object('status', 'deleted', 'number_text', null);
  end case;

  select * into v_row from public.invoices v where v.id = v_row.id;
  return jsonb_build_object('status', v_row.status, 'number_text', v_row.number_text);
end
$$;

revoke execute on function public.billing_invoice_action(uuid, uuid, text, text, text) from public, anon;
grant execute on function public.billing_invoice_action(uuid, uuid, text, text, text) to authenticated, service_role;

-- p_payment: {id, invoice_id, method, reference, received_on, amount_cents,
-- note}. A cheque against a sent invoice, received no later than tomorrow,
-- and never more than what is still owed when it is recorded.
create function public.billing_record_payment(p_tenant_id uuid, p_payment jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_id uuid;
  v_invoice public.invoices%rowtype;
  v_reference text;
  v_note text;
  v_amount numeric;
  v_received date;
begin
  perform app.require_billing_writer(p_tenant_id);
  if p_payment is null or jsonb_typeof(p_payment) <> 'object' then
    raise exception 'the payment to record is missing.' using errcode = '22023';
  end if;
  v_id := app.json_uuid(p_payment, 'id');
  if coalesce(p_payment ->> 'method', 'cheque') <> 'cheque' then
    raise exception 'payments are cheques.' using errcode = '22023';
  end if;
  v_reference := app.json_text(p_payment, 'reference', 40, 'The cheque number');
  if v_reference is null then
    raise exception 'Type the cheque number.' using errcode = '22023';
  end if;
  v_note := app.json_text(p_payment, 'note', 500, 'The note');
  if not app.is_real_date_text(p_payment ->> 'received_on') then
    raise exception 'Choose the date the cheque was received.' using errcode = '22023';
  end if;
  v_received := (p_payment ->> 'received_on')::date;
  if v_received > app.company_today(p_tenant_id) + 1 then
    raise exception 'The date received cannot be in the future.' using errcode = '22023';
  end if;
  if jsonb_typeof(p_payment -> 'amount_cents') is distinct from 'number' then
    raise exception 'Type the amount received, e.g. 1250.00.' using errcode = '22023';
  end if;
  v_amount := (p_payment ->> 'amount_cents')::numeric;
  if v_amount <> trunc(v_amount) or v_amount <= 0 then
    raise exception 'Type the amount received, e.g. 1250.00.' using errcode = '22023';
  end if;

  -- The invoice's row lock makes two people recording at once take turns.
  select * into v_invoice from public.invoices v
  where v.tenant_id = p_tenant_id and v.id = app.json_uuid(p_payment, 'invoice_id') for update;
  if not found then
    raise exception 'Invoice not found in this company.' using errcode = 'P0002';
  end if;
  if v_invoice.status <> 'issued' then
    raise exception 'payments are recorded against sent invoices only.' using errcode = '22023';
  end if;
  if v_amount > v_invoice.total_cents - v_invoice.paid_cents then
    raise exception 'The amount is more than the balance owing ($%).',
      to_char((v_invoice.total_cents - v_invoice.paid_cents) / 100.0, 'FM999,999,999,990.00') using errcode = '22023';
  end if;

  insert into public.payments (id, tenant_id, invoice_id, method, reference, received_on, amount_cents, note, recorded_by)
  values (v_id, p_tenant_id, v_invoice.id, 'cheque', v_reference, v_received, v_amount::bigint, v_note, auth.uid());
  update public.invoices v set paid_cents = (select coalesce(sum(p.amount_cents), 0) from public.payments p
    where p.tenant_id = p_tenant_id and p.invoice_id = v_invoice.id and p.voided_at is null)
  where v.id = v_invoice.id;
end
$$;

revoke execute on function public.billing_record_payment(uuid, jsonb) from public, anon;
grant execute on function public.billing_record_payment(uuid, jsonb) to authenticated, service_role;

-- Voids a payment with a reason; it stays listed and the balance goes back up.
create function public.billing_void_payment(p_tenant_id uuid, p_payment_id uuid, p_reason text)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_payment public.payments%rowtype;
  v_reason text := btrim(coalesce(p_reason, ''));
begin
  perform app.require_billing_writer(p_tenant_id);
  select * into v_payment from public.payments p where p.tenant_id = p_tenant_id and p.id = p_payment_id;
  if not found then
    raise exception 'Payment not found in this company.' using errcode = 'P0002';
  end if;
  -- The invoice first, in the same order as recording takes its locks.
  perform 1 from public.invoices v where v.tenant_id = p_tenant_id and v.id = v_payment.invoice_id for update;
  select * into v_payment from public.payments p where p.id = p_payment_id for update;
  if v_payment.voided_at is not null then
    raise exception 'This payment is already voided.' using errcode = '22023';
  end if;
  if char_length(v_reason) not between 3 and 500 then
    raise exception 'Type the reason (3 to 500 characters).' using errcode = '22023';
  end if;
  update public.payments p set voided_at = now(), void_reason = v_reason where p.id = p_payment_id;
  update public.invoices v set paid_cents = (select coalesce(sum(p.amount_cents), 0) from public.payments p
    where p.tenant_id = p_tenant_id and p.invoice_id = v_payment.invoice_id and p.voided_at is null)
  where v.id = v_payment.invoice_id;
end
$$;

revoke execute on function public.billing_void_payment(uuid, uuid, text) from public, anon;
grant execute on function public.billing_void_payment(uuid, uuid, text) to authenticated, service_role;
