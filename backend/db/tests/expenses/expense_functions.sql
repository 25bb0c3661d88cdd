-- Saving and voiding expenses, and who may store or open their receipts:
-- each refusal by its code and sentence, a voided expense that no longer
-- changes, and receipt paths that cannot reach another expense or company.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(26);

-- The rows the calls below name, looked up once.
create temp table fx (name text primary key, id uuid);
insert into fx
select 'milestone', id from public.project_milestones
where project_id = 'a3000000-0000-4000-8000-000000000001' and name = 'Lock-up'
union all
select 'other milestone', id from public.project_milestones
where project_id = 'a3000000-0000-4000-8000-000000000002' and name = 'Drywall'
union all
(select 'b expense', id from public.project_expenses where tenant_id = 'b1000000-0000-4000-8000-000000000000' limit 1)
union all
(select 'voided', id from public.project_expenses
 where tenant_id = 'a1000000-0000-4000-8000-000000000000' and voided_at is not null limit 1);
grant select, insert on fx to anon, authenticated;

-- The form's values; a test changes one field of it.
create function pg_temp.form(p_changes jsonb default '{}') returns jsonb language sql as $$
  select jsonb_build_object('project_id', 'a3000000-0000-4000-8000-000000000001', 'expense_date', '2026-11-03',
    'category', 'materials', 'vendor', '  Gantrex Test Lumber ', 'amount_cents', 125050, 'gst_cents', 6253,
    'km', null, 'note', '', 'milestone_id', (select id from fx where name = 'milestone')) || p_changes
$$;

-- ---------------------------------------------------------------- expense_save

select gx_test.act_as('office');
insert into fx select 'new', (public.expense_save('a1000000-0000-4000-8000-000000000000', pg_temp.form()) ->> 'id')::uuid;
select gx_test.act_as(null);
select results_eq($$select project_id, expense_date, category, vendor, amount_cents, gst_cents, km, note, receipt_path,
    created_by from public.project_expenses where id = (select id from fx where name = 'new')$$,
  $$values ('a3000000-0000-4000-8000-000000000001'::uuid, date '2026-11-03', 'materials'::text,
    'Gantrex Test Lumber'::text, 125050::bigint, 6253::bigint, null::numeric, null::text, null::text,
    'a0000000-0000-4000-8000-000000000002'::uuid)$$,
  'office records a new expense with the vendor trimmed and an empty note as none');

-- The PST paid is kept with it; an older page's edit that sends none keeps it.
select is(gx_test.outcome('office', format($$
    select public.expense_save('a1000000-0000-4000-8000-000000000000', %L);
    select public.expense_save('a1000000-0000-4000-8000-000000000000', %L)$$,
      pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'pst_cents', 8754)),
      pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'amount_cents', 125000))),
    format('select pst_cents || %L || amount_cents from public.project_expenses where id = %L', ' ',
      (select id from fx where name = 'new'))),
  'ok 8754 125000', 'the PST paid is stored, and an edit without it keeps it');

-- The receipt of this expense, then an edit that leaves it out keeps it.
create temp view new_expense as
select e.*, 'a1000000-0000-4000-8000-000000000000/' || e.id || '/Receipt-1-lx2.pdf' as good_path
from public.project_expenses e where e.id = (select id from fx where name = 'new');
grant select on new_expense to authenticated, anon;

select is(gx_test.outcome('owner', format($$select public.expense_save('a1000000-0000-4000-8000-000000000000', %L)$$,
    pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'project_id', null,
      'receipt_path', (select good_path from new_expense))) - 'project_id'),
    $$select receipt_path = good_path from new_expense$$),
  'ok true', 'a receipt stored under the expense is attached');
select gx_test.act_as('owner');
select public.expense_save('a1000000-0000-4000-8000-000000000000', pg_temp.form(jsonb_build_object(
  'id', (select id from fx where name = 'new'), 'receipt_path', (select good_path from new_expense))));
select public.expense_save('a1000000-0000-4000-8000-000000000000', pg_temp.form(jsonb_build_object(
  'id', (select id from fx where name = 'new'), 'category', 'fuel_km', 'km', 42.5, 'amount_cents', 9000)));
