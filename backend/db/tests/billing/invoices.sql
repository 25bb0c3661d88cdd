-- Invoices and payments: two cheques recorded at once against one balance,
-- progress billing against the contract and billing again at issue,
-- numbering, voids, and paid_cents kept exact.
begin;
\ir ../lib/personas.psql

select * from no_plan();

-- ---------------------------------------------------------------- two cheques at once
-- Two real sessions of company B record a cheque each on one sent invoice;
-- together they pass the balance, so the second (which waits for the first)
-- is refused. Their work is committed, so it is removed at the end.
create extension if not exists dblink;

select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('setup'), ('one'), ('two')) s (name);
select dblink_exec('setup', $$
  insert into public.invoices (id, tenant_id, project_id, customer_id, status, number, number_text, issue_date,
    terms_days, due_date, bill_to, subtotal_cents, total_cents)
  values ('e8000000-0000-4000-8000-0000000000a0', 'b1000000-0000-4000-8000-000000000000',
    'b3000000-0000-4000-8000-000000000003', 'b5000000-0000-4000-8000-000000000003', 'issued', 999999999, 'RACE-1',
    current_date, 30, current_date + 30, '{"name": "Greg Mueller"}', 10000, 10000)$$);
create temporary table race_invoice as
select id, total_cents - paid_cents as balance, paid_cents from public.invoices
where id = 'e8000000-0000-4000-8000-0000000000a0';

