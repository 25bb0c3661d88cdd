-- Billing settings, the monthly goal, the document templates of each family
-- and the wording of a draft: the writes of the billing settings page, the
-- dashboard's goal and the documents panel, each one call in one transaction.

-- ---------------------------------------------------------------- checks

-- A customer's address object holds the same five fields as every other
-- address the page stores.
alter table public.customers
  add constraint chk_customers_address_parts_fit check (address_parts is null or app.address_parts_fit(address_parts));

-- The address text stored beside an address object: line 1, line 2, then the
-- city, province and postal code on one line; empty lines left out.
create function app.address_text(p_parts jsonb) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select array_to_string(array_remove(array[
      nullif(btrim(coalesce(p_parts ->> 'line1', '')), ''),
      nullif(btrim(coalesce(p_parts ->> 'line2', '')), ''),
      nullif(array_to_string(array_remove(array[
          nullif(btrim(coalesce(p_parts ->> 'city', '')), ''),
          nullif(p_parts ->> 'province', ''),
          nullif(postal, '')], null), ' '), '')], null), E'\n')
  from (
    select case when char_length(code) > 3 then substr(code, 1, 3) || ' ' || substr(code, 4) else code end as postal
    from (select upper(regexp_replace(coalesce(p_parts ->> 'postal_code', ''), '\s', '', 'g')) as code) c
  ) p
$$;

-- WCAG 2 contrast of white text on a #rrggbb colour.
create function app.white_contrast(p_colour text) returns numeric
language sql immutable parallel safe
set search_path = ''
as $$
  with channels as (
    select ('x' || lpad(substr(p_colour, 2 + 2 * i, 2), 8, '0'))::bit(32)::integer / 255.0 as v, i
    from generate_series(0, 2) i
  ), linear as (
    select i, case when v <= 0.03928 then v / 12.92 else power((v + 0.055) / 1.055, 2.4) end as l from channels
  )
  select 1.05 / (sum(l * case i when 0 then 0.2126 when 1 then 0.7152 else 0.0722 end) + 0.05) from linear
$$;

