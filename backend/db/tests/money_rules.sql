-- The money rules of billing, checked against the very table of cases the
-- page's own test reads (apps/admin/src/money-rules/moneyCases.json): every
-- figure must come out the same here as in the preview.
begin;
create extension if not exists pgtap;

\set cases `cat "${GX_ROOT:-.}/apps/admin/src/money-rules/moneyCases.json"`

create temp table cases as select :'cases'::jsonb as c;

select plan((
  select jsonb_array_length(c -> 'lineAmounts') + jsonb_array_length(c -> 'taxes')
    + jsonb_array_length(c -> 'documents') + jsonb_array_length(c -> 'progress') + 4
  from cases
));

select is(app.line_amount_cents((e ->> 'quantity')::numeric, (e ->> 'unit_price_cents')::bigint),
    (e ->> 'amount_cents')::bigint, 'line amount: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'lineAmounts') e
where e -> 'amount_cents' <> 'null';

select throws_ok(format('select app.line_amount_cents(%L, %L)', e ->> 'quantity', e ->> 'unit_price_cents'),
    '22023', 'The line amount is too large.', 'line amount: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'lineAmounts') e
where e -> 'amount_cents' = 'null';

select is(app.tax_cents((e ->> 'base_cents')::bigint, (e ->> 'rate_bp')::integer),
    (e ->> 'tax_cents')::bigint, 'tax: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'taxes') e;

select is(to_jsonb(s), jsonb_build_object('subtotal_cents', e -> 'subtotal_cents', 'gst_cents', e -> 'gst_cents',
      'pst_cents', e -> 'pst_cents', 'total_cents', e -> 'total_cents'),
    'document sums: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'documents') e,
  lateral (
    select coalesce(jsonb_agg(jsonb_build_object(
        'amount_cents', app.line_amount_cents((l ->> 'quantity')::numeric, (l ->> 'unit_price_cents')::bigint),
        'tax_code', l ->> 'tax_code')), '[]') as lines
    from jsonb_array_elements(e -> 'lines') l
  ) priced,
  lateral app.document_sums(priced.lines, (e ->> 'gst_rate_bp')::integer, (e ->> 'pst_rate_bp')::integer) s;

select is(to_jsonb(p), jsonb_build_object('amount_cents', e -> 'progress_cents', 'below_billed', e -> 'below_billed'),
    'progress: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'progress') e,
  lateral app.progress_amount((e ->> 'amount_cents')::bigint, (e ->> 'billed_cents')::bigint,
    (e ->> 'progress_bp')::integer) p;

-- What the billing functions hand over besides the table's figures.
select is(app.line_amount_cents(null, 1000), null, 'a progress line has no quantity and so no line amount');
select is((select to_jsonb(s) from app.document_sums(null, 500, 700) s),
  '{"subtotal_cents": 0, "gst_cents": 0, "pst_cents": 0, "total_cents": 0}'::jsonb,
  'a document without lines sums to nothing');
select is(app.round_divide(5, 3) || ' ' || app.round_divide(-7, 2) || ' ' || app.round_divide(1, 3),
  '2 -4 0', 'a quotient that a division would cut short is still rounded by its exact value');
select is(array_agg(app.tax_code_fits(code) order by n), '{t,t,t,f,f}',
  'the three tax codes fit, nothing else does')
from unnest(array['gst', 'gst_pst', 'none', 'pst', 'GST']) with ordinality as listed (code, n);

select * from finish();
rollback;
