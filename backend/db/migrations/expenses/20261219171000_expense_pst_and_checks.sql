-- Expenses: the PST paid, which a company never gets back and so counts in
-- the job's cost (GST stays apart: it is recovered); the name of a removed
-- milestone kept on the void expenses that pointed at it; and two checks the
-- form always meant: GST and PST no larger than the amount, and no date after
-- today in the company's calendar.

alter table public.project_expenses
  add column pst_cents bigint not null default 0,
  add column milestone_name text,
  add constraint chk_project_expenses_pst_cents check (pst_cents >= 0),
  add constraint chk_project_expenses_milestone_name
    check (milestone_name is null or char_length(milestone_name) between 1 and 60);

-- p_expense carries every field of the expense form: expense_date, category,
-- vendor, amount_cents, gst_cents, km, note and milestone_id, plus id when
-- editing or project_id when new. pst_cents may be left out by an older
-- page: a new expense then has none and an edit keeps the stored one.
-- receipt_path is optional: left out, an edit keeps the stored one; null
-- clears it (Undo of an edit that attached one). Answers {id}.
create or replace function public.expense_save(p_tenant_id uuid, p_expense jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_uuid constant text := '^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$';
  v_existing public.project_expenses%rowtype;
  v_id uuid;
  v_project_id uuid;
  v_date text := p_expense ->> 'expense_date';
  v_category text := p_expense ->> 'category';
  v_vendor text;
  v_note text;
  v_amount jsonb := p_expense -> 'amount_cents';
  v_gst jsonb := p_expense -> 'gst_cents';
  v_pst jsonb := p_expense -> 'pst_cents';
  v_km jsonb := p_expense -> 'km';
  v_km_value numeric;
  v_milestone_id uuid;
  v_receipt_path text;
begin
  perform app.require_expense_writer(p_tenant_id);
  if p_expense is null or jsonb_typeof(p_expense) <> 'object' or not p_expense ?& array[
      'expense_date', 'category', 'vendor', 'amount_cents', 'gst_cents', 'km', 'note', 'milestone_id'] then
    raise exception 'The expense''s fields are incomplete.' using errcode = '22023';
  end if;
  if coalesce(p_expense ->> 'id', p_expense ->> 'project_id', '') !~ v_uuid
    or coalesce(p_expense ->> 'project_id', '') !~ ('(' || v_uuid || ')|^$')
    or coalesce(p_expense ->> 'milestone_id', '') !~ ('(' || v_uuid || ')|^$')
    or jsonb_typeof(p_expense -> 'vendor') not in ('string', 'null')
    or jsonb_typeof(p_expense -> 'note') not in ('string', 'null')
    or jsonb_typeof(coalesce(p_expense -> 'receipt_path', 'null')) not in ('string', 'null') then
    raise exception 'The expense names no project, or its ids or texts are not readable.' using errcode = '22023';
  end if;

  -- The form's checks, in the order the page shows them.
  if not app.is_real_date_text(v_date) then
    raise exception 'Choose the expense date.' using errcode = '22023';
  end if;
  if v_category is null or v_category not in ('materials', 'equipment_rental', 'subcontractor', 'fuel_km', 'tools',
      'disposal', 'permits_fees', 'other') then
    raise exception 'Choose a category.' using errcode = '22023';
  end if;
  if jsonb_typeof(v_amount) is distinct from 'number' or v_amount::text !~ '^\d{1,15}$' or v_amount::bigint <= 0 then
    raise exception 'Type the amount before tax, e.g. 125.50.' using errcode = '22023';
  end if;
  if jsonb_typeof(v_gst) is distinct from 'number' or v_gst::text !~ '^\d{1,15}$' then
    raise exception 'GST: type the GST paid in whole cents, 0 when none.' using errcode = '22023';
  end if;
  if v_gst::bigint > v_amount::bigint then
    raise exception 'GST: the GST paid cannot be more than the amount before tax.' using errcode = '22023';
  end if;
  if v_pst is not null and (jsonb_typeof(v_pst) <> 'number' or v_pst::text !~ '^\d{1,15}$') then
    raise exception 'PST: type the PST paid in whole cents, 0 when none.' using errcode = '22023';
  end if;
  if v_pst::bigint > v_amount::bigint then
    raise exception 'PST: the PST paid cannot be more than the amount before tax.' using errcode = '22023';
  end if;
  if jsonb_typeof(v_km) = 'number' then
    if v_km::text !~ '^\d{1,6}(\.\d)?$' then
      raise exception 'Kilometres: a number with at most 1 decimal, e.g. 42.5.' using errcode = '22023';
    end if;
    if v_category <> 'fuel_km' then
      raise exception 'Kilometres are kept only for the category Fuel / kilometres.' using errcode = '22023';
    end if;
    v_km_value := (v_km #>> '{}')::numeric;
  elsif jsonb_typeof(v_km) <> 'null' then
    raise exception 'Kilometres: a number with at most 1 decimal, e.g. 42.5.' using errcode = '22023';
  end if;
  v_vendor := nullif(btrim(p_expense ->> 'vendor', E' \t\n\r\f\x0b'), '');
  if char_length(v_vendor) > 120 then
    raise exception 'Vendor is too long (120 characters at most).' using errcode = '22023';
  end if;
  v_note := nullif(btrim(p_expense ->> 'note', E' \t\n\r\f\x0b'), '');
  if char_length(v_note) > 500 then
    raise exception 'Note is too long (500 characters at most).' using errcode = '22023';
  end if;
  v_milestone_id := (p_expense ->> 'milestone_id')::uuid;

  if p_expense ? 'id' and p_expense ->> 'id' is not null then
    v_id := (p_expense ->> 'id')::uuid;
    -- Locked, so a void that commits while this edit waits is seen below.
    select e.* into v_existing from public.project_expenses e
    where e.id = v_id and e.tenant_id = p_tenant_id
    for update;
    if not found then
      raise exception 'This expense no longer exists.' using errcode = 'P0002';
    end if;
    if v_existing.voided_at is not null then
      raise exception 'This expense is voided and can no longer be edited; enter it again if needed.'
        using errcode = '22023';
    end if;
    if p_expense ->> 'project_id' is not null and (p_expense ->> 'project_id')::uuid <> v_existing.project_id then
      raise exception 'An expense stays on its project; void it and enter it on the right one.'
        using errcode = '22023';
    end if;
    v_project_id := v_existing.project_id;
  else
    v_id := gen_random_uuid();
    v_project_id := (p_expense ->> 'project_id')::uuid;
    perform 1 from public.projects p where p.id = v_project_id and p.tenant_id = p_tenant_id;
    if not found then
      raise exception 'This project is not in this company.' using errcode = 'P0002';
    end if;
  end if;

  -- After the company is known: today is the company's own.
  if v_date::date > app.company_today(p_tenant_id) then
    raise exception 'The expense date cannot be in the future.' using errcode = '22023';
  end if;

  if v_milestone_id is not null then
    perform 1 from public.project_milestones m
    where m.id = v_milestone_id and m.tenant_id = p_tenant_id and m.project_id = v_project_id;
    if not found then
      raise exception 'This milestone is not on this project.' using errcode = 'P0002';
    end if;
  end if;

  -- A receipt is stored under its expense's own folder, so a path can never
  -- point at another expense's or another company's file.
  if p_expense ? 'receipt_path' then
    v_receipt_path := p_expense ->> 'receipt_path';
    if v_receipt_path is not null and not app.is_receipt_path_of(v_receipt_path, p_tenant_id, v_id) then
      raise exception 'The receipt must be stored under this expense of this company.' using errcode = '22023';
    end if;
  else
    v_receipt_path := v_existing.receipt_path;
  end if;

  if v_existing.id is null then
    insert into public.project_expenses (id, tenant_id, project_id, expense_date, category, vendor, amount_cents,
      gst_cents, pst_cents, km, note, receipt_path, milestone_id, created_by)
    values (v_id, p_tenant_id, v_project_id, v_date::date, v_category, v_vendor, v_amount::bigint,
      v_gst::bigint, coalesce(v_pst::bigint, 0), v_km_value, v_note, v_receipt_path, v_milestone_id, auth.uid());
  else
    update public.project_expenses e
    set expense_date = v_date::date,
        category = v_category,
        vendor = v_vendor,
        amount_cents = v_amount::bigint,
        gst_cents = v_gst::bigint,
        pst_cents = coalesce(v_pst::bigint, e.pst_cents),
        km = v_km_value,
        note = v_note,
        receipt_path = v_receipt_path,
        milestone_id = v_milestone_id
    where e.id = v_id and e.tenant_id = p_tenant_id;
  end if;

  return jsonb_build_object('id', v_id);
end
$$;