select dblink_exec(name, 'begin'),
  (select x from dblink(name, $$select set_config('request.jwt.claims',
    '{"sub": "b0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true)$$) as t (x text)),
  dblink_exec(name, 'set local role authenticated')
from (values ('one'), ('two')) s (name);

create function gx_test.cheque_call(p_id text, p_amount bigint) returns text
language sql
as $$
  select format($q$select public.billing_record_payment('b1000000-0000-4000-8000-000000000000', %L)::text$q$,
    jsonb_build_object('id', p_id, 'invoice_id', r.id, 'reference', 'R' || right(p_id, 3),
      'received_on', current_date::text, 'amount_cents', p_amount))
  from race_invoice r
$$;

select is((select x from dblink('one', gx_test.cheque_call('e8000000-0000-4000-8000-0000000000a1',
    (select balance / 2 + 1 from race_invoice))) as t (x text)), '', 'the first cheque is recorded');
select dblink_send_query('two', gx_test.cheque_call('e8000000-0000-4000-8000-0000000000a2',
  (select balance / 2 + 1 from race_invoice)));
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the second cheque waits for the first');
select dblink_exec('one', 'commit');
select is((select split_part(dblink_error_message('two'), E'\n', 1)
    from (select count(*) from dblink_get_result('two', false) as t (x text)) w),
  (select format('ERROR:  The amount is more than the balance owing ($%s).',
    to_char((balance - balance / 2 - 1) / 100.0, 'FM999,999,990.00')) from race_invoice),
  'the second cheque is refused: together they pass the balance');
select count(*) from dblink_get_result('two', false) as t (x text);
select dblink_exec('two', 'rollback');
select is((select v.paid_cents from public.invoices v join race_invoice r using (id)),
  (select paid_cents + balance / 2 + 1 from race_invoice), 'paid_cents counts the one cheque taken');

select dblink_exec('setup', format($$
  delete from public.payments where invoice_id = 'e8000000-0000-4000-8000-0000000000a0';
  delete from public.invoices where id = 'e8000000-0000-4000-8000-0000000000a0'$$));
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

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

-- A project of company A whose contract is one estimate of two lines:
-- $10,000.00 (GST) and $5,000.00 (GST + PST).
insert into public.projects (id, tenant_id, name, customer_id) values
  ('a3000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000', 'Test billing house',
    'a5000000-0000-4000-8000-000000000004');
select gx_test.call_as('office', $$select public.billing_save_estimate('a1000000-0000-4000-8000-000000000000',
  '{"id": "e8000000-0000-4000-8000-000000000001", "kind": "estimate", "project_id": "a3000000-0000-4000-8000-0000000000f2",
    "customer_id": "a5000000-0000-4000-8000-000000000004", "title": "Contract",
    "lines": [{"description": "Framing", "quantity": 1, "unit_price_cents": 1000000},
      {"description": "Windows", "quantity": 1, "unit_price_cents": 500000, "tax_code": "gst_pst"}]}')$$);
select gx_test.call_as('office', format('select public.billing_estimate_action(%L, %L, %L, %L)',
  'a1000000-0000-4000-8000-000000000000', e.id, action, e.updated_at))
from (values ('send'), ('accept')) a (action), lateral (select id, updated_at from public.estimates
  where id = 'e8000000-0000-4000-8000-000000000001') e;

create temporary table contract (position integer, id uuid);
insert into contract
select (c ->> 'position')::integer, (c ->> 'id')::uuid
from jsonb_array_elements(gx_test.call_as('office', $$select public.billing_contract(
  'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f2')$$)::jsonb) c;
grant select on contract to authenticated;

-- Saves invoice p_id with a percent per contract line (null: not billed) and
-- extra lines, as a new draft or against its current version.
create function gx_test.save_invoice(p_id text, p_first integer, p_second integer,
  p_extras jsonb default '[]', p_terms integer default 30) returns text
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_save_invoice(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', jsonb_build_object('id', p_id,
      'project_id', 'a3000000-0000-4000-8000-0000000000f2', 'customer_id', 'a5000000-0000-4000-8000-000000000004',
      'customer_ref', ' PO-77 ', 'terms_days', p_terms, 'notes', null,
      'expected_updated_at', (select updated_at from public.invoices where id = p_id::uuid),
      'lines', coalesce((select jsonb_agg(jsonb_build_object('contract_line_id', c.id, 'progress_to_date_bp', b.bp)
          order by c.position)
        from contract c join (values (1, p_first), (2, p_second)) b (position, bp) using (position)
        where b.bp is not null), '[]') || p_extras)))
$$;

-- An action on the invoice as it is now; the answer without its new version.
create function gx_test.invoice_action(p_id text, p_action text, p_date text default null, p_reason text default null)
returns text
language sql
as $$
  select case when answer like '{%' then (answer::jsonb - 'updated_at')::text else answer end
  from gx_test.call_as('office', format('select public.billing_invoice_action(%L, %L, %L, %L, %L, %L)',
    'a1000000-0000-4000-8000-000000000000', p_id, p_action, p_date, p_reason,
    (select updated_at from public.invoices where id = p_id::uuid))) answer
$$;

create function gx_test.invoice(p_id text) returns text
language sql
as $$
  select format('%s %s | %s | %s+%s+%s=%s paid %s', v.status, coalesce(v.number_text, '-'),
    (select string_agg(format('%s:%s', l.position, l.amount_cents), ' ' order by l.position)
      from public.invoice_lines l where l.invoice_id = v.id),
    v.subtotal_cents, v.gst_cents, v.pst_cents, v.total_cents, v.paid_cents)
  from public.invoices v where v.id = p_id::uuid
$$;

create function gx_test.billed() returns text
language sql
as $$
  select string_agg(format('%s:%s/%s', c ->> 'position', c ->> 'billed_cents', c ->> 'billed_bp'), ' '
    order by (c ->> 'position')::integer)
  from jsonb_array_elements(gx_test.call_as('office', $q$select public.billing_contract(
    'a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f2')$q$)::jsonb) c
$$;

create function gx_test.pay(p_id text, p_invoice text, p_amount bigint, p_on date default current_date) returns text
language sql
as $$
  select gx_test.call_as('office', format('select public.billing_record_payment(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', jsonb_build_object('id', p_id, 'invoice_id', p_invoice,
      'method', 'cheque', 'reference', ' 000123 ', 'received_on', p_on::text, 'amount_cents', p_amount,
      'note', '')))
$$;

create temporary table numbers as
select invoice_prefix as prefix, next_invoice_number as n from public.billing_settings
where tenant_id = 'a1000000-0000-4000-8000-000000000000';

-- ---------------------------------------------------------------- progress billing

select is(gx_test.save_invoice('e8000000-0000-4000-8000-000000000101', 3000, null,
    '[{"description": "Extra cleanup", "quantity": 2, "unit_price_cents": 5000, "tax_code": "none"}]') like '{%',
  true, 'an invoice starts with 30 % of the first line and an extra line');
select is(gx_test.invoice('e8000000-0000-4000-8000-000000000101'), 'draft - | 1:300000 2:10000 | 310000+15000+0=325000 paid 0',
  'progress lines come first, priced from the contract; the extra line follows');
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000101', 'issue', '2026-11-30'),
  (select format('{"status": "issued", "number_text": "%s%s"}', prefix, n) from numbers), 'issuing gives the next number');
select is((select format('%s %s %s %s %s', issue_date, terms_days, due_date, customer_ref, bill_to ->> 'name')
    from public.invoices where id = 'e8000000-0000-4000-8000-000000000101'),
  '2026-11-30 30 2026-12-30 PO-77 Anita and Raj Patel', 'the date, terms, due date and bill-to are fixed');
select is((select document_snapshot #>> '{document,total_cents}' from public.invoices
    where id = 'e8000000-0000-4000-8000-000000000101'), '325000', 'the snapshot holds the sums');
select is(gx_test.billed(), '1:300000/3000 2:0/0', 'the contract shows what the sent invoice billed');
select is(gx_test.save_invoice('e8000000-0000-4000-8000-000000000101', 5000, null),
  '22023: a sent invoice is never changed: void it and bill again.', 'a sent invoice is not saved');

select is(gx_test.save_invoice('e8000000-0000-4000-8000-000000000102', 2000, null),
  '22023: Contract line 1: Lower than what is already billed.', 'progress below what is billed is refused');
select is(gx_test.save_invoice('e8000000-0000-4000-8000-000000000102', 3000, 10000) like '{%', true,
  'progress equal to what is billed bills 0 on that line');
select is(gx_test.invoice('e8000000-0000-4000-8000-000000000102'), 'draft - | 1:0 2:500000 | 500000+25000+35000=560000 paid 0',
  'a line at what is billed bills nothing more');
select gx_test.save_invoice('e8000000-0000-4000-8000-000000000102', 7000, 10000);
select is(gx_test.invoice('e8000000-0000-4000-8000-000000000102'),
  'draft - | 1:400000 2:500000 | 900000+45000+35000=980000 paid 0', 'a draft is saved again with more progress');

-- Two drafts bill the same line; the one sent first wins and the other is
-- refused at issue, without using a number.
select gx_test.save_invoice('e8000000-0000-4000-8000-000000000103', 5000, null);
select gx_test.save_invoice('e8000000-0000-4000-8000-000000000104', 6000, null);
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000104', 'issue', '2026-12-01'),
  (select format('{"status": "issued", "number_text": "%s%s"}', prefix, n + 1) from numbers),
  'the next invoice takes the next number');
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000103', 'issue', '2026-12-02'),
  '22023: Contract line 1: Lower than what is already billed.',
  'a draft whose line was billed past it meanwhile is refused when sent');
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000102', 'issue', '2026-12-03'),
  (select format('{"status": "issued", "number_text": "%s%s"}', prefix, n + 2) from numbers),
  'the refused send used no number');
