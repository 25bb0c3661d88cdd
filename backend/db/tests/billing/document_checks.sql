-- What a document is checked for when it is sent, accepted or issued: the
-- version the person saw, at least one line; and what a sent estimate or
-- change order records for print (its payment terms, the contract it
-- changes), and the terms a new invoice starts with.
begin;
\ir ../lib/personas.psql

select * from no_plan();

create function gx_test.call_as(p_persona text, p_call text) returns text
language plpgsql
as $$
declare
  v_answer text;
begin
  perform gx_test.act_as(p_persona);
  execute p_call into v_answer;
  perform gx_test.act_as(null);
  return coalesce(v_answer, 'ok');
exception
  when others then
    perform gx_test.act_as(null);
    return sqlstate || ': ' || sqlerrm;
end
$$;

create function gx_test.version(p_id uuid) returns timestamptz
language sql
as $$
  select coalesce((select updated_at from public.estimates where id = p_id),
    (select updated_at from public.invoices where id = p_id))
$$;

-- An estimate action as office with the given version (an old one, the
-- current one, or none).
create function gx_test.estimate_action(p_id uuid, p_action text, p_version timestamptz) returns text
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_estimate_action(%L, %L, %L, %L)',
    'a1000000-0000-4000-8000-000000000000', p_id, p_action, p_version))
$$;

create function gx_test.save_estimate(p_id uuid, p_kind text, p_lines jsonb) returns text
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_save_estimate(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', jsonb_build_object('id', p_id, 'kind', p_kind,
      'project_id', 'a3000000-0000-4000-8000-0000000000f3', 'customer_id', 'a5000000-0000-4000-8000-000000000002',
      'title', p_kind, 'lines', p_lines, 'expected_updated_at', gx_test.version(p_id))))
$$;

-- A project with no documents; its customer pays in 45 days.
insert into public.projects (id, tenant_id, name, customer_id) values
  ('a3000000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000', 'Test checks house',
    'a5000000-0000-4000-8000-000000000002');

-- ---------------------------------------------------------------- no lines

select gx_test.save_estimate('e9000000-0000-4000-8000-000000000001', 'estimate', '[]');
select is(gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'send',
    gx_test.version('e9000000-0000-4000-8000-000000000001')),
  '22023: Add at least one line before sending.', 'an estimate with no line is not sent');
select is((select format('%s %s', status, number is null) from public.estimates
    where id = 'e9000000-0000-4000-8000-000000000001'), 'draft t', 'and it takes no number');

-- ---------------------------------------------------------------- versions

select gx_test.save_estimate('e9000000-0000-4000-8000-000000000001', 'estimate',
  '[{"description": "Walls", "quantity": 1, "unit_price_cents": 2000000},
    {"description": "Windows", "quantity": 1, "unit_price_cents": 500000, "tax_code": "gst_pst"}]');
-- Inside this one transaction every save has the same time, so the version a
-- page read before a colleague's save is taken as a moment earlier.
create temporary table seen as
select gx_test.version('e9000000-0000-4000-8000-000000000001') - interval '1 second' as version;

select is(gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', action, version), expected, label)
from (values
  ('send', (select version from seen),
    '40001: This estimate was changed by someone else since you opened it. Reload it to see their changes.',
    'a send from the version before a colleague''s save is a conflict'),
  ('send', null,
    '40001: This estimate was changed by someone else since you opened it. Reload it to see their changes.',
    'a send that names no version is refused')) c (action, version, expected, label);
select is((select status from public.estimates where id = 'e9000000-0000-4000-8000-000000000001'), 'draft',
  'the refused send left the draft as it was');

select is((gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'send',
    gx_test.version('e9000000-0000-4000-8000-000000000001'))::jsonb ->> 'updated_at')::timestamptz,
  gx_test.version('e9000000-0000-4000-8000-000000000001'),
  'a send from the current version is taken and answers the new version');
