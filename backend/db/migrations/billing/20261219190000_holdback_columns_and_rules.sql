-- Holdback on a construction contract, as BC's Builders Lien Act asks: the
-- payer keeps back a share (10 %) of every progress payment until 55 days
-- after the work is completed. A project says whether it keeps one and at
-- what rate (new projects take the company's default from the billing
-- settings); each progress invoice keeps it line by line; the amount due is
-- the work billed less the holdback, and GST and PST are charged on that
-- amount only. The holdback's taxes are charged when it is released, on the
-- release invoice.
--
-- The stored sums keep their meaning for everything that reads them:
-- `subtotal_cents` is what the invoice asks to be paid before tax (the work
-- billed less the holdback kept), so revenue, the unpaid total and the
-- project's invoiced figure count money as it is due; `holdback_cents` is
-- what was kept, and the invoice's lines still carry the whole work billed.
-- A company that keeps no holdback gets exactly the invoices it got before.

-- ---------------------------------------------------------------- columns

-- The project's holdback: kept or not, the rate, and the completion date the
-- office typed (empty: the date the last invoice bills the contract to 100 %).
-- A new project takes the company's default (trigger below), so both start
-- without a default of their own.
alter table public.projects
  add column holdback_on boolean,
  add column holdback_rate_bp integer,
  add column contract_completed_on date;
update public.projects set holdback_on = false, holdback_rate_bp = 1000;
alter table public.projects
  alter column holdback_on set not null,
  alter column holdback_rate_bp set not null,
  add constraint chk_projects_holdback_rate_bp check (holdback_rate_bp between 1 and 10000),
  add constraint chk_projects_contract_completed_on check (app.is_real_date(contract_completed_on));

-- The company's default for new projects. Off until the company turns it on:
-- a company that never heard of holdback keeps its invoices as they were.
alter table public.billing_settings
  add column holdback_default_on boolean not null default false,
  add column holdback_rate_bp integer not null default 1000,
  add constraint chk_billing_settings_holdback_rate_bp check (holdback_rate_bp between 1 and 10000);

-- An invoice is a progress invoice (`invoice`, every invoice before this) or
-- the release of a project's holdback. A progress invoice of a project that
-- keeps a holdback carries the rate it was priced at and what it kept.
alter table public.invoices
  add column kind text not null default 'invoice',
  add column holdback_rate_bp integer,
  add column holdback_cents bigint not null default 0,
  add constraint chk_invoices_kind check (kind in ('invoice', 'holdback_release')),
  add constraint chk_invoices_holdback_rate_bp check (holdback_rate_bp between 1 and 10000),
  add constraint chk_invoices_holdback check ((holdback_rate_bp is not null or holdback_cents = 0)
    and (kind = 'invoice' or holdback_rate_bp is null));
create index idx_invoices_tenant_id_project_id_kind on public.invoices (tenant_id, project_id, kind, status);

-- What each line of such an invoice kept; null on an invoice that keeps none.
alter table public.invoice_lines add column holdback_cents bigint;

-- ---------------------------------------------------------------- new projects

-- A new project keeps a holdback when the company's default says so, unless
-- whoever made it said otherwise.
create function app.project_holdback_default() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  v_on boolean;
  v_rate integer;
begin
  select s.holdback_default_on, s.holdback_rate_bp into v_on, v_rate
  from public.billing_settings s where s.tenant_id = new.tenant_id;
  new.holdback_on := coalesce(new.holdback_on, v_on, false);
  new.holdback_rate_bp := coalesce(new.holdback_rate_bp, v_rate, 1000);
  return new;
end
$$;

create trigger trg_projects_holdback_default before insert on public.projects
  for each row execute function app.project_holdback_default();

revoke execute on function app.project_holdback_default() from public;

-- ---------------------------------------------------------------- money rules

-- The holdback kept on an amount at a rate in basis points, to a whole cent
-- (a credit line keeps the mirror of the same charge).
create function app.holdback_cents(p_amount_cents bigint, p_rate_bp integer) returns bigint
language sql immutable strict parallel safe
set search_path = ''
as $$
  select app.round_divide(p_amount_cents::numeric * p_rate_bp, 10000)::bigint
$$;