-- Billed again at issue: 70 % of line 1 less the 60 % billed meanwhile.
select is(gx_test.invoice('e8000000-0000-4000-8000-000000000102'),
  (select format('issued %s%s | 1:100000 2:500000 | 600000+30000+35000=665000 paid 0', prefix, n + 2) from numbers),
  'issuing bills again from the latest contract');
select is(gx_test.billed(), '1:700000/7000 2:500000/10000', 'the contract adds up every sent invoice');

select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000103', action, day), expected, label)
from (values ('issue', '2026-02-30', '22023: Invoice date: choose a real date.', 'an impossible invoice date'),
  ('void', null, '22023: only a sent invoice can be voided.', 'voiding a draft'),
  ('refund', null, '22023: the action must be issue, void or delete.', 'an unknown action')) c (action, day, expected, label);
select is(gx_test.save_invoice('e8000000-0000-4000-8000-000000000105', null, null, '[]', 121),
  '22023: Payment terms: a number of days from 0 to 120.', 'terms past 120 days');
select gx_test.save_invoice('e8000000-0000-4000-8000-000000000105', null, null);
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000105', 'issue'),
  '22023: Add at least one line before sending.', 'an invoice with no lines is not sent');
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000105', 'delete'),
  '{"status": "deleted", "number_text": null}', 'a draft is deleted');

