-- Who may add a stored file or sign a link to one, in the app's own schema:
-- the storage schema belongs to the hosted service, so the rules its storage
-- policies call live here, for the local backend and the hosted one alike.
-- An object's path starts with its company's id; the rest is each bucket's.

create function app.stored_file_may(p_bucket text, p_name text, p_action text) returns boolean
language plpgsql stable
security definer
set search_path = ''
as $$
declare
  v_first text := split_part(p_name, '/', 1);
  v_company uuid;
  v_rank integer;
  v_expense text;
begin
  if v_first !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    return false;
  end if;
  v_company := v_first::uuid;
  v_rank := app.member_role(v_company);
  if v_rank < 1 then
    return false;
  end if;

  if p_bucket = 'field' then
    -- A phone uploads only the photos its own forms declared, while they
    -- wait; the office signs links only for photos that arrived and passed,
    -- and only images. The author may also see a photo it uploaded that is
    -- still waiting, which is what lets the upload answer with its own row.
    if p_action = 'read' then
      return exists (
        select 1 from public.field_attachments a
        where a.tenant_id = v_company and a.storage_path = p_name
          and ((v_rank >= 2 and a.state = 'complete' and a.mime like 'image/%')
            or (a.state = 'pending' and a.author_id = auth.uid()))
      );
    end if;
    return exists (
      select 1 from public.field_attachments a
      where a.tenant_id = v_company and a.storage_path = p_name and a.state = 'pending'
        and a.author_id = auth.uid()
    );
  end if;

  if p_bucket = 'expense-receipts' then
    -- Receipts are the office's papers, only under an expense of that
    -- company, as {company}/{expense}/{file name}.{pdf|png|jpg}.
    if v_rank < 3 then
      return false;
    end if;
    if p_name !~ '^[0-9a-f-]{36}/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/[A-Za-z0-9._-]{1,80}$' then
      return false;
    end if;
    v_expense := split_part(p_name, '/', 2);
    if not app.is_receipt_path_of(p_name, v_company, v_expense::uuid) then
      return false;
    end if;
    return exists (
      select 1 from public.project_expenses e where e.tenant_id = v_company and e.id = v_expense::uuid
    );
  end if;

  return false;
end
$$;
revoke execute on function app.stored_file_may(text, text, text) from public;
grant execute on function app.stored_file_may(text, text, text) to authenticated, service_role;
