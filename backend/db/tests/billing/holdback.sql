-- Holdback: the worked examples of apps/admin/src/money-rules/holdbackCases.json
-- (the table the page's own test reads) checked against the money rules and
-- then billed for real, invoice by invoice, through to the release; the
-- dates that follow completion; the ledger; who may do what; and a project
-- without holdback billed as before.
begin;
\ir ../lib/personas.psql

select * from no_plan();

\set cases `cat "${GX_ROOT:-.}/apps/admin/src/money-rules/holdbackCases.json"`
create temporary table cases as select :'cases'::jsonb as c;

-- ---------------------------------------------------------------- the rules

select is(app.holdback_cents((e ->> 'amount_cents')::bigint, (e ->> 'rate_bp')::integer),
    (e ->> 'holdback_cents')::bigint, 'holdback: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'lineHoldbacks') e;

select is(to_jsonb(d), jsonb_build_object('release_on', e -> 'release_on', 'lien_deadline', e -> 'lien_deadline'),
    'dates: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'dates') e, lateral app.holdback_dates((e ->> 'completed_on')::date) d;

select is(to_jsonb(s), jsonb_build_object('work_cents', i -> 'work_cents', 'holdback_cents', i -> 'holdback_cents',
      'subtotal_cents', i -> 'subtotal_cents', 'gst_cents', i -> 'gst_cents', 'pst_cents', i -> 'pst_cents',
      'total_cents', i -> 'total_cents'),
    'sums: ' || (i ->> 'why'))
from cases, jsonb_array_elements(c -> 'invoices') i,
  lateral (select jsonb_agg(jsonb_build_object('amount_cents', r -> 'this_invoice_cents',
      'tax_code', (select k ->> 'tax_code' from jsonb_array_elements(c -> 'contract') k where k -> 'position' = r -> 'position')))
    as lines from jsonb_array_elements(i -> 'rows') r) priced,
  lateral app.holdback_sums(priced.lines, (c ->> 'gst_rate_bp')::integer, (c ->> 'pst_rate_bp')::integer,
    (c ->> 'holdback_rate_bp')::integer) s;

select is((select to_jsonb(s) from cases, app.holdback_sums('[{"amount_cents": 12345, "tax_code": "gst"},
      {"amount_cents": 700, "tax_code": "none"}]', 500, 700, null) s),
  '{"work_cents": 13045, "holdback_cents": 0, "subtotal_cents": 13045, "gst_cents": 617, "pst_cents": 0,
    "total_cents": 13662}'::jsonb,
  'without a holdback the sums are the document''s sums');

-- ---------------------------------------------------------------- helpers

create function gx_test.call_as(p_persona text, p_call text) returns text
language plpgsql
as $$
declare
  v_answer text;
begin
  perform gx_test.act_as(p_persona);
  execute p_call into v_answer;
  perform gx_test.act_as(null);
  return coalesce(nullif(v_answer, ''), 'ok');
exception
  when others then
    perform gx_test.act_as(null);
    return sqlstate || ': ' || sqlerrm;
end
$$;

create temporary table ids (name text primary key, id uuid);
insert into ids values
  ('company', 'a1000000-0000-4000-8000-000000000000'), ('customer', 'a5000000-0000-4000-8000-000000000004'),
  ('project', 'a3000000-0000-4000-8000-0000000000f3'), ('plain project', 'a3000000-0000-4000-8000-0000000000f4'),
  ('estimate', 'e8000000-0000-4000-8000-000000000301'), ('change order', 'e8000000-0000-4000-8000-000000000302'),
  ('plain estimate', 'e8000000-0000-4000-8000-000000000303'),
  ('invoice 1', 'e8000000-0000-4000-8000-000000000311'), ('invoice 2', 'e8000000-0000-4000-8000-000000000312'),
  ('invoice 3', 'e8000000-0000-4000-8000-000000000313'), ('plain invoice', 'e8000000-0000-4000-8000-000000000314');
grant select on ids, cases to authenticated;
create function gx_test.id(p_name text) returns uuid language sql as $$ select id from ids where name = p_name $$;

insert into public.projects (id, tenant_id, name, customer_id) values
  (gx_test.id('project'), gx_test.id('company'), 'Holdback test house', gx_test.id('customer')),
  (gx_test.id('plain project'), gx_test.id('company'), 'No holdback test house', gx_test.id('customer'));

-- An accepted estimate or change order of p_project with the given lines of the contract table.
create function gx_test.accepted(p_id uuid, p_kind text, p_project uuid, p_positions integer[]) returns void
language plpgsql
as $$
declare
  v_answer jsonb;
  v_action text;
begin
  v_answer := gx_test.call_as('office', format('select public.billing_save_estimate(%L, %L)', gx_test.id('company'),
    jsonb_build_object('id', p_id, 'kind', p_kind, 'project_id', p_project, 'customer_id', gx_test.id('customer'),
      'title', 'Contract', 'lines', (select jsonb_agg(jsonb_build_object('description', k ->> 'description',
        'quantity', 1, 'unit_price_cents', k -> 'amount_cents', 'tax_code', k ->> 'tax_code') order by k ->> 'position')
        from cases, jsonb_array_elements(c -> 'contract') k where (k ->> 'position')::integer = any (p_positions)))));
  foreach v_action in array array['send', 'accept'] loop
    v_answer := gx_test.call_as('office', format('select public.billing_estimate_action(%L, %L, %L, %L)',
      gx_test.id('company'), p_id, v_action, v_answer ->> 'updated_at'));
  end loop;
end
$$;

-- Saves and sends invoice p_id of p_project at p_bp on every contract line, dated p_days before the company's today.
create function gx_test.bill(p_id uuid, p_project uuid, p_bp integer, p_days integer) returns text
language plpgsql
as $$
declare
  v_answer text;
begin
  v_answer := gx_test.call_as('office', format('select public.billing_save_invoice(%L, %L)', gx_test.id('company'),
    jsonb_build_object('id', p_id, 'project_id', p_project, 'customer_id', gx_test.id('customer'), 'terms_days', 30,
      'lines', (select jsonb_agg(jsonb_build_object('contract_line_id', l.id, 'progress_to_date_bp', p_bp))
        from app.contract_lines(gx_test.id('company'), p_project) l))));
  if v_answer not like '{%' then
    return v_answer;
  end if;
  return gx_test.call_as('office', format('select public.billing_invoice_action(%L, %L, %L, %L, null, %L)',
    gx_test.id('company'), p_id, 'issue', (app.company_today(gx_test.id('company')) - p_days)::text,
    v_answer::jsonb ->> 'updated_at'));
end
$$;

-- An invoice's stored figures in the shape of a case.
create function gx_test.figures(p_id uuid) returns jsonb
language sql
as $$
  select jsonb_build_object('work_cents', v.subtotal_cents + v.holdback_cents, 'holdback_cents', v.holdback_cents,
    'subtotal_cents', v.subtotal_cents, 'gst_cents', v.gst_cents, 'pst_cents', v.pst_cents,
    'total_cents', v.total_cents)
  from public.invoices v where v.id = p_id
$$;

create function gx_test.ledger(p_project uuid) returns jsonb
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_holdback(%L, %L)', gx_test.id('company'),
    p_project))::jsonb
$$;

create function gx_test.release(p_persona text, p_issue_date date default null, p_expected bigint default null)
returns text
language sql
as $$
  select gx_test.call_as(p_persona, format('select public.billing_holdback_release(%L, %L, %L, %L)',
    gx_test.id('company'), gx_test.id('project'), p_issue_date, p_expected))
$$;

create function gx_test.save_holdback(p_persona text, p_settings jsonb) returns text
language sql
as $$
  select gx_test.call_as(p_persona, format('select public.billing_project_holdback_save(%L, %L, %L)',
    gx_test.id('company'), gx_test.id('project'), p_settings))
$$;

-- ---------------------------------------------------------------- settings

select is(gx_test.save_holdback('office', s), expected, label)
from (values
  ('{"holdback_rate_bp": 0}'::jsonb, '22023: Holdback rate: a percent above 0 and at most 100, e.g. 10.', 'a rate of 0'),
  ('{"holdback_rate_bp": 10001}', '22023: Holdback rate: a percent above 0 and at most 100, e.g. 10.', 'a rate over 100 %'),
  ('{"holdback_rate_bp": 999.5}', '22023: Holdback rate: a percent above 0 and at most 100, e.g. 10.',
    'a rate in parts of a basis point'),
  ('{"holdback_on": "yes"}', '22023: holdback_on must be true or false.', 'on as text'),
  ('{"contract_completed_on": "2026-02-30"}', '22023: Completion date: a real date, not after today.',
    'a completion date that does not exist'),
  ((select jsonb_build_object('contract_completed_on', app.company_today(gx_test.id('company')) + 1)),
    '22023: Completion date: a real date, not after today.', 'a completion date tomorrow')
) t (s, expected, label);
select is(gx_test.save_holdback(persona, '{"holdback_on": true}'), expected, 'settings as ' || persona)
from (values ('foreman', '42501: only owners and office staff work on estimates, invoices and payments.'),
  ('owner.b', '42501: only owners and office staff work on estimates, invoices and payments.')) t (persona, expected);
select is(left(gx_test.call_as('owner.b', format('select public.billing_project_holdback_save(%L, %L, %L)',
    'b1000000-0000-4000-8000-000000000000', gx_test.id('project'), '{"holdback_on": true}')), 5),
  'P0002', 'another company''s project is not found');
select is(gx_test.save_holdback('office', '{"holdback_on": true, "holdback_rate_bp": 1000}'), 'ok',
  'the office keeps a 10 % holdback on the project');
select is((select format('%s %s %s', holdback_on, holdback_rate_bp, contract_completed_on is null) from public.projects
    where id = gx_test.id('project')), 't 1000 t', 'the setting is stored');

-- ---------------------------------------------------------------- billed for real

select gx_test.accepted(gx_test.id('estimate'), 'estimate', gx_test.id('project'), '{1,2}');
select is(gx_test.bill(gx_test.id('invoice 1'), gx_test.id('project'), 3000, 120) like '{"status": "issued"%', true,
  'the 30 % invoice is sent');
select gx_test.accepted(gx_test.id('change order'), 'change_order', gx_test.id('project'), '{3}');
select is(gx_test.bill(gx_test.id('invoice 2'), gx_test.id('project'), 6000, 90) like '{"status": "issued"%', true,
  'the 60 % invoice is sent');
select is(gx_test.bill(gx_test.id('invoice 3'), gx_test.id('project'), 10000, 62) like '{"status": "issued"%', true,
  'the 100 % invoice is sent');

create temporary table sent_invoices as
select n, gx_test.id('invoice ' || n) as id, i as expected
from cases, jsonb_array_elements(c -> 'invoices') with ordinality x (i, n);

select is(gx_test.figures(s.id), s.expected - 'why' - 'progress_bp' - 'rows' - 'held_after_cents',
  'stored sums: ' || (s.expected ->> 'why'))
from sent_invoices s;
select is((select jsonb_agg(jsonb_build_object('amount', l.amount_cents, 'kept', l.holdback_cents) order by l.position)
      from public.invoice_lines l where l.invoice_id = s.id),
    (select jsonb_agg(jsonb_build_object('amount', r -> 'this_invoice_cents', 'kept', r -> 'holdback_cents')
      order by (r ->> 'position')::integer) from jsonb_array_elements(s.expected -> 'rows') r),
    'each line keeps its own holdback: ' || (s.expected ->> 'why'))
from sent_invoices s;
-- The printed progress billing comes from the snapshot: billed to date is
-- before + this invoice, the balance to finish the value less that.
select is((select jsonb_agg(jsonb_build_object('position', p -> 'position',
        'billed_before_cents', p -> 'billed_before_cents', 'this_invoice_cents', p -> 'this_invoice_cents',
        'billed_to_date_cents', (p ->> 'billed_before_cents')::bigint + (p ->> 'this_invoice_cents')::bigint,
        'balance_to_finish_cents', (p ->> 'contract_value_cents')::bigint - (p ->> 'billed_before_cents')::bigint
          - (p ->> 'this_invoice_cents')::bigint,
        'holdback_cents', p -> 'holdback_cents') order by (p ->> 'position')::integer)
      from public.invoices v, jsonb_array_elements(v.document_snapshot #> '{document,progress_billing}') p
      where v.id = s.id),
    s.expected -> 'rows', 'the snapshot''s progress billing: ' || (s.expected ->> 'why'))
from sent_invoices s;
select is((select (v.document_snapshot #>> '{document,holdback_held_cents}')::bigint from public.invoices v
    where v.id = s.id), (s.expected ->> 'held_after_cents')::bigint,
  'held on the contract with this invoice: ' || (s.expected ->> 'why'))
from sent_invoices s;

select is((select jsonb_build_object('held', l -> 'held_cents', 'completed', l -> 'completed_on',
      'by', l -> 'completing_invoice', 'release', l -> 'release_on', 'lien', l -> 'lien_deadline',
      'releasable', l -> 'releasable', 'kept', (select jsonb_agg(e -> 'kept_cents') from jsonb_array_elements(l -> 'entries') e))
    from gx_test.ledger(gx_test.id('project')) l),
  (select jsonb_build_object('held', 555562, 'completed', today - 62, 'by', (select number_text from public.invoices
      where id = gx_test.id('invoice 3')), 'release', today - 7, 'lien', today - 17, 'releasable', true,
      'kept', '[157037, 176300, 222225]'::jsonb)
    from (select app.company_today(gx_test.id('company')) as today) t),
  'the ledger: kept per invoice, completed by the 100 % invoice, due for release 55 days later');
select is(gx_test.call_as('office', format('select public.billing_holdbacks_due(%L)', gx_test.id('company')))::jsonb @> jsonb_build_array(jsonb_build_object(
    'project_id', gx_test.id('project'), 'held_cents', 555562)), true, 'the project is among the holdbacks due');

-- A completion date typed by the office wins over the billing's.
select is(gx_test.save_holdback('office', jsonb_build_object('contract_completed_on',
  app.company_today(gx_test.id('company')) - 10)), 'ok', 'the office types a completion date');
select is(gx_test.release('office'), format('22023: The holdback is due for release on %s, 55 days after completion.',
    app.day_text(app.company_today(gx_test.id('company')) + 45)), 'the release waits for its date');
select is(gx_test.save_holdback('office', '{"contract_completed_on": null}'), 'ok',
  'and takes it away: the billing completes the contract again');
select is(gx_test.release('office', app.company_today(gx_test.id('company')) - 8),
  format('22023: The holdback is due for release on %s, 55 days after completion.',
    app.day_text(app.company_today(gx_test.id('company')) - 7)), 'a release is not dated before its date');
select is(gx_test.release('office', null, 555561),
  '40001: The holdback of this project changed since you opened it. Reload it to see what is held now.',
  'a release of another amount than the one seen is refused');
select is(gx_test.release('foreman'), '42501: only owners and office staff work on estimates, invoices and payments.',
  'a foreman releases nothing');

create temporary table released as
select (gx_test.release('office', null, 555562))::jsonb as answer;
select is((select answer ->> 'number_text' from released), (select v.number_text from public.invoices v
    where v.id = (select (answer ->> 'invoice_id')::uuid from released) and v.kind = 'holdback_release'
      and v.status = 'issued'), 'the release invoice is made and sent in one call');
select is(gx_test.figures((select (answer ->> 'invoice_id')::uuid from released)) - 'work_cents' - 'holdback_cents',
  (select (c -> 'release') - 'why' - 'lines' from cases), 'the release bills what was held, with its GST and PST');
select is((select jsonb_agg(jsonb_build_object('tax_code', l.tax_code, 'amount_cents', l.amount_cents)
      order by l.position) from public.invoice_lines l where l.invoice_id = (select (answer ->> 'invoice_id')::uuid from released)),
  (select c #> '{release,lines}' from cases), 'one release line per tax code of the work it was kept on');
select is((select l.description from public.invoice_lines l
    where l.invoice_id = (select (answer ->> 'invoice_id')::uuid from released) and l.position = 1),
  (select format(E'Holdback release (GST work)\nKept on %s, %s and %s. Contract completed %s, due for release %s.',
      (select number_text from public.invoices where id = gx_test.id('invoice 1')),
      (select number_text from public.invoices where id = gx_test.id('invoice 2')),
      (select number_text from public.invoices where id = gx_test.id('invoice 3')),
      app.day_text(app.company_today(gx_test.id('company')) - 62), app.day_text(app.company_today(gx_test.id('company')) - 7))),
  'the release line says what it releases');
select is((select jsonb_build_object('kind', v.document_snapshot #>> '{document,kind}',
      'invoices', jsonb_array_length(v.document_snapshot #> '{document,holdback_release,invoices}'))
    from public.invoices v where v.id = (select (answer ->> 'invoice_id')::uuid from released)),
  '{"kind": "holdback_release", "invoices": 3}', 'its snapshot names the invoices it releases');
select is((select jsonb_build_object('held', l -> 'held_cents', 'released', l -> 'released_cents',
    'releasable', l -> 'releasable') from gx_test.ledger(gx_test.id('project')) l),
  '{"held": 0, "released": 555562, "releasable": false}', 'nothing is held after the release');
select is(gx_test.release('office'), '22023: Nothing is held on this project.', 'a second release finds nothing');
select is(gx_test.call_as('office', format('select public.billing_holdbacks_due(%L)', gx_test.id('company')))::jsonb @> jsonb_build_array(jsonb_build_object(
    'project_id', gx_test.id('project'))), false, 'a released holdback is no longer due');

select is(gx_test.call_as('office', format('select public.billing_invoice_action(%L, %L, %L, null, %L)',
    gx_test.id('company'), gx_test.id('invoice 2'), 'void', 'Wrong amount')),
  format('22023: Its holdback was released on invoice %s: void that release first.',
    (select answer ->> 'number_text' from released)), 'an invoice whose holdback was released stays sent');

-- A cheque against the release works as against any invoice.
select is(gx_test.call_as('office', format('select public.billing_record_payment(%L, %L)', gx_test.id('company'),
    jsonb_build_object('id', 'e8000000-0000-4000-8000-000000000321', 'invoice_id', answer ->> 'invoice_id',
      'reference', '4412', 'received_on', app.company_today(gx_test.id('company'))::text, 'amount_cents', 591982))),
  'ok', 'the release is paid by cheque')
from released;
select is((select paid_cents from public.invoices where id = (select (answer ->> 'invoice_id')::uuid from released)),
  591982::bigint, 'and paid in full');
select is(gx_test.call_as('office', format('select public.billing_void_payment(%L, %L, %L)', gx_test.id('company'),
  'e8000000-0000-4000-8000-000000000321', 'Cheque returned')), 'ok', 'its cheque is voided');
select is(gx_test.call_as('office', format('select public.billing_invoice_action(%L, %L, %L, null, %L)',
    gx_test.id('company'), answer ->> 'invoice_id', 'void', 'Sent too early')) like '{"status": "void"%', true,
  'the release is voided once its cheque is')
from released;
select is((select l -> 'held_cents' from gx_test.ledger(gx_test.id('project')) l), '555562',
  'a void release holds the holdback again');
select is(gx_test.call_as('office', format('select public.billing_holdbacks_due(%L)', gx_test.id('company')))::jsonb @> jsonb_build_array(jsonb_build_object(
    'project_id', gx_test.id('project'), 'held_cents', 555562)), true, 'and it is due for release again');

-- ---------------------------------------------------------------- priced when sent

-- A draft saved before the project kept a holdback keeps one when it is sent.
update public.projects set holdback_on = false where id = gx_test.id('plain project');
select gx_test.accepted(gx_test.id('plain estimate'), 'estimate', gx_test.id('plain project'), '{1}');
select is(gx_test.call_as('office', format('select public.billing_save_invoice(%L, %L)', gx_test.id('company'),
  jsonb_build_object('id', gx_test.id('plain invoice'), 'project_id', gx_test.id('plain project'),
    'customer_id', gx_test.id('customer'), 'lines', (select jsonb_agg(jsonb_build_object('contract_line_id', l.id,
      'progress_to_date_bp', 3000)) from app.contract_lines(gx_test.id('company'), gx_test.id('plain project')) l))))
    like '{%', true, 'a 30 % draft is saved on a project without holdback');
select is((select format('%s %s %s', holdback_rate_bp is null, holdback_cents, subtotal_cents) from public.invoices
    where id = gx_test.id('plain invoice')), 't 0 1200000', 'a draft of a project without holdback keeps none');
update public.projects set holdback_on = true, holdback_rate_bp = 500 where id = gx_test.id('plain project');
select is(gx_test.call_as('office', format('select public.billing_invoice_action(%L, %L, %L, null, null, %L)',
  gx_test.id('company'), gx_test.id('plain invoice'), 'issue', (select updated_at from public.invoices
  where id = gx_test.id('plain invoice')))) like '{"status": "issued"%', true,
  'it is sent once the project keeps a holdback');
select is((select format('%s %s %s', holdback_rate_bp, holdback_cents, subtotal_cents) from public.invoices
    where id = gx_test.id('plain invoice')), '500 60000 1140000', 'sending prices it at the project''s rate then');

-- ---------------------------------------------------------------- without holdback

-- The invoices of a company that keeps no holdback are what they were: the
-- seed's are priced by the old rules, and their snapshots and lines carry no
-- holdback at all.
select is((select count(*) from public.invoices v where v.tenant_id = gx_test.id('company') and v.status = 'issued'
    and v.holdback_rate_bp is null and v.kind = 'invoice'
    and v.subtotal_cents <> (select sum(l.amount_cents) from public.invoice_lines l where l.invoice_id = v.id)), 0::bigint,
  'an invoice without holdback bills the sum of its lines');
select is((select array_agg(k order by k) from jsonb_object_keys(app.invoice_snapshot(gx_test.id('company'), (
      select id from public.invoices where tenant_id = gx_test.id('company') and holdback_rate_bp is null
        and status = 'issued' and kind = 'invoice' order by number desc limit 1)) -> 'document') k),
  '{customer_ref,due_date,gst_cents,gst_rate_bp,issue_date,kind,notes,number_text,paid_cents,pst_cents,pst_rate_bp,sent_at,subtotal_cents,terms_days,total_cents}'::text[],
  'its snapshot is the one of before, key for key');
select is((select count(*) from public.invoices v, jsonb_array_elements(app.invoice_snapshot(v.tenant_id, v.id) -> 'lines') l
    where v.tenant_id = gx_test.id('company') and v.holdback_rate_bp is null and l ? 'holdback_cents'), 0::bigint,
  'and its lines keep nothing');

-- ---------------------------------------------------------------- company default

select is(gx_test.call_as('office', format('select public.billing_save_settings(%L, %L)', gx_test.id('company'), s)),
    expected, label)
from (values ('{"holdback_rate_bp": 0}'::jsonb, '22023: Holdback rate: a percent above 0 and at most 100, e.g. 10.',
    'a company rate of 0'),
  ('{"holdback_default_on": 1}', '22023: holdback_default_on must be true or false.', 'a default that is no boolean'),
  ('{"holdback_default_on": true, "holdback_rate_bp": 750, "invoice_prefix": "AR-"}', 'ok',
    'the default goes with the other settings')) t (s, expected, label);
select is((select format('%s %s %s', holdback_default_on, holdback_rate_bp, invoice_prefix) from public.billing_settings
    where tenant_id = gx_test.id('company')), 't 750 AR-', 'all of it is saved in one call');
insert into public.projects (id, tenant_id, name) values
  ('a3000000-0000-4000-8000-0000000000f5', gx_test.id('company'), 'A new BC job');
select is((select format('%s %s', holdback_on, holdback_rate_bp) from public.projects
    where id = 'a3000000-0000-4000-8000-0000000000f5'), 't 750', 'a new project takes the company''s default');
select is(gx_test.call_as('office', format('select public.billing_save_settings(%L, %L)', gx_test.id('company'),
    '{"invoice_prefix": "!!"}')), '22023: Invoice prefix: up to 12 letters, digits, spaces or # / _ . -',
  'the other settings keep their own checks');
select is(gx_test.call_as('office', format('select app.billing_save_settings_fields(%L, %L)', gx_test.id('company'),
    '{}')) like '42501:%', true, 'the inner settings function is not the page''s to call');

select * from finish();
rollback;