create temporary table sent as
select gx_test.version('e9000000-0000-4000-8000-000000000001') - interval '1 second' as version;
select is((select document_snapshot #>> '{document,terms_days}' from public.estimates
    where id = 'e9000000-0000-4000-8000-000000000001'), '45',
  'the snapshot records the customer''s payment terms for the wording''s [days]');

-- Moved back to draft and sent again meanwhile: an accept from the copy seen before is stale.
select gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'reopen', null);
select gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'send',
  gx_test.version('e9000000-0000-4000-8000-000000000001'));
select is(gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'accept', (select version from sent)),
  '40001: This estimate was changed by someone else since you opened it. Reload it to see their changes.',
  'an accept from an older copy is a conflict');
select is(gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'accept', null) like '40001:%', true,
  'an accept that names no version is refused');
select is(gx_test.estimate_action('e9000000-0000-4000-8000-000000000001', 'accept',
    gx_test.version('e9000000-0000-4000-8000-000000000001'))::jsonb ->> 'status', 'accepted',
  'an accept from the current version is taken');

-- ---------------------------------------------------------------- a change order's contract

select gx_test.save_estimate('e9000000-0000-4000-8000-0000000000c1', 'change_order',
  '[{"description": "Extra beam", "quantity": 1, "unit_price_cents": 300000}]');
select gx_test.estimate_action('e9000000-0000-4000-8000-0000000000c1', 'send',
  gx_test.version('e9000000-0000-4000-8000-0000000000c1'));
select gx_test.estimate_action('e9000000-0000-4000-8000-0000000000c1', 'accept',
  gx_test.version('e9000000-0000-4000-8000-0000000000c1'));
select gx_test.save_estimate('e9000000-0000-4000-8000-0000000000c2', 'change_order',
  '[{"description": "Upgraded doors", "quantity": 2, "unit_price_cents": 125000}]');

create function gx_test.contract_of(p_id uuid) returns jsonb
language sql
as $$
  select nullif(gx_test.call_as('office', format('select public.billing_change_order_contract(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', p_id)), 'ok')::jsonb
$$;

select is(gx_test.contract_of('e9000000-0000-4000-8000-0000000000c2'),
  (select jsonb_build_object('original', jsonb_build_object('number_text', e.number_text, 'title', 'estimate',
      'subtotal_cents', 2500000), 'changes_before_cents', 300000, 'changes_before_count', 1,
      'contract_before_cents', 2800000)
    from public.estimates e where e.id = 'e9000000-0000-4000-8000-000000000001'),
  'a draft change order changes the original contract and every change accepted before it');
select is(gx_test.contract_of('e9000000-0000-4000-8000-0000000000c1') -> 'contract_before_cents', '2500000'::jsonb,
  'an accepted change order counts only the changes accepted before it');
select is(gx_test.contract_of('e9000000-0000-4000-8000-000000000001'), null,
  'an estimate is no change order and has no such answer');

select gx_test.estimate_action('e9000000-0000-4000-8000-0000000000c2', 'send',
  gx_test.version('e9000000-0000-4000-8000-0000000000c2'));
select is((select document_snapshot -> 'contract' from public.estimates where id = 'e9000000-0000-4000-8000-0000000000c2'),
  gx_test.contract_of('e9000000-0000-4000-8000-0000000000c2'),
  'a sent change order keeps the contract it changed in its snapshot');

select is(left(gx_test.call_as(persona, $$select public.billing_change_order_contract(
    'a1000000-0000-4000-8000-000000000000', 'e9000000-0000-4000-8000-0000000000c2')$$), 6), code,
  format('%s asking for a change order''s contract', persona))
from (values ('foreman', '42501:'), ('worker', '42501:'), ('signed out', '42501:')) c (persona, code);
select is(gx_test.call_as('owner.b', $$select public.billing_change_order_contract(
    'b1000000-0000-4000-8000-000000000000', 'e9000000-0000-4000-8000-0000000000c2')$$),
  'P0002: Estimate not found in this company.', 'another company cannot read it');

