-- Sending, accepting and issuing act on the version the person saw: each
-- carries the `updated_at` the page read, as saves do, and a colleague's
-- save in between is a conflict instead of a document sent unseen. A
-- document without a line is never sent. A sent estimate records the payment
-- terms its wording speaks of, and a change order the contract it changes.
-- A new invoice whose template has no terms starts with the standard two.

-- ---------------------------------------------------------------- shared

-- Refuses an action on a document that changed since the page read it.
-- p_required: a send, accept or issue must say which version it acts on.
create function app.require_version(p_expected timestamptz, p_current timestamptz, p_required boolean,
  p_what text)
returns void
language plpgsql immutable
set search_path = ''
as $$
begin
  if (p_expected is null and p_required) or (p_expected is not null and p_expected <> p_current) then
    raise exception 'This % was changed by someone else since you opened it. Reload it to see their changes.', p_what
      using errcode = '40001';
  end if;
end
$$;

-- The payment terms a document's wording means by [days]: the customer's,
-- else the company's default.
create function app.billing_terms_days(p_tenant_id uuid, p_customer_id uuid) returns integer
language sql stable security definer
set search_path = ''
as $$
  select coalesce(
    (select c.payment_terms_days from public.customers c where c.tenant_id = p_tenant_id and c.id = p_customer_id),
    (select s.default_terms_days from public.billing_settings s where s.tenant_id = p_tenant_id),
    30)
$$;

-- What a change order changes: the project's original contract (its accepted
-- estimate) and the change orders accepted before this one, all before tax.
-- A change order not accepted yet comes after every accepted one. Null for
-- anything that is not a change order of this company.
create function app.change_order_contract(p_tenant_id uuid, p_estimate_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  with this as (
    select e.id, e.project_id, e.status, e.decided_at, e.number
    from public.estimates e
    where e.tenant_id = p_tenant_id and e.id = p_estimate_id and e.kind = 'change_order'
  ),
  original as (
    select o.number_text, o.title, o.subtotal_cents
    from public.estimates o join this on o.project_id = this.project_id
    where o.tenant_id = p_tenant_id and o.kind = 'estimate' and o.status = 'accepted'
    order by o.decided_at, o.id
    limit 1
  ),
  earlier as (
    select coalesce(sum(c.subtotal_cents), 0)::bigint as cents, count(*)::integer as n
    from public.estimates c join this on c.project_id = this.project_id
    where c.tenant_id = p_tenant_id and c.kind = 'change_order' and c.status = 'accepted' and c.id <> this.id
      and (this.status <> 'accepted'
        or (c.decided_at, coalesce(c.number, 0), c.id) < (this.decided_at, coalesce(this.number, 0), this.id))
  )
  select jsonb_build_object(
    'original', (select jsonb_build_object('number_text', o.number_text, 'title', o.title,
      'subtotal_cents', o.subtotal_cents) from original o),
    'changes_before_cents', earlier.cents,
    'changes_before_count', earlier.n,
    'contract_before_cents', coalesce((select o.subtotal_cents from original o), 0) + earlier.cents)
  from this, earlier
$$;

revoke execute on function
  app.require_version(timestamptz, timestamptz, boolean, text),
  app.billing_terms_days(uuid, uuid),
  app.change_order_contract(uuid, uuid)
  from public;

-- The answer: {original: {number_text, title, subtotal_cents} or null,
-- changes_before_cents, changes_before_count, contract_before_cents}, or
-- null when the estimate is not a change order.
create function public.billing_change_order_contract(p_tenant_id uuid, p_estimate_id uuid)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform app.require_billing_writer(p_tenant_id);
  if not exists (select 1 from public.estimates e where e.tenant_id = p_tenant_id and e.id = p_estimate_id) then
    raise exception 'Estimate not found in this company.' using errcode = 'P0002';
  end if;
  return app.change_order_contract(p_tenant_id, p_estimate_id);
end
$$;

revoke execute on function public.billing_change_order_contract(uuid, uuid) from public, anon;
grant execute on function public.billing_change_order_contract(uuid, uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- estimates

create or replace function app.estimate_snapshot(p_tenant_id uuid, p_estimate_id uuid) returns jsonb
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
      'sent_at', e.sent_at, 'terms_days', app.billing_terms_days(e.tenant_id, e.customer_id),
      'gst_rate_bp', e.gst_rate_bp, 'pst_rate_bp', e.pst_rate_bp,
      'subtotal_cents', e.subtotal_cents, 'gst_cents', e.gst_cents, 'pst_cents', e.pst_cents,
      'total_cents', e.total_cents, 'paid_cents', null, 'notes', e.notes, 'title', e.title,
      'valid_until', e.valid_until),
    'contract', app.change_order_contract(e.tenant_id, e.id),
    'lines', coalesce((select jsonb_agg(jsonb_build_object('position', l.position, 'description', l.description,
      'quantity', l.quantity, 'unit', l.unit, 'unit_price_cents', l.unit_price_cents,
      'amount_cents', l.amount_cents, 'tax_code', l.tax_code) order by l.position)
      from public.estimate_lines l where l.tenant_id = e.tenant_id and l.estimate_id = e.id), '[]'::jsonb))
  from public.estimates e where e.tenant_id = p_tenant_id and e.id = p_estimate_id
$$;

