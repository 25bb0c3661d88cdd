-- The arithmetic of estimates, change orders and invoices, written once for
-- every billing function: line amounts, taxes, document sums and progress
-- billing. The page computes the same figures for its previews
-- (apps/admin/src/billing/billingMath.ts); both are checked against one table
-- of cases, so a saved draft's stored figures equal what its preview showed.
--
-- Money is bigint cents and rates integer basis points. Rounding is to the
-- nearest whole number with halves away from zero: half up for everything a
-- person can type, and a change order's credit rounds as the mirror of the
-- same charge.

-- ---------------------------------------------------------------- rounding

-- p_numerator ÷ p_denominator (above 0) rounded to a whole number. Done in
-- whole-number division, so no quotient is ever cut short before it is
-- rounded; answered as numeric so a caller can check a limit before it casts.
create function app.round_divide(p_numerator numeric, p_denominator numeric) returns numeric
language sql immutable strict parallel safe
set search_path = ''
as $$
  select sign(p_numerator) * div(2 * abs(p_numerator) + p_denominator, 2 * p_denominator)
$$;

-- ---------------------------------------------------------------- tax codes

create function app.tax_code_fits(p_code text) returns boolean
language sql immutable strict parallel safe
set search_path = ''
as $$
  select p_code in ('gst', 'gst_pst', 'none')
$$;

-- ---------------------------------------------------------------- line amounts

-- Quantity to whole thousandths first, then × unit price ÷ 1000 to a whole
-- cent. A progress line has neither, and so no amount from here (null).
-- More than one thousand million dollars on one line is refused: the page
-- could not show it to the cent, and the sums would soon pass bigint.
create function app.line_amount_cents(p_quantity numeric, p_unit_price_cents bigint) returns bigint
language plpgsql immutable strict parallel safe
set search_path = ''
as $$
declare
  v_amount numeric := app.round_divide(round(p_quantity * 1000) * p_unit_price_cents, 1000);
begin
  if abs(v_amount) > 100000000000 then
    raise exception 'The line amount is too large.' using errcode = '22023';
  end if;
  return v_amount::bigint;
end
$$;

-- Tax on an amount at a rate in basis points, to a whole cent.
create function app.tax_cents(p_base_cents bigint, p_rate_bp integer) returns bigint
language sql immutable strict parallel safe
set search_path = ''
as $$
  select app.round_divide(p_base_cents::numeric * p_rate_bp, 10000)::bigint
$$;

-- ---------------------------------------------------------------- document sums

-- The sums of a document from its lines, a JSON list of objects with
-- `amount_cents` and `tax_code` (as jsonb_agg of the stored lines gives
-- them). Every line but a `none` one is in the GST base, only `gst_pst` lines
-- in the PST base, and each tax is rounded once over its whole base.
create function app.document_sums(
  p_lines jsonb,
  p_gst_rate_bp integer,
  p_pst_rate_bp integer,
  out subtotal_cents bigint,
  out gst_cents bigint,
  out pst_cents bigint,
  out total_cents bigint
)
language sql immutable parallel safe
set search_path = ''
as $$
  with lines as (
    select (line ->> 'amount_cents')::bigint as amount, line ->> 'tax_code' as code
    from jsonb_array_elements(coalesce(p_lines, '[]'::jsonb)) as line
  ),
  bases as (
    select
      coalesce(sum(amount), 0)::bigint as subtotal,
      coalesce(sum(amount) filter (where code is distinct from 'none'), 0)::bigint as gst_base,
      coalesce(sum(amount) filter (where code = 'gst_pst'), 0)::bigint as pst_base
    from lines
  ),
  taxes as (
    select subtotal,
      app.tax_cents(gst_base, coalesce(p_gst_rate_bp, 0)) as gst,
      app.tax_cents(pst_base, coalesce(p_pst_rate_bp, 0)) as pst
    from bases
  )
  select subtotal, gst, pst, subtotal + gst + pst from taxes
$$;

-- ---------------------------------------------------------------- progress billing

-- What a progress line bills on a contract line at p_progress_bp complete to
-- date: the share of its value less what is billed on it already. Below that
-- the line bills 0 and `below_billed` tells the caller why. A credit line (a
-- change order that takes work off) mirrors it: it never bills above 0.
create function app.progress_amount(
  p_amount_cents bigint,
  p_billed_cents bigint,
  p_progress_bp integer,
  out amount_cents bigint,
  out below_billed boolean
)
language sql immutable strict parallel safe
set search_path = ''
as $$
  with due as (
    select app.round_divide(p_amount_cents::numeric * p_progress_bp, 10000)::bigint - p_billed_cents
      as amount
  ),
  checked as (
    select amount, case when p_amount_cents < 0 then amount > 0 else amount < 0 end as wrong_way
    from due
  )
  select case when wrong_way then 0 else amount end, wrong_way from checked
$$;

revoke execute on function
  app.round_divide(numeric, numeric),
  app.tax_code_fits(text),
  app.line_amount_cents(numeric, bigint),
  app.tax_cents(bigint, integer),
  app.document_sums(jsonb, integer, integer),
  app.progress_amount(bigint, bigint, integer)
  from public;
grant execute on function
  app.round_divide(numeric, numeric),
  app.tax_code_fits(text),
  app.line_amount_cents(numeric, bigint),
  app.tax_cents(bigint, integer),
  app.document_sums(jsonb, integer, integer),
  app.progress_amount(bigint, bigint, integer)
  to anon, authenticated, service_role;