-- ---------------------------------------------------------------- invoices

create function gx_test.invoice_action(p_id uuid, p_action text, p_version timestamptz) returns text
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_invoice_action(%L, %L, %L, null, null, %L)',
    'a1000000-0000-4000-8000-000000000000', p_id, p_action, p_version))
$$;

create function gx_test.save_invoice(p_id uuid, p_lines jsonb) returns text
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_save_invoice(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', jsonb_build_object('id', p_id,
      'project_id', 'a3000000-0000-4000-8000-0000000000f3', 'customer_id', 'a5000000-0000-4000-8000-000000000002',
      'lines', p_lines, 'expected_updated_at', gx_test.version(p_id))))
$$;

select gx_test.save_invoice('e9000000-0000-4000-8000-000000000101', '[]');
select is(gx_test.invoice_action('e9000000-0000-4000-8000-000000000101', 'issue',
    gx_test.version('e9000000-0000-4000-8000-000000000101')),
  '22023: Add at least one line before sending.', 'an invoice with no line is not sent');
select is((select document_content -> 'terms' from public.invoices where id = 'e9000000-0000-4000-8000-000000000101'),
  (select v.config -> 'content' -> 'terms' from public.document_defaults d
    join public.document_template_versions v on v.id = d.version_id
    where d.tenant_id = 'a1000000-0000-4000-8000-000000000000' and d.family = 'invoice'),
  'a new invoice takes its template''s terms');

-- A template with no terms, then a new invoice.
update public.document_template_versions v set config = jsonb_set(v.config, '{content,terms}', '[]')
from public.document_defaults d
where d.version_id = v.id and d.tenant_id = 'a1000000-0000-4000-8000-000000000000' and d.family = 'invoice';
select gx_test.save_invoice('e9000000-0000-4000-8000-000000000102',
  '[{"description": "Cleanup", "quantity": 1, "unit_price_cents": 50000}]');
select is((select document_content -> 'terms' from public.invoices where id = 'e9000000-0000-4000-8000-000000000102'),
  '["Payment due within [days] days of invoice date.", "Late payments may accrue 2% monthly interest."]'::jsonb,
  'a new invoice whose template has no terms starts with the two standard ones');
delete from public.document_defaults where tenant_id = 'a1000000-0000-4000-8000-000000000000' and family = 'invoice';
select gx_test.save_invoice('e9000000-0000-4000-8000-000000000103', '[]');
select is((select jsonb_array_length(document_content -> 'terms') from public.invoices
    where id = 'e9000000-0000-4000-8000-000000000103'), 2, 'and so does one of a company with no invoice template');

create temporary table invoice_seen as
select gx_test.version('e9000000-0000-4000-8000-000000000102') - interval '1 second' as version;
select is(gx_test.invoice_action('e9000000-0000-4000-8000-000000000102', 'issue', version), expected, label)
from (values
  ((select version from invoice_seen),
    '40001: This invoice was changed by someone else since you opened it. Reload it to see their changes.',
    'an issue from the version before a colleague''s save is a conflict'),
  (null, '40001: This invoice was changed by someone else since you opened it. Reload it to see their changes.',
    'an issue that names no version is refused')) c (version, expected, label);
select is((select format('%s %s', status, number is null) from public.invoices
    where id = 'e9000000-0000-4000-8000-000000000102'), 'draft t', 'the refused issue used no number');
select is(gx_test.invoice_action('e9000000-0000-4000-8000-000000000102', 'issue',
    gx_test.version('e9000000-0000-4000-8000-000000000102'))::jsonb ->> 'status', 'issued',
  'an issue from the current version is taken');
select is(gx_test.invoice_action('e9000000-0000-4000-8000-000000000102', 'void', (select version from invoice_seen)),
  '40001: This invoice was changed by someone else since you opened it. Reload it to see their changes.',
  'a void that names an old version is a conflict too');

select * from finish();
rollback;
