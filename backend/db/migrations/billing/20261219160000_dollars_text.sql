-- Dollars as a person types them, read by the database exactly as the page
-- reads them (apps/admin/src/core/money.ts), so that an amount taken in as
-- text here (an import, a form a hosted function passes on) can never be
-- worth more or less than the same text typed on the page. Both are checked
-- against one table of cases (apps/admin/src/core/dollarsCases.json).
--
-- White space, "$" and thousands commas are ignored and one leading "CA" is
-- dropped. Cents written after a comma (1 850,00) are refused rather than
-- read as a thousands separator, which would make the amount a hundred times
-- larger.

create function app.dollars_cents(p_text text) returns bigint
language plpgsql immutable parallel safe
set search_path = ''
as $$
declare
  -- The page's \s: ASCII white space and the Unicode spaces (no-break ones too).
  c_space constant text := '[\t\n\v\f\r \u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000\ufeff]';
  v_spaced text := regexp_replace(coalesce(p_text, ''), c_space || '|\$', '', 'g');
  v_compact text;
  v_parts text[];
  v_cents numeric;
begin
  if position('.' in v_spaced) = 0 and v_spaced ~ ',[0-9]{1,2}$' then
    raise exception 'Use a point for cents, e.g. 1850.00.' using errcode = '22023';
  end if;
  v_compact := regexp_replace(replace(v_spaced, ',', ''), '^[cC][aA]', '');
  if v_compact = '' then
    return null;
  end if;
  v_parts := regexp_match(v_compact, '^([0-9]+)(?:\.([0-9]{1,2}))?$');
  if v_parts is null then
    raise exception 'Type the value in dollars, e.g. 485000 or 485,000.50.' using errcode = '22023';
  end if;
  v_cents := v_parts[1]::numeric * 100 + rpad(coalesce(v_parts[2], ''), 2, '0')::numeric;
  if v_cents > 100000000000 then
    raise exception 'The value is too large.' using errcode = '22023';
  end if;
  return v_cents::bigint;
end
$$;

revoke execute on function app.dollars_cents(text) from public;
grant execute on function app.dollars_cents(text) to anon, authenticated, service_role;
