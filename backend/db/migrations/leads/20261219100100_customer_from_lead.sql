-- A customer made from a lead's contact and linked to the lead in one step,
-- so a failure leaves no customer that no lead points at, and a second press
-- makes no second customer.

-- p_customer: the stored row of the new-customer form (name, customer_type,
-- contact_name, contact_phone, contact_email, billing_address, gst_number,
-- payment_terms_days; address_parts optional). Answers the customer's id.
create function public.crm_lead_create_customer(p_tenant_id uuid, p_lead_id uuid, p_customer_id uuid,
  p_customer jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_lead public.leads%rowtype;
  v_customer public.customers%rowtype;
begin
  perform app.require_lead_writer(p_tenant_id);
  if p_customer_id is null or p_customer is null or jsonb_typeof(p_customer) <> 'object' or not p_customer ?& array[
      'name', 'customer_type', 'contact_name', 'contact_phone', 'contact_email', 'billing_address', 'gst_number',
      'payment_terms_days'] then
    raise exception 'the new customer''s fields are incomplete.' using errcode = '22023';
  end if;
  select l.* into v_lead from public.leads l
  where l.id = p_lead_id and l.tenant_id = p_tenant_id
  for update;
  if not found then
    raise exception 'this lead is not in this company.' using errcode = 'P0002';
  end if;
  if v_lead.customer_id is not null then
    raise exception 'this lead has its customer already; reload the lead to see it.' using errcode = '22023';
  end if;

  v_customer := jsonb_populate_record(null::public.customers, p_customer);
  insert into public.customers (id, tenant_id, name, customer_type, contact_name, contact_phone, contact_email,
    billing_address, address_parts, gst_number, payment_terms_days)
  values (p_customer_id, p_tenant_id, btrim(v_customer.name), coalesce(v_customer.customer_type, 'general_contractor'),
    v_customer.contact_name, v_customer.contact_phone, v_customer.contact_email, v_customer.billing_address,
    v_customer.address_parts, v_customer.gst_number, v_customer.payment_terms_days);
  update public.leads l set customer_id = p_customer_id where l.id = p_lead_id;

  return jsonb_build_object('customer_id', p_customer_id);
end
$$;

revoke execute on function public.crm_lead_create_customer(uuid, uuid, uuid, jsonb) from public, anon;
grant execute on function public.crm_lead_create_customer(uuid, uuid, uuid, jsonb) to authenticated, service_role;