select gx_test.act_as(null);
select results_eq($$select category, km, amount_cents, receipt_path = good_path from new_expense$$,
  $$values ('fuel_km'::text, 42.5::numeric, 9000::bigint, true)$$,
  'an edit that sends no receipt path keeps the stored one');
select is(gx_test.outcome('office', format($$select public.expense_save('a1000000-0000-4000-8000-000000000000', %L)$$,
    pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'receipt_path', null))),
    $$select coalesce(receipt_path, 'none') from new_expense$$),
  'ok none', 'a receipt path sent as null clears it (the Undo of an attach)');

create temp table save_refusals (persona text, expense jsonb, expected text, why text);
insert into save_refusals values
  ('foreman', pg_temp.form(), '42501: Only the owner and office of the company can record its expenses.', 'a foreman'),
  ('worker', pg_temp.form(), '42501: Only the owner and office of the company can record its expenses.', 'a worker'),
  ('owner.b', pg_temp.form(), '42501: Only the owner and office of the company can record its expenses.', 'another company''s owner'),
  ('signed out', pg_temp.form(), '42501: permission denied for function expense_save', 'someone signed out'),
  ('office', pg_temp.form() - 'note', '22023: The expense''s fields are incomplete.', 'a form without its note'),
  ('office', pg_temp.form('{"project_id": null}'), '22023: The expense names no project, or its ids or texts are not readable.', 'a new expense without its project'),
  ('office', pg_temp.form('{"expense_date": "2026-02-30"}'), '22023: Choose the expense date.', 'a day that does not exist'),
  ('office', pg_temp.form('{"category": "gifts"}'), '22023: Choose a category.', 'a category outside the list'),
  ('office', pg_temp.form('{"amount_cents": 0}'), '22023: Type the amount before tax, e.g. 125.50.', 'an amount of 0'),
  ('office', pg_temp.form('{"amount_cents": 12.5}'), '22023: Type the amount before tax, e.g. 125.50.', 'an amount that is not whole cents'),
  ('office', pg_temp.form('{"gst_cents": -1}'), '22023: GST: type the GST paid in whole cents, 0 when none.', 'a negative GST'),
  ('office', pg_temp.form('{"gst_cents": 125051}'), '22023: GST: the GST paid cannot be more than the amount before tax.', 'a GST larger than the amount'),
  ('office', pg_temp.form('{"pst_cents": 125051}'), '22023: PST: the PST paid cannot be more than the amount before tax.', 'a PST larger than the amount'),
  ('office', pg_temp.form('{"pst_cents": "875"}'), '22023: PST: type the PST paid in whole cents, 0 when none.', 'a PST as text'),
  ('office', pg_temp.form(jsonb_build_object('expense_date', (now() at time zone 'America/Vancouver')::date + 1)),
    '22023: The expense date cannot be in the future.', 'tomorrow in the company''s calendar'),
  ('office', pg_temp.form('{"category": "fuel_km", "km": 42.55}'), '22023: Kilometres: a number with at most 1 decimal, e.g. 42.5.', 'kilometres with two decimals'),
  ('office', pg_temp.form('{"category": "fuel_km", "km": 1000000}'), '22023: Kilometres: a number with at most 1 decimal, e.g. 42.5.', 'a million kilometres'),
  ('office', pg_temp.form('{"km": 12}'), '22023: Kilometres are kept only for the category Fuel / kilometres.', 'kilometres on materials'),
  ('office', pg_temp.form(jsonb_build_object('vendor', repeat('v', 121))), '22023: Vendor is too long (120 characters at most).', 'a vendor of 121 characters'),
  ('office', pg_temp.form(jsonb_build_object('vendor', ' Bev ' || repeat('v', 118))), '22023: Vendor is too long (120 characters at most).', 'a vendor of 122 characters, spaces around'),
  ('office', pg_temp.form(jsonb_build_object('note', repeat('n', 501))), '22023: Note is too long (500 characters at most).', 'a note of 501 characters'),
  ('office', pg_temp.form(jsonb_build_object('milestone_id', (select id from fx where name = 'other milestone'))),
    'P0002: This milestone is not on this project.', 'a milestone of another project'),
  ('owner.b', pg_temp.form('{"project_id": "a3000000-0000-4000-8000-000000000001"}') || '{"milestone_id": null}',
    '42501: Only the owner and office of the company can record its expenses.', 'company B writing into A'),
  ('office', pg_temp.form('{"project_id": "b3000000-0000-4000-8000-000000000001", "milestone_id": null}'),
    'P0002: This project is not in this company.', 'another company''s project under this company'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'b expense'))),
    'P0002: This expense no longer exists.', 'another company''s expense'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'voided'))) - 'project_id',
    '22023: This expense is voided and can no longer be edited; enter it again if needed.', 'a voided expense'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'),
    'project_id', 'a3000000-0000-4000-8000-000000000002', 'milestone_id', null)),
    '22023: An expense stays on its project; void it and enter it on the right one.', 'moving an expense to another project'),
  ('office', pg_temp.form(jsonb_build_object('receipt_path',
    'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'new') || '/r.pdf')),
    '22023: The receipt must be stored under this expense of this company.', 'a receipt on a new expense, under another one'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'receipt_path',
    'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/r.pdf')),
    '22023: The receipt must be stored under this expense of this company.', 'a receipt path of another expense'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'receipt_path',
    'b1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'new') || '/r.pdf')),
    '22023: The receipt must be stored under this expense of this company.', 'a receipt in another company''s folder'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'receipt_path',
    'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'new') || '/x/r.pdf')),
    '22023: The receipt must be stored under this expense of this company.', 'a receipt in a folder below the expense'),
  ('office', pg_temp.form(jsonb_build_object('id', (select id from fx where name = 'new'), 'receipt_path',
    'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'new') || '/r.gif')),
    '22023: The receipt must be stored under this expense of this company.', 'a receipt of a type the bucket refuses');
grant select on save_refusals to anon, authenticated;

create temp table save_results (actual text, expected text, why text);
grant insert, select on save_results to anon, authenticated;
insert into save_results
select gx_test.outcome(r.persona, format($$select public.expense_save('a1000000-0000-4000-8000-000000000000', %L)$$,
    r.expense), $$select 'changed'$$), r.expected, r.why
from save_refusals r;
select is(actual, expected, 'expense_save refuses ' || why) from save_results
where why in ('a foreman', 'another company''s owner', 'someone signed out', 'a voided expense');
select is(array_agg(why) filter (where actual <> expected), null, 'and every other refusal names its rule')
from save_results;
select is((select count(*) from public.project_expenses where vendor = 'Gantrex Test Lumber'
    and expense_date = '2026-11-03'), 1::bigint, 'no refused call wrote an expense');

-- ---------------------------------------------------------------- expense_void

create temp table void_cases (persona text, expense text, reason text, expected text, why text);
insert into void_cases values
  ('worker', 'new', 'Wrong job', '42501: Only the owner and office of the company can record its expenses.', 'a worker'),
  ('owner.b', 'new', 'Wrong job', '42501: Only the owner and office of the company can record its expenses.', 'another company''s owner'),
  ('office', 'new', E'  x \n', '22023: Type a reason (at least 3 characters).', 'a reason under 3 characters once trimmed'),
  ('office', 'new', repeat('r', 501), '22023: The reason is too long (500 characters at most).', 'a reason of 501 characters'),
  ('office', 'b expense', 'Wrong job', 'P0002: This expense no longer exists.', 'another company''s expense'),
  ('office', 'voided', 'Wrong job', '22023: This expense is already voided.', 'an expense voided before');
grant select on void_cases to anon, authenticated;
select is(gx_test.outcome(v.persona, format($$select public.expense_void('a1000000-0000-4000-8000-000000000000', %L, %L)$$,
    (select id from fx where name = v.expense), v.reason), $$select 'changed'$$), v.expected, 'expense_void refuses ' || v.why)
from void_cases v;

select gx_test.act_as('office');
select is(public.expense_void('a1000000-0000-4000-8000-000000000000', (select id from fx where name = 'new'),
    '  Entered on the wrong project ') ->> 'id', (select id::text from fx where name = 'new'), 'office voids an expense');
select gx_test.act_as(null);
select results_eq($$select void_reason, voided_at is not null from new_expense$$,
  $$values ('Entered on the wrong project'::text, true)$$, 'it keeps the trimmed reason and the time');

-- ---------------------------------------------------------------- receipt storage

-- Whether each persona may add (write) or sign a link to (read) a path.
create temp table receipt_rights (persona text, path text, action text, allowed boolean, why text);
insert into receipt_rights
select p.persona, r.path, a.action, p.persona in ('owner', 'office', 'multi') and r.good, p.persona || ', ' || a.action || ', ' || r.why
from (values ('owner'), ('office'), ('multi'), ('foreman'), ('worker'), ('owner.b'), ('signed out')) p (persona),
  (values ('write'), ('read')) a (action),
  (values
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/Receipt-1-lx2.pdf', true, 'an expense of the company'),
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/photo.jpg', true, 'a JPEG'),
    ('a1000000-0000-4000-8000-000000000000/' || gen_random_uuid() || '/r.pdf', false, 'an expense that does not exist'),
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'b expense') || '/r.pdf', false, 'another company''s expense'),
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/r.gif', false, 'a GIF'),
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/..pdf', false, 'a name of dots'),
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/x/r.pdf', false, 'a folder below the expense'),
    ('a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/' || repeat('r', 77) || '.pdf', false, 'a name of 81 characters'),
    ('a1000000-0000-4000-8000-000000000000/r.pdf', false, 'no expense folder')
  ) r (path, good, why);
