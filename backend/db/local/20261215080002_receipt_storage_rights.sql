-- Receipts are the office's papers: only the company's owner and office add
-- them or sign links to them, and only under an expense of that company, as
-- {company}/{expense}/{file name}.{pdf|png|jpg}. A path of any other shape
-- (an extra folder, a made-up expense, another company's expense) is refused
-- for both, so no one can park files in the bucket outside an expense.
create or replace function storage.gx_may_receipts(p_company uuid, p_name text, p_action text) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_expense text := split_part(p_name, '/', 2);
begin
  if app.member_role(p_company) < 3 then
    return false;
  end if;
  if p_name !~ '^[0-9a-f-]{36}/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/[A-Za-z0-9._-]{1,80}$' then
    return false;
  end if;
  if not app.is_receipt_path_of(p_name, p_company, v_expense::uuid) then
    return false;
  end if;
  return exists (
    select 1 from public.project_expenses e where e.tenant_id = p_company and e.id = v_expense::uuid
  );
end
$$;