drop function public.billing_estimate_action(uuid, uuid, text);

-- p_action: send (draft to sent: its number on the first send, today's rates
-- and sums fixed, the snapshot kept as a new revision), reopen (sent or
-- declined back to draft, number kept), accept (sent to accepted; an estimate
-- becomes the project's contract, a change order adds to it), decline (sent
-- to declined), delete (a draft that was never sent). p_expected_updated_at
-- is the version the page shows: send and accept need it, the others check
-- it when given. Answers {status, number_text, updated_at}.
create function public.billing_estimate_action(p_tenant_id uuid, p_estimate_id uuid, p_action text,
  p_expected_updated_at timestamptz default null)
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
  perform app.require_version(p_expected_updated_at, v_row.updated_at, p_action in ('send', 'accept'),
    case when v_row.kind = 'change_order' then 'change order' else 'estimate' end);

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
    if not exists (select 1 from public.estimate_lines l where l.tenant_id = p_tenant_id and l.estimate_id = v_row.id) then
      raise exception 'Add at least one line before sending.' using errcode = '22023';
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
    return jsonb_build_object('status', 'deleted', 'number_text', null, 'updated_at', null);
  end case;

  select * into v_row from public.estimates e where e.id = v_row.id;
  return jsonb_build_object('status', v_row.status, 'number_text', v_row.number_text, 'updated_at', v_row.updated_at);
end
$$;

revoke execute on function public.billing_estimate_action(uuid, uuid, text, timestamptz) from public, anon;
grant execute on function public.billing_estimate_action(uuid, uuid, text, timestamptz) to authenticated, service_role;

-- ---------------------------------------------------------------- invoices

-- The wording a new invoice starts with: its template's, with the two
-- standard terms when the template lists none.
create function app.invoice_start_content(p_config jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$
  select jsonb_set(coalesce(p_config -> 'content', '{}'::jsonb), '{terms}',
    case when jsonb_typeof(p_config -> 'content' -> 'terms') = 'array'
        and jsonb_array_length(p_config -> 'content' -> 'terms') > 0
      then p_config -> 'content' -> 'terms'
      else '["Payment due within [days] days of invoice date.", "Late payments may accrue 2% monthly interest."]'::jsonb
    end)
$$;

revoke execute on function app.invoice_start_content(jsonb) from public;

-- As before, but a new invoice takes its wording through invoice_start_content.
create or replace function public.billing_save_invoice(p_tenant_id uuid, p_invoice jsonb)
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
      v_terms := app.billing_terms_days(p_tenant_id, v_customer_id);
    end if;
    select * into v_template from app.billing_default_template(p_tenant_id, 'invoice');
    insert into public.invoices (id, tenant_id, project_id, customer_id, status, customer_ref, terms_days, notes,
      document_template_id, document_config, document_content, created_by)
    values (v_id, p_tenant_id, v_project_id, v_customer_id, 'draft', v_ref, v_terms, v_notes,
      v_template.version_id, v_template.config, app.invoice_start_content(v_template.config), auth.uid());
  end if;

  v_progress := app.invoice_progress_lines(p_tenant_id, v_project_id, v_progress);
  v_lines := v_progress || app.billing_typed_lines(v_extras, jsonb_array_length(v_progress) + 1);
  select * into v_rates from app.billing_rates(p_tenant_id);
  perform app.invoice_put_lines(p_tenant_id, v_id, v_lines, v_rates.gst_rate_bp, v_rates.pst_rate_bp);
  select v.updated_at into v_updated_at from public.invoices v where v.id = v_id;
  return jsonb_build_object('invoice_id', v_id, 'updated_at', v_updated_at);
end
$$;

drop function public.billing_invoice_action(uuid, uuid, text, text, text);

-- p_action: issue (draft to issued on p_issue_date, today when null), void
-- (issued to void with p_reason, only while nothing is paid) or delete (a
-- draft). p_expected_updated_at is the version the page shows: issue needs
-- it, void and delete check it when given.
-- Answers {status, number_text, updated_at}.
create function public.billing_invoice_action(p_tenant_id uuid, p_invoice_id uuid, p_action text,
  p_issue_date text default null, p_reason text default null, p_expected_updated_at timestamptz default null)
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
  perform app.require_version(p_expected_updated_at, v_row.updated_at, p_action = 'issue', 'invoice');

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
      raise exception 'Add at least one line before sending.' using errcode = '22023';
    end if;
    select * into v_rates from app.billing_rates(p_tenant_id);
    perform app.invoice_put_lines(p_tenant_id, v_row.id, v_lines, v_rates.gst_rate_bp, v_rates.pst_rate_bp);
    v_terms := coalesce(v_row.terms_days, app.billing_terms_days(p_tenant_id, v_row.customer_id));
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
    return jsonb_build_object('status', 'deleted', 'number_text', null, 'updated_at', null);
  end case;

  select * into v_row from public.invoices v where v.id = v_row.id;
  return jsonb_build_object('status', v_row.status, 'number_text', v_row.number_text, 'updated_at', v_row.updated_at);
end
$$;

revoke execute on function public.billing_invoice_action(uuid, uuid, text, text, text, timestamptz) from public, anon;
grant execute on function public.billing_invoice_action(uuid, uuid, text, text, text, timestamptz)
  to authenticated, service_role;