-- The sums of an invoice that keeps a holdback at p_holdback_bp (null: none).
-- Each line keeps its own share; the taxes are charged on what is due now,
-- line amount less holdback, on the same bases as any document. Without a
-- holdback this is app.document_sums exactly, with work = subtotal.
create function app.holdback_sums(
  p_lines jsonb,
  p_gst_rate_bp integer,
  p_pst_rate_bp integer,
  p_holdback_bp integer,
  out work_cents bigint,
  out holdback_cents bigint,
  out subtotal_cents bigint,
  out gst_cents bigint,
  out pst_cents bigint,
  out total_cents bigint
)
language sql immutable parallel safe
set search_path = ''
as $$
  with lines as (
    select (line ->> 'amount_cents')::bigint as amount, line ->> 'tax_code' as code,
      case when p_holdback_bp is null then 0
        else app.holdback_cents((line ->> 'amount_cents')::bigint, p_holdback_bp) end as kept
    from jsonb_array_elements(coalesce(p_lines, '[]'::jsonb)) as line
  ),
  due as (
    select coalesce(sum(amount), 0)::bigint as work, coalesce(sum(kept), 0)::bigint as kept,
      coalesce(jsonb_agg(jsonb_build_object('amount_cents', amount - kept, 'tax_code', code)), '[]'::jsonb) as lines
    from lines
  )
  select due.work, due.kept, s.subtotal_cents, s.gst_cents, s.pst_cents, s.total_cents
  from due, app.document_sums(due.lines, p_gst_rate_bp, p_pst_rate_bp) s
$$;

-- The dates that follow from completion: the holdback is due for release
-- 55 days after it, and a lien must be filed within 45 days of it.
create function app.holdback_dates(p_completed_on date, out release_on date, out lien_deadline date)
language sql immutable strict parallel safe
set search_path = ''
as $$
  select p_completed_on + 55, p_completed_on + 45
$$;

revoke execute on function
  app.holdback_cents(bigint, integer),
  app.holdback_sums(jsonb, integer, integer, integer),
  app.holdback_dates(date)
  from public;
grant execute on function
  app.holdback_cents(bigint, integer),
  app.holdback_sums(jsonb, integer, integer, integer),
  app.holdback_dates(date)
  to anon, authenticated, service_role;

-- ---------------------------------------------------------------- pricing an invoice

-- As before, and a progress invoice keeps the holdback its project asks for
-- at the moment it is priced: when a draft is saved, and again when it is
-- sent (so a rate changed in between is the one the invoice is sent with).
-- A release invoice keeps none.
create or replace function app.invoice_put_lines(p_tenant_id uuid, p_invoice_id uuid, p_lines jsonb,
  p_gst_rate_bp integer, p_pst_rate_bp integer)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_rate integer;
begin
  select case when v.kind = 'invoice' and p.holdback_on then p.holdback_rate_bp end into v_rate
  from public.invoices v
  join public.projects p on p.tenant_id = v.tenant_id and p.id = v.project_id
  where v.tenant_id = p_tenant_id and v.id = p_invoice_id;

  delete from public.invoice_lines l where l.tenant_id = p_tenant_id and l.invoice_id = p_invoice_id;
  insert into public.invoice_lines (tenant_id, invoice_id, position, description, quantity, unit, unit_price_cents,
    amount_cents, tax_code, contract_line_id, progress_to_date_bp, holdback_cents)
  select p_tenant_id, p_invoice_id, l.position, l.description, l.quantity, l.unit, l.unit_price_cents, l.amount_cents,
    l.tax_code, l.contract_line_id, l.progress_to_date_bp,
    case when v_rate is not null then app.holdback_cents(l.amount_cents, v_rate) end
  from jsonb_to_recordset(p_lines) as l(position integer, description text, quantity numeric, unit text,
    unit_price_cents bigint, amount_cents bigint, tax_code text, contract_line_id uuid, progress_to_date_bp integer);
  update public.invoices v set gst_rate_bp = p_gst_rate_bp, pst_rate_bp = p_pst_rate_bp,
    holdback_rate_bp = v_rate, holdback_cents = s.holdback_cents,
    subtotal_cents = s.subtotal_cents, gst_cents = s.gst_cents, pst_cents = s.pst_cents, total_cents = s.total_cents
  from app.holdback_sums(p_lines, p_gst_rate_bp, p_pst_rate_bp, v_rate) s
  where v.tenant_id = p_tenant_id and v.id = p_invoice_id;
end
$$;