grant select on receipt_rights to anon, authenticated;
create temp table rights_results (allowed boolean, expected boolean, why text);
grant insert, select on rights_results to anon, authenticated;
do $$
declare
  r record;
begin
  for r in select * from receipt_rights loop
    perform gx_test.act_as(r.persona);
    insert into rights_results values
      (coalesce(storage.gx_may('expense-receipts', r.path, r.action), false), r.allowed, r.why);
  end loop;
  perform gx_test.act_as(null);
end
$$;
select is(array_agg(why order by why) filter (where allowed <> expected), null,
  'only owner and office sign or add a receipt, and only under an expense of their company') from rights_results;
select is((select count(*) from rights_results where allowed), 12::bigint,
  'the two good paths are open to the three office people both ways, and nothing else is');

-- Through the table's own rules, the way the server adds and signs.
select is(gx_test.outcome('owner.b', $$insert into storage.objects (bucket_id, name, content_type, size) values
    ('expense-receipts', 'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/r.pdf',
    'application/pdf', 10)$$, $$select 'stored'$$),
  '42501: new row violates row-level security policy for table "objects"', 'another company cannot add a receipt here');
select is(gx_test.outcome('worker', $$insert into storage.objects (bucket_id, name, content_type, size) values
    ('expense-receipts', 'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/r.pdf',
    'application/pdf', 10)$$, $$select 'stored'$$),
  '42501: new row violates row-level security policy for table "objects"', 'nor can a worker of the company');
select gx_test.act_as('office');
insert into storage.objects (bucket_id, name, content_type, size) values
  ('expense-receipts', 'a1000000-0000-4000-8000-000000000000/' || (select id from fx where name = 'voided') || '/r.pdf',
  'application/pdf', 10);
select gx_test.act_as('owner.b');
select is((select count(*) from storage.objects where bucket_id = 'expense-receipts'), 0::bigint,
  'another company''s owner cannot find the stored receipt to sign it');
select gx_test.act_as('foreman');
select is((select count(*) from storage.objects where bucket_id = 'expense-receipts'), 0::bigint,
  'nor can a foreman of the company');
select gx_test.act_as('owner');
select is((select count(*) from storage.objects where bucket_id = 'expense-receipts'), 1::bigint,
  'the owner finds it');
select gx_test.act_as(null);

select * from finish();
rollback;