-- A milestone percent as the page writes it (a number, or a text of at most
-- two decimals), in hundredths; null when it is neither.
create function app.milestone_hundredths(p_percent jsonb) returns integer
language sql immutable parallel safe
set search_path = ''
as $$
  select case
    when jsonb_typeof(p_percent) = 'number' and (p_percent::text)::numeric * 100 = trunc((p_percent::text)::numeric * 100)
      and (p_percent::text)::numeric <= 1000 then ((p_percent::text)::numeric * 100)::integer
    when jsonb_typeof(p_percent) = 'string' and btrim(p_percent #>> '{}') ~ '^\d{1,4}(\.\d{1,2})?$'
      then (btrim(p_percent #>> '{}')::numeric * 100)::integer
  end
$$;

-- The first problem with a document's wording, or null when it is good. Same
-- limits and sentences as the page.
create function app.document_content_problem(p_content jsonb) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_list text;
  v_item jsonb;
begin
  if jsonb_typeof(p_content) is distinct from 'object' then
    return 'the document wording is missing.';
  end if;
  if jsonb_typeof(coalesce(p_content -> 'intro', '""')) <> 'string'
    or jsonb_typeof(coalesce(p_content -> 'closing', '""')) <> 'string'
    or char_length(coalesce(p_content ->> 'intro', '')) > 2000
    or char_length(coalesce(p_content ->> 'closing', '')) > 2000 then
    return 'Introduction and closing: 2,000 characters at most.';
  end if;
  foreach v_list in array array['included', 'excluded', 'terms'] loop
    if jsonb_typeof(coalesce(p_content -> v_list, '[]')) <> 'array'
      or jsonb_array_length(coalesce(p_content -> v_list, '[]')) > 50
      or exists (select 1 from jsonb_array_elements(coalesce(p_content -> v_list, '[]')) e
        where jsonb_typeof(e) <> 'string' or char_length(e #>> '{}') > 500) then
      return 'Lists: at most 50 items, 500 characters each.';
    end if;
  end loop;
  if jsonb_typeof(coalesce(p_content -> 'milestones', '[]')) <> 'array'
    or jsonb_array_length(coalesce(p_content -> 'milestones', '[]')) > 20 then
    return 'Milestones need a label and a percentage above 0, up to 100, with at most two decimals.';
  end if;
  for v_item in select e from jsonb_array_elements(coalesce(p_content -> 'milestones', '[]')) e loop
    if jsonb_typeof(v_item) <> 'object'
      or jsonb_typeof(v_item -> 'label') is distinct from 'string'
      or char_length(btrim(v_item ->> 'label')) not between 1 and 100
      or jsonb_typeof(coalesce(v_item -> 'description', '""')) <> 'string'
      or char_length(coalesce(v_item ->> 'description', '')) > 500
      or coalesce(app.milestone_hundredths(v_item -> 'percent'), 0) not between 1 and 10000 then
      return 'Milestones need a label and a percentage above 0, up to 100, with at most two decimals.';
    end if;
  end loop;
  return null;
end
$$;

-- Wording in its stored form: every field present, percents as numbers.
create function app.document_content_clean(p_content jsonb) returns jsonb
language sql immutable parallel safe
set search_path = ''
as $$
  select jsonb_build_object(
    'intro', coalesce(p_content ->> 'intro', ''),
    'included', coalesce(p_content -> 'included', '[]'),
    'excluded', coalesce(p_content -> 'excluded', '[]'),
    'terms', coalesce(p_content -> 'terms', '[]'),
    'closing', coalesce(p_content ->> 'closing', ''),
    'milestones', coalesce((
      select jsonb_agg(jsonb_build_object(
          'label', m.value ->> 'label',
          'description', coalesce(m.value ->> 'description', ''),
          'percent', trim_scale(app.milestone_hundredths(m.value -> 'percent') / 100.0))
        order by m.ordinality)
      from jsonb_array_elements(coalesce(p_content -> 'milestones', '[]')) with ordinality m), '[]'))
$$;

-- The first problem with a document configuration, or null when it is good.
create function app.document_config_problem(p_config jsonb) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_accent text := p_config ->> 'accent';
  v_flag text;
begin
  if jsonb_typeof(p_config) is distinct from 'object' then
    return 'the document style is missing.';
  end if;
  if coalesce(p_config ->> 'layout', 'reference') not in ('reference', 'clean', 'compact') then
    return 'choose a layout: reference, clean or compact.';
  end if;
  if coalesce(p_config ->> 'font', 'reference') not in ('reference', 'sans', 'serif') then
    return 'choose a typography: reference, sans or serif.';
  end if;
  if coalesce(p_config ->> 'logo_position', 'left') not in ('left', 'center') then
    return 'choose a logo placement.';
  end if;
  foreach v_flag in array array['show_logo', 'show_contact', 'show_acceptance'] loop
    if jsonb_typeof(coalesce(p_config -> v_flag, 'true')) <> 'boolean' then
      return 'what the document shows is either on or off.';
    end if;
  end loop;
  if v_accent is null or v_accent !~ '^#[0-9a-fA-F]{6}$' then
    return 'Choose a document colour.';
  end if;
  if app.white_contrast(v_accent) < 4.5 then
    return 'Choose a darker accent so white text is readable. Preview shows the exact colour.';
  end if;
  if jsonb_typeof(coalesce(p_config -> 'footer', '""')) <> 'string'
    or jsonb_typeof(coalesce(p_config -> 'claims', '""')) <> 'string'
    or char_length(coalesce(p_config ->> 'footer', '')) > 2000
    or char_length(coalesce(p_config ->> 'claims', '')) > 300 then
    return 'Footer: 2,000 characters; company claims: 300 characters at most.';
  end if;
  if coalesce(p_config ->> 'default_province', '') not in
    ('', 'AB', 'BC', 'MB', 'NB', 'NL', 'NS', 'NT', 'NU', 'ON', 'PE', 'QC', 'SK', 'YT') then
    return 'choose a province or territory, or no default.';
  end if;
  return app.document_content_problem(coalesce(p_config -> 'content', '{}'));
end
$$;

revoke execute on function app.address_text(jsonb), app.white_contrast(text), app.milestone_hundredths(jsonb),
  app.document_content_problem(jsonb), app.document_content_clean(jsonb), app.document_config_problem(jsonb)
  from public;
grant execute on function app.address_text(jsonb), app.white_contrast(text), app.milestone_hundredths(jsonb),
  app.document_content_problem(jsonb), app.document_content_clean(jsonb), app.document_config_problem(jsonb)
  to anon, authenticated, service_role;

-- ---------------------------------------------------------------- billing settings

-- p_settings holds what the page shows; a key that is missing keeps its stored
-- value. The next numbers come only when they change, and once a document of
-- that kind has a number they are refused: numbers run without gaps.
create function public.billing_save_settings(p_tenant_id uuid, p_settings jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_row public.billing_settings;
  v_text text;
  v_number integer;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff change the billing settings.' using errcode = '42501';
  end if;
  if jsonb_typeof(p_settings) is distinct from 'object' then
    raise exception 'the settings are missing.' using errcode = '22023';
  end if;

  -- The row is locked before the numbers are looked at, so a document sent at
  -- the same moment (which takes its number from this row) is either seen or waits.
  insert into public.billing_settings (tenant_id) values (p_tenant_id) on conflict (tenant_id) do nothing;
  select * into v_row from public.billing_settings where tenant_id = p_tenant_id for update;

  if p_settings ? 'invoice_prefix' then
    v_row.invoice_prefix := coalesce(p_settings ->> 'invoice_prefix', '');
    if v_row.invoice_prefix !~ '^[A-Za-z0-9 #/_.-]{0,12}$' then
      raise exception 'Invoice prefix: up to 12 letters, digits, spaces or # / _ . -' using errcode = '22023';
    end if;
  end if;
  if p_settings ? 'estimate_prefix' then
    v_row.estimate_prefix := coalesce(p_settings ->> 'estimate_prefix', '');
    if v_row.estimate_prefix !~ '^[A-Za-z0-9 #/_.-]{0,12}$' then
      raise exception 'Estimate prefix: up to 12 letters, digits, spaces or # / _ . -' using errcode = '22023';
    end if;
  end if;

  if p_settings ? 'next_invoice_number' then
    v_text := p_settings ->> 'next_invoice_number';
    if v_text is null or v_text !~ '^[0-9]{1,9}$' or v_text::integer < 1 then
      raise exception 'Next invoice number: a whole number, e.g. 1001.' using errcode = '22023';
    end if;
    v_number := v_text::integer;
    if v_number <> v_row.next_invoice_number then
      perform 1 from public.invoices i where i.tenant_id = p_tenant_id and i.number is not null limit 1;
      if found then
        raise exception 'the next invoice number is locked: invoices are numbered with no gaps.' using errcode = '22023';
      end if;
      v_row.next_invoice_number := v_number;
    end if;
  end if;
  if p_settings ? 'next_estimate_number' then
    v_text := p_settings ->> 'next_estimate_number';
    if v_text is null or v_text !~ '^[0-9]{1,9}$' or v_text::integer < 1 then
      raise exception 'Next estimate number: a whole number, e.g. 1001.' using errcode = '22023';
    end if;
    v_number := v_text::integer;
    if v_number <> v_row.next_estimate_number then
      perform 1 from public.estimates e where e.tenant_id = p_tenant_id and e.number is not null limit 1;
      if found then
        raise exception 'the next estimate number is locked: estimates are numbered with no gaps.' using errcode = '22023';
      end if;
      v_row.next_estimate_number := v_number;
    end if;
  end if;

  if p_settings ? 'gst_rate_bp' then
    v_text := p_settings ->> 'gst_rate_bp';
    if v_text is null or v_text !~ '^[0-9]{1,4}$' or v_text::integer > 2500 then
      raise exception 'GST rate: a percent from 0 to 25, e.g. 5.' using errcode = '22023';
    end if;
    v_row.gst_rate_bp := v_text::integer;
  end if;
  if p_settings ? 'pst_rate_bp' then
    v_text := p_settings ->> 'pst_rate_bp';
    if v_text is null or v_text !~ '^[0-9]{1,4}$' or v_text::integer > 2500 then
      raise exception 'PST rate: a percent from 0 to 25, e.g. 5.' using errcode = '22023';
    end if;
    v_row.pst_rate_bp := v_text::integer;
  end if;
  if p_settings ? 'default_terms_days' then
    v_text := p_settings ->> 'default_terms_days';
    if v_text is null or v_text !~ '^[0-9]{1,3}$' or v_text::integer > 120 then
      raise exception 'Payment terms: a number of days from 0 to 120 (30 = net 30).' using errcode = '22023';
    end if;
    v_row.default_terms_days := v_text::integer;
  end if;

  -- Texts are stored trimmed; a blank one is no value.
  if p_settings ? 'business_name' then
    v_row.business_name := nullif(btrim(coalesce(p_settings ->> 'business_name', '')), '');
    if char_length(v_row.business_name) > 200 then
      raise exception 'Business name is too long (200 characters at most).' using errcode = '22023';
    end if;
  end if;
  if p_settings ? 'business_phone' then
    v_row.business_phone := nullif(btrim(coalesce(p_settings ->> 'business_phone', '')), '');
    if char_length(v_row.business_phone) > 40 then
      raise exception 'Phone is too long (40 characters at most).' using errcode = '22023';
    end if;
  end if;
  -- An older stored e-mail that no longer passes may be kept as it is.
  if p_settings ? 'business_email' then
    v_text := nullif(btrim(coalesce(p_settings ->> 'business_email', '')), '');
    v_row.business_email := v_text;
    if v_text is distinct from (select s.business_email from public.billing_settings s where s.tenant_id = p_tenant_id)
      and v_text is not null and (char_length(v_text) > 254 or v_text !~ '^[^@\s]+@[^@\s]+\.[^@\s]+$') then
      raise exception 'Enter one email address, such as office@example.test.' using errcode = '22023';
    end if;
  end if;
  if p_settings ? 'gst_number' then
    v_row.gst_number := nullif(upper(regexp_replace(coalesce(p_settings ->> 'gst_number', ''), '[\s-]', '', 'g')), '');
    if v_row.gst_number is not null and not app.is_gst_number(v_row.gst_number) then
      raise exception 'GST number: 9 digits, RT, 4 digits (example: 123456789 RT 0001).' using errcode = '22023';
    end if;
  end if;
  if p_settings ? 'pst_number' then
    v_row.pst_number := nullif(btrim(coalesce(p_settings ->> 'pst_number', '')), '');
    if v_row.pst_number is not null and v_row.pst_number !~ '^[A-Za-z0-9-]{1,20}$' then
      raise exception 'PST number: letters, digits and - only (20 at most).' using errcode = '22023';
    end if;
  end if;
  if p_settings ? 'invoice_note' then
    v_row.invoice_note := nullif(btrim(coalesce(p_settings ->> 'invoice_note', '')), '');
    if char_length(v_row.invoice_note) > 1000 then
      raise exception 'The invoice note is too long (1000 characters at most).' using errcode = '22023';
    end if;
  end if;

  -- Documents print business_address: with an address object it is the
  -- object's text, so the printed address follows what was entered.
  if p_settings ? 'address_parts' then
    if jsonb_typeof(p_settings -> 'address_parts') is distinct from 'object' then
      v_row.address_parts := null;
    elsif not app.address_parts_fit(p_settings -> 'address_parts') then
      raise exception 'choose a province or territory for the address.' using errcode = '22023';
    else
      v_row.address_parts := p_settings -> 'address_parts';
    end if;
  end if;
  if p_settings ? 'business_address' then
    v_row.business_address := nullif(btrim(coalesce(p_settings ->> 'business_address', '')), '');
  end if;
  if v_row.address_parts is not null then
    v_row.business_address := nullif(app.address_text(v_row.address_parts), '');
  end if;
  if char_length(v_row.business_address) > 300 then
    raise exception 'Address is too long (300 characters at most).' using errcode = '22023';
  end if;

  update public.billing_settings s set
    invoice_prefix = v_row.invoice_prefix, next_invoice_number = v_row.next_invoice_number,
    estimate_prefix = v_row.estimate_prefix, next_estimate_number = v_row.next_estimate_number,
    gst_rate_bp = v_row.gst_rate_bp, pst_rate_bp = v_row.pst_rate_bp, default_terms_days = v_row.default_terms_days,
    business_name = v_row.business_name, address_parts = v_row.address_parts,
    business_address = v_row.business_address, business_phone = v_row.business_phone,
    business_email = v_row.business_email, gst_number = v_row.gst_number, pst_number = v_row.pst_number,
    invoice_note = v_row.invoice_note
  where s.tenant_id = p_tenant_id;
end
$$;

-- The monthly invoicing goal; null takes it away.
create function public.billing_goal_set(p_tenant_id uuid, p_goal_cents bigint)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff set the invoicing goal.' using errcode = '42501';
  end if;
  if p_goal_cents is not null and p_goal_cents not between 0 and 100000000000 then
    raise exception 'the goal is an amount in dollars from 0 to 1,000,000,000.' using errcode = '22023';
  end if;
  insert into public.billing_settings (tenant_id, monthly_goal_cents) values (p_tenant_id, p_goal_cents)
  on conflict (tenant_id) do update set monthly_goal_cents = excluded.monthly_goal_cents;
end
$$;

-- ---------------------------------------------------------------- templates

-- The configuration in its stored form: every field present, the wording cleaned.
create function app.document_config_clean(p_config jsonb) returns jsonb
language sql immutable parallel safe
set search_path = ''
as $$
  select jsonb_build_object(
    'layout', coalesce(p_config ->> 'layout', 'reference'),
    'accent', p_config ->> 'accent',
    'font', coalesce(p_config ->> 'font', 'reference'),
    'logo_position', coalesce(p_config ->> 'logo_position', 'left'),
    'show_logo', coalesce((p_config -> 'show_logo')::boolean, true),
    'show_contact', coalesce((p_config -> 'show_contact')::boolean, true),
    'show_acceptance', coalesce((p_config -> 'show_acceptance')::boolean, true),
    'footer', coalesce(p_config ->> 'footer', ''),
    'claims', coalesce(p_config ->> 'claims', ''),
    'default_province', coalesce(p_config ->> 'default_province', ''),
    'content', app.document_content_clean(coalesce(p_config -> 'content', '{}')))
$$;

-- The wording a draft takes from a template: the template's own, except that
-- an invoice template without terms gives the two standard terms.
create function app.template_content(p_family text, p_config jsonb) returns jsonb
language sql immutable parallel safe
set search_path = ''
as $$
  select case
    when p_family = 'invoice' and jsonb_array_length(c -> 'terms') = 0 then jsonb_set(c, '{terms}',
      '["Payment due within [days] days of invoice date.", "Late payments may accrue 2% monthly interest."]')
    else c
  end
  from (select app.document_content_clean(coalesce(p_config -> 'content', '{}')) as c) t
$$;

revoke execute on function app.document_config_clean(jsonb), app.template_content(text, jsonb) from public;
grant execute on function app.document_config_clean(jsonb), app.template_content(text, jsonb)
  to anon, authenticated, service_role;

-- Every save is a new version that becomes the family's default; older
-- versions stay so the owner can go back to one.
create function public.document_save_template(p_tenant_id uuid, p_family text, p_config jsonb)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_problem text;
  v_version uuid;
begin
  if app.member_role(p_tenant_id) < 4 then
    raise exception 'only the owner changes the company''s document defaults.' using errcode = '42501';
  end if;
  if p_family is null or p_family not in ('estimate', 'invoice', 'hours_report', 'safety_report') then
    raise exception 'choose a document family.' using errcode = '22023';
  end if;
  v_problem := app.document_config_problem(p_config);
  if v_problem is not null then
    raise exception '%', v_problem using errcode = '22023';
  end if;

  insert into public.document_template_versions (tenant_id, family, config, created_by)
  values (p_tenant_id, p_family, app.document_config_clean(p_config), auth.uid())
  returning id into v_version;
  insert into public.document_defaults (tenant_id, family, version_id) values (p_tenant_id, p_family, v_version)
  on conflict (tenant_id, family) do update set version_id = excluded.version_id;
end
$$;

-- The wording of a draft estimate, change order or invoice. With p_use_latest
-- the draft takes the family's current template, its style and its wording.
-- With p_version_id, or p_reset_style, it goes back to that version's style
-- (no version: the default style) and keeps p_content: how Undo returns.
create function public.document_save_content(p_tenant_id uuid, p_family text, p_document_id uuid, p_content jsonb,
  p_use_latest boolean default false, p_version_id uuid default null, p_reset_style boolean default false)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_status text;
  v_problem text;
  v_template_id uuid;
  v_config jsonb;
  v_content jsonb;
  v_restyle boolean := false;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff change a document''s wording.' using errcode = '42501';
  end if;
  if p_family is null or p_family not in ('estimate', 'invoice') then
    raise exception 'only estimates and invoices have their own wording.' using errcode = '22023';
  end if;

  if p_family = 'estimate' then
    select e.status into v_status from public.estimates e
    where e.tenant_id = p_tenant_id and e.id = p_document_id for update;
  else
    select i.status into v_status from public.invoices i
    where i.tenant_id = p_tenant_id and i.id = p_document_id for update;
  end if;
  if v_status is null then
    raise exception 'this document is not in this company.' using errcode = 'P0002';
  end if;
  if v_status <> 'draft' then
    raise exception 'only a draft''s wording can change; this document was sent.' using errcode = '22023';
  end if;

  if coalesce(p_use_latest, false) then
    select d.version_id, v.config into v_template_id, v_config
    from public.document_defaults d
    join public.document_template_versions v on v.tenant_id = d.tenant_id and v.id = d.version_id
    where d.tenant_id = p_tenant_id and d.family = p_family;
    v_content := app.template_content(p_family, coalesce(v_config, '{}'));
    v_restyle := true;
  else
    v_problem := app.document_content_problem(p_content);
    if v_problem is not null then
      raise exception '%', v_problem using errcode = '22023';
    end if;
    v_content := app.document_content_clean(p_content);
    if p_version_id is not null then
      select v.id, v.config into v_template_id, v_config from public.document_template_versions v
      where v.tenant_id = p_tenant_id and v.family = p_family and v.id = p_version_id;
      if v_template_id is null then
        raise exception 'that template version is not one of this company''s.' using errcode = 'P0002';
      end if;
      v_restyle := true;
    elsif coalesce(p_reset_style, false) then
      v_restyle := true;
    end if;
  end if;

  if p_family = 'estimate' then
    update public.estimates e set document_content = v_content,
      document_config = case when v_restyle then v_config else e.document_config end,
      document_template_id = case when v_restyle then v_template_id else e.document_template_id end
    where e.tenant_id = p_tenant_id and e.id = p_document_id;
  else
    update public.invoices i set document_content = v_content,
      document_config = case when v_restyle then v_config else i.document_config end,
      document_template_id = case when v_restyle then v_template_id else i.document_template_id end
    where i.tenant_id = p_tenant_id and i.id = p_document_id;
  end if;
end
$$;

revoke execute on function public.billing_save_settings(uuid, jsonb), public.billing_goal_set(uuid, bigint),
  public.document_save_template(uuid, text, jsonb),
  public.document_save_content(uuid, text, uuid, jsonb, boolean, uuid, boolean) from public, anon;
grant execute on function public.billing_save_settings(uuid, jsonb), public.billing_goal_set(uuid, bigint),
  public.document_save_template(uuid, text, jsonb),
  public.document_save_content(uuid, text, uuid, jsonb, boolean, uuid, boolean) to authenticated, service_role;
