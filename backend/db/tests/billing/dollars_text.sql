-- Dollars typed as text, read against the very table of cases the page's own
-- parser is tested with (apps/admin/src/core/dollarsCases.json): the same
-- text is worth the same cents, or gets the same sentence, on both sides.
begin;
create extension if not exists pgtap;

\set cases `cat "${GX_ROOT:-.}/apps/admin/src/core/dollarsCases.json"`

create temp table cases as
select e ->> 'text' as typed, (e ->> 'cents')::bigint as cents, e ->> 'problem' as problem
from jsonb_array_elements((:'cases'::jsonb) -> 'cases') e;

select plan((select count(*)::integer from cases));

select is(app.dollars_cents(typed), cents, format('reads %L', typed))
from cases where problem = '';

select throws_ok(format('select app.dollars_cents(%L)', typed), '22023',
    case problem
      when 'decimalComma' then 'Use a point for cents, e.g. 1850.00.'
      when 'dollars' then 'Type the value in dollars, e.g. 485000 or 485,000.50.'
      when 'tooLarge' then 'The value is too large.'
    end,
    format('refuses %L', typed))
from cases where problem <> '';

select * from finish();
rollback;