-- ---------------------------------------------------------------- payments

-- Invoice 101 owes $3,250.00.
select is(gx_test.pay('e8000000-0000-4000-8000-000000000201', 'e8000000-0000-4000-8000-000000000103', 100),
  '22023: payments are recorded against sent invoices only.', 'a draft takes no payment');
select is(gx_test.pay('e8000000-0000-4000-8000-000000000201', 'e8000000-0000-4000-8000-000000000101', 325001),
  '22023: The amount is more than the balance owing ($3,250.00).', 'one cent over the balance is refused');
select is(gx_test.pay('e8000000-0000-4000-8000-000000000201', 'e8000000-0000-4000-8000-000000000101', 100,
    current_date + 2), '22023: The date received cannot be in the future.', 'a cheque dated the day after tomorrow');
select is(gx_test.pay('e8000000-0000-4000-8000-000000000201', 'e8000000-0000-4000-8000-000000000101', 125000,
    current_date + 1), 'ok', 'a cheque dated tomorrow is recorded');
select is(gx_test.pay('e8000000-0000-4000-8000-000000000202', 'e8000000-0000-4000-8000-000000000101', 200000),
  'ok', 'a cheque of exactly the balance is recorded');
select is((select format('%s %s %s', reference, note is null, paid_cents) from public.payments p
    join public.invoices v on v.id = p.invoice_id where p.id = 'e8000000-0000-4000-8000-000000000201'),
  '000123 t 325000', 'the cheque number is trimmed, a blank note is null, and the invoice is paid in full');

select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000101', 'void', null, 'Wrong customer'),
  '22023: This invoice has payments: void them first.', 'an invoice with payments is not voided');
select is(gx_test.call_as('office', $$select public.billing_void_payment('a1000000-0000-4000-8000-000000000000',
    'e8000000-0000-4000-8000-000000000201', 'Cheque bounced')$$), 'ok', 'a payment is voided');
select is(gx_test.call_as('office', $$select public.billing_void_payment('a1000000-0000-4000-8000-000000000000',
    'e8000000-0000-4000-8000-000000000201', 'Again')$$), '22023: This payment is already voided.',
  'a payment is voided once');
select is(gx_test.invoice('e8000000-0000-4000-8000-000000000101') like '%paid 200000', true,
  'the voided cheque no longer counts');
select is(gx_test.call_as('owner.b', $$select public.billing_void_payment('a1000000-0000-4000-8000-000000000000',
    'e8000000-0000-4000-8000-000000000202', 'Not mine')$$) like '42501:%', true,
  'another company cannot void the payment');
select is(gx_test.call_as('office', $$select public.billing_void_payment('a1000000-0000-4000-8000-000000000000',
  'e8000000-0000-4000-8000-000000000202', 'Undo: recorded by mistake')$$), 'ok', 'the undo of a cheque voids it');
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000101', 'void', null, '  Wrong customer  '),
  (select format('{"status": "void", "number_text": "%s%s"}', prefix, n) from numbers),
  'with every payment voided, the invoice is voided and keeps its number');
select is((select void_reason from public.invoices where id = 'e8000000-0000-4000-8000-000000000101'), 'Wrong customer',
  'the reason is kept, trimmed');
select is(gx_test.billed(), '1:400000/4000 2:500000/10000', 'the void invoice''s progress is free to bill again');
select is(gx_test.pay('e8000000-0000-4000-8000-000000000203', 'e8000000-0000-4000-8000-000000000101', 100),
  '22023: payments are recorded against sent invoices only.', 'a void invoice takes no payment');
select is(gx_test.invoice_action('e8000000-0000-4000-8000-000000000104', 'delete'),
  '22023: a sent invoice is never deleted: void it instead.', 'a sent invoice is never deleted');
select is(left(gx_test.call_as('foreman', $$select public.billing_record_payment('a1000000-0000-4000-8000-000000000000',
    '{}')$$), 6), '42501:', 'a foreman records no payment');

select * from finish();
rollback;
