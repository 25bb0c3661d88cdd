-- The project summary on a small project whose every figure is worked out by
-- hand, as the owner and as the office; and the milestone functions, with
-- their refusals as a table.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

-- Company A, project "Ledger Test" with two people of its own:
--   Case 1: $30.00/h from 2026-03-01.
--   Case 2: $25.50/h from 2026-03-03 only, so 2026-03-02 has no rate.
-- Burden: 20 % from 2026-03-03; nothing before (the seeded rates go).
-- Milestones: Footings (budget 20 h, $600.00), Framing (done, current),
-- Roof (a void expense only), Empty (nothing).
delete from public.labour_burden_rates where tenant_id = 'a1000000-0000-4000-8000-000000000000';
insert into public.labour_burden_rates (tenant_id, effective_from, burden_bp)
values ('a1000000-0000-4000-8000-000000000000', '2026-03-03', 2000);

insert into public.projects (id, tenant_id, name) values
  ('a3000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000', 'Ledger Test'),
  ('a3000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000', 'Other Test');
insert into auth.users (id, email) values
  ('e0000000-0000-4000-8000-0000000000f1', 'ledger1@example.test'),
  ('e0000000-0000-4000-8000-0000000000f2', 'ledger2@example.test');
insert into public.memberships (id, tenant_id, user_id, role) values
  ('a2000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000',
    'e0000000-0000-4000-8000-0000000000f1', 'worker'),
  ('a2000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000',
    'e0000000-0000-4000-8000-0000000000f2', 'worker');
insert into public.profiles (tenant_id, member_id, user_id, display_name) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-0000000000f1',
    'e0000000-0000-4000-8000-0000000000f1', 'Case 1'),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-0000000000f2',
    'e0000000-0000-4000-8000-0000000000f2', 'Case 2');
insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-0000000000f1', '2026-03-01', 3000),
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-0000000000f2', '2026-03-03', 2550);

insert into public.project_milestones (id, tenant_id, project_id, name, sort, status, is_current, budget_hours,
  budget_cents) values
  ('a8000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'Footings', 1, 'open', false, 20, 60000),
  ('a8000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'Framing', 2, 'done', true, null, null),
  ('a8000000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'Roof', 3, 'open', false, null, null),
  ('a8000000-0000-4000-8000-0000000000f4', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'Empty', 4, 'open', false, null, null),
  ('a8000000-0000-4000-8000-0000000000f9', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f2', 'Elsewhere', 1, 'open', false, null, null);

-- Line                          wage                  burden           cost
-- 1 Case 1 03-02 8 h Footings   8 × 30.00 = 240.00    (before) 0       240.00
-- 2 Case 1 03-03 7.5 h Footings 7.5 × 30.00 = 225.00  20 % = 45.00     270.00
-- 3 Case 2 03-02 6 h Footings   no rate: 0            (before) 0         0.00
-- 4 Case 2 03-03 4.25 h Framing 4.25 × 25.50 = 108.375 → 108.38; 20 % = 21.676 → 21.68; 130.06
-- 5 Case 2 03-04 8 h entered    8 × 25.50 = 204.00    20 % = 40.80     244.80
insert into public.time_entries (id, tenant_id, member_id, project_id, work_date, hours, status, source,
  milestone_id) values
  ('a9000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-0000000000f1', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-02', 8, 'approved',
    'office', 'a8000000-0000-4000-8000-0000000000f1'),
  ('a9000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-0000000000f1', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-03', 7.5, 'approved',
    'office', 'a8000000-0000-4000-8000-0000000000f1'),
  ('a9000000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-0000000000f2', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-02', 6, 'approved',
    'office', 'a8000000-0000-4000-8000-0000000000f1'),
  ('a9000000-0000-4000-8000-0000000000f4', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-0000000000f2', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-03', 4.25, 'approved',
    'office', 'a8000000-0000-4000-8000-0000000000f2'),
  ('a9000000-0000-4000-8000-0000000000f5', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-0000000000f2', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-04', 8, 'entered',
    'field', null),
  ('a9000000-0000-4000-8000-0000000000f9', 'a1000000-0000-4000-8000-000000000000',
    'a2000000-0000-4000-8000-0000000000f1', 'a3000000-0000-4000-8000-0000000000f2', '2026-03-05', 1, 'approved',
    'office', null);
insert into public.time_entries (id, tenant_id, member_id, project_id, work_date, hours, status, source) values
  ('b9000000-0000-4000-8000-0000000000f1', 'b1000000-0000-4000-8000-000000000000',
    'b2000000-0000-4000-8000-000000000001', 'b3000000-0000-4000-8000-000000000001', '2026-03-05', 1, 'approved',
    'office');

-- Expenses: 500.00 with 35.00 PST (a cost: 535.00) and 25.00 GST (not a
-- cost) on Footings, 123.45 unassigned, 999.00 on Roof voided.
insert into public.project_expenses (tenant_id, project_id, expense_date, category, amount_cents, gst_cents,
  pst_cents, milestone_id, voided_at, void_reason) values
  ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-02', 'materials', 50000,
    2500, 3500, 'a8000000-0000-4000-8000-0000000000f1', null, null),
  ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-04', 'tools', 12345, 0,
    0, null, null, null),
  ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', '2026-03-04', 'disposal', 99900,
    0, 0, 'a8000000-0000-4000-8000-0000000000f3', now(), 'Entered twice');

-- Invoices: 1000.00 + GST 50.00 + PST 70.00 = 1120.00, paid 560.00 (a
-- further 100.00 voided): 500.00 before tax. 333.33 + 16.67 = 350.00, paid
-- 100.00: 100 × 333.33 ÷ 350 = 95.237… → 95.24. A void invoice's payment
-- counts for nothing.
insert into public.invoices (id, tenant_id, project_id, status, number, number_text, issue_date, terms_days,
  due_date, bill_to, subtotal_cents, gst_cents, pst_cents, total_cents, paid_cents, voided_at, void_reason) values
  ('aa000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'issued', 900001, 'T-900001', '2026-03-05', 30, '2026-04-04',
    '{"name": "Test"}', 100000, 5000, 7000, 112000, 56000, null, null),
  ('aa000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'issued', 900002, 'T-900002', '2026-03-06', 30, '2026-04-05',
    '{"name": "Test"}', 33333, 1667, 0, 35000, 10000, null, null),
  ('aa000000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-0000000000f1', 'void', 900003, 'T-900003', '2026-03-06', 30, '2026-04-05',
    '{"name": "Test"}', 10000, 500, 0, 10500, 10500, now(), 'Wrong customer');
insert into public.payments (tenant_id, invoice_id, reference, received_on, amount_cents, voided_at, void_reason)
values
  ('a1000000-0000-4000-8000-000000000000', 'aa000000-0000-4000-8000-0000000000f1', '1001', '2026-03-10', 56000, null,
    null),
  ('a1000000-0000-4000-8000-000000000000', 'aa000000-0000-4000-8000-0000000000f1', '1002', '2026-03-11', 10000, now(),
    'Bounced'),
  ('a1000000-0000-4000-8000-000000000000', 'aa000000-0000-4000-8000-0000000000f2', '1003', '2026-03-12', 10000, null,
    null),
  ('a1000000-0000-4000-8000-000000000000', 'aa000000-0000-4000-8000-0000000000f3', '1004', '2026-03-12', 10500, null,
    null);

-- Contract: the accepted estimate 2000.00 and change order 150.00; a sent one does not count.
insert into public.estimates (tenant_id, project_id, kind, status, number, number_text, title, subtotal_cents,
  gst_cents, total_cents) values
  ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', 'estimate', 'accepted', 900001,
    'E-900001', 'Footings and frame', 200000, 10000, 210000),
  ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', 'change_order', 'accepted',
    900002, 'E-900002', 'Extra post', 15000, 750, 15750),
  ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1', 'estimate', 'sent', 900003,
    'E-900003', 'Deck', 99999, 5000, 104999);

create function gx_test.summary(p_persona text) returns jsonb
language plpgsql
as $$
declare
  v_summary jsonb;
begin
  perform gx_test.act_as(p_persona);
  v_summary := public.project_summary('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1');
  perform gx_test.act_as(null);
  return v_summary;
end
$$;

select plan(19);

-- ---------------------------------------------------------------- the owner's figures

select is(gx_test.summary('owner') -> 'hours', '{
    "total": 33.75, "entered": 8, "approved": 25.75, "first_date": "2026-03-02", "last_date": "2026-03-04",
    "workers": [
      {"member_id": "a2000000-0000-4000-8000-0000000000f1", "name": "Case 1", "hours": 15.5, "entered": 0,
        "approved": 15.5},
      {"member_id": "a2000000-0000-4000-8000-0000000000f2", "name": "Case 2", "hours": 18.25, "entered": 8,
        "approved": 10.25}]}'::jsonb,
  'hours come from the hours lines, by worker, entered and approved apart');

select is(gx_test.summary('owner') -> 'labour', '{
    "total_cents": 88486, "burden_cents": 10748, "no_burden_hours": 14, "burden_set": true,
    "missing_rate": [{"member_id": "a2000000-0000-4000-8000-0000000000f2", "name": "Case 2", "hours": 6}],
    "workers": [
      {"member_id": "a2000000-0000-4000-8000-0000000000f1", "cost_cents": 51000, "missing_rate_hours": 0},
      {"member_id": "a2000000-0000-4000-8000-0000000000f2", "cost_cents": 37486, "missing_rate_hours": 6}]}'::jsonb,
  'labour uses each day''s rate and burden, a day without a rate costs nothing and is named');

select is(gx_test.summary('owner') - 'as_of' - 'hours' - 'labour' - 'milestones', '{
    "expenses": {"total_cents": 65845, "count": 2},
    "revenue": {"before_tax_cents": 59524, "received_cents": 66000},
    "result": {"profit_cents": -94807, "labour_incomplete": true, "revenue_counted": true},
    "contract": {"value_cents": 215000, "invoiced_cents": 133333},
    "invoices": {"count": 3}}'::jsonb,
  'expenses before GST with their PST and without void ones, revenue before tax from payments, profit, '
  || 'and the contract with what its issued invoices billed before tax');

select is(gx_test.summary('owner') -> 'milestones', '{
    "current_milestone_id": "a8000000-0000-4000-8000-0000000000f2",
    "rows": [
      {"milestone_id": "a8000000-0000-4000-8000-0000000000f1", "name": "Footings", "status": "open",
        "start_date": null, "end_date": null, "hours": 21.5, "approved": 21.5, "expense_cents": 53500,
        "labour_cents": 51000, "cost_cents": 104500, "missing_rate_hours": 6, "budget_hours": 20,
        "budget_cents": 60000},
      {"milestone_id": "a8000000-0000-4000-8000-0000000000f2", "name": "Framing", "status": "done",
        "start_date": null, "end_date": null, "hours": 4.25, "approved": 4.25, "expense_cents": 0,
        "labour_cents": 13006, "cost_cents": 13006, "missing_rate_hours": 0, "budget_hours": null,
        "budget_cents": null},
      {"milestone_id": "a8000000-0000-4000-8000-0000000000f3", "name": "Roof", "status": "open",
        "start_date": null, "end_date": null, "hours": 0, "approved": 0, "expense_cents": 0,
        "labour_cents": 0, "cost_cents": 0, "missing_rate_hours": 0, "budget_hours": null, "budget_cents": null},
      {"milestone_id": "a8000000-0000-4000-8000-0000000000f4", "name": "Empty", "status": "open",
        "start_date": null, "end_date": null, "hours": 0, "approved": 0, "expense_cents": 0,
        "labour_cents": 0, "cost_cents": 0, "missing_rate_hours": 0, "budget_hours": null, "budget_cents": null},
      {"milestone_id": null, "name": "Unassigned", "status": "open", "start_date": null, "end_date": null,
        "hours": 8, "approved": 0, "expense_cents": 12345, "labour_cents": 24480, "cost_cents": 36825,
        "missing_rate_hours": 0, "budget_hours": null, "budget_cents": null}]}'::jsonb,
  'milestone rows in order with their share of every figure, and the work on none last');

-- ---------------------------------------------------------------- what the office sees

select is(
  (select array_agg(k order by k) from jsonb_object_keys(gx_test.summary('office')) k),
  array['as_of', 'contract', 'expenses', 'hours', 'invoices', 'milestones', 'revenue'],
  'the office sees no labour cost and no profit');
select is(
  (select array_agg(k order by k) from jsonb_object_keys(gx_test.summary('office') #> '{milestones,rows,0}') k),
  array['approved', 'end_date', 'expense_cents', 'hours', 'milestone_id', 'name', 'start_date', 'status'],
  'nor the labour, cost or budgets of a milestone');

-- ---------------------------------------------------------------- refusals

select results_eq(
  $$select c.persona, gx_test.outcome(c.persona, c.call, 'select 1')
    from (values
      ('worker', 'select public.project_summary(''a1000000-0000-4000-8000-000000000000'', ''a3000000-0000-4000-8000-0000000000f1'')'),
      ('foreman', 'select public.project_summary(''a1000000-0000-4000-8000-000000000000'', ''a3000000-0000-4000-8000-0000000000f1'')'),
      ('owner.b', 'select public.project_summary(''a1000000-0000-4000-8000-000000000000'', ''a3000000-0000-4000-8000-0000000000f1'')'),
      ('owner', 'select public.project_summary(''a1000000-0000-4000-8000-000000000000'', ''b3000000-0000-4000-8000-000000000001'')'),
      ('foreman', 'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"project_id": "a3000000-0000-4000-8000-0000000000f1", "name": "Deck"}'')'),
      ('owner.b', 'select public.milestone_remove(''a1000000-0000-4000-8000-000000000000'', ''a8000000-0000-4000-8000-0000000000f4'')'),
      ('owner', 'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"project_id": "a3000000-0000-4000-8000-0000000000f1", "name": "  footings  "}'')'),
      ('owner', 'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"project_id": "a3000000-0000-4000-8000-0000000000f1", "name": " \t "}'')'),
      ('owner', format('select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"project_id": "a3000000-0000-4000-8000-0000000000f1", "name": "%s"}'')', repeat('x', 61))),
      ('owner', 'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"id": "a8000000-0000-4000-8000-0000000000f4", "name": "Empty", "start_date": "2026-02-30"}'')'),
      ('owner', 'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"id": "a8000000-0000-4000-8000-0000000000f4", "name": "Empty", "start_date": "2026-03-05", "end_date": "2026-03-04"}'')'),
      ('owner', 'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"id": "a8000000-0000-4000-8000-0000000000f4", "name": "Empty", "status": "closed"}'')'),
      ('owner', 'select public.milestone_reorder(''a1000000-0000-4000-8000-000000000000'', ''a3000000-0000-4000-8000-0000000000f1'', ''{a8000000-0000-4000-8000-0000000000f2,a8000000-0000-4000-8000-0000000000f1}'')'),
      ('owner', 'select public.milestone_reorder(''a1000000-0000-4000-8000-000000000000'', ''a3000000-0000-4000-8000-0000000000f1'', ''{a8000000-0000-4000-8000-0000000000f1,a8000000-0000-4000-8000-0000000000f2,a8000000-0000-4000-8000-0000000000f3,a8000000-0000-4000-8000-0000000000f9}'')'),
      ('owner', 'select public.milestone_remove(''a1000000-0000-4000-8000-000000000000'', ''a8000000-0000-4000-8000-0000000000f2'')'),
      ('owner', 'select public.milestone_remove(''a1000000-0000-4000-8000-000000000000'', ''a8000000-0000-4000-8000-0000000000f3'')'),
      ('owner', 'select public.milestone_set_current(''a1000000-0000-4000-8000-000000000000'', ''a3000000-0000-4000-8000-0000000000f1'', ''a8000000-0000-4000-8000-0000000000f9'')'),
      ('office', 'select public.milestone_budget_set(''a1000000-0000-4000-8000-000000000000'', ''a8000000-0000-4000-8000-0000000000f1'', 10, 100)'),
      ('owner', 'select public.milestone_budget_set(''a1000000-0000-4000-8000-000000000000'', ''a8000000-0000-4000-8000-0000000000f1'', 120.3, null)'),
      ('owner', 'select public.milestone_budget_set(''a1000000-0000-4000-8000-000000000000'', ''a8000000-0000-4000-8000-0000000000f1'', 100000.25, null)'),
      ('owner', 'select public.hours_set_milestone(''a1000000-0000-4000-8000-000000000000'', ''{a9000000-0000-4000-8000-0000000000f5}'', ''a8000000-0000-4000-8000-0000000000f9'')'),
      ('owner', 'select public.hours_set_milestone(''a1000000-0000-4000-8000-000000000000'', ''{a9000000-0000-4000-8000-0000000000f5,b9000000-0000-4000-8000-0000000000f1}'', null)'),
      ('owner', 'select public.hours_set_milestone(''a1000000-0000-4000-8000-000000000000'', ''{}'', null)')
    ) c (persona, call)$$,
  $$values
    ('worker', '42501: only owners and office staff see a project''s figures.'),
    ('foreman', '42501: only owners and office staff see a project''s figures.'),
    ('owner.b', '42501: only owners and office staff see a project''s figures.'),
    ('owner', 'P0002: this project is not in this company.'),
    ('foreman', '42501: only owners and office staff manage milestones.'),
    ('owner.b', '42501: only owners and office staff manage milestones.'),
    ('owner', '23514: this project already has "footings".'),
    ('owner', '22023: type a name, e.g. First floor.'),
    ('owner', '22023: the name is too long (60 characters at most).'),
    ('owner', '22023: pick real dates.'),
    ('owner', '22023: the end date must be on or after the start date.'),
    ('owner', '22023: a milestone is open or done.'),
    ('owner', '22023: the new order must name every milestone of this project once. Reload and try again.'),
    ('owner', '22023: the new order must name every milestone of this project once. Reload and try again.'),
    ('owner', '23503: update or delete on table "project_milestones" violates foreign key constraint "fk_time_entries_milestone_id" on table "time_entries"'),
    ('owner', 'ok 1'),
    ('owner', 'P0002: this milestone is not on this project.'),
    ('office', '42501: only the owner sets budgets.'),
    ('owner', '22023: budget hours are quarter hours from 0 to 100,000, e.g. 120 or 120.25.'),
    ('owner', '22023: budget hours are quarter hours from 0 to 100,000, e.g. 120 or 120.25.'),
    ('owner', '22023: hours lines move only between milestones of their own project.'),
    ('owner', 'P0002: some of these hours lines are not in this company.'),
    ('owner', '22023: tick the hours lines to move.')$$,
  'each milestone function refuses with the rule that applies');

select is(gx_test.outcome('signed out',
    'select public.milestone_save(''a1000000-0000-4000-8000-000000000000'', ''{"project_id": "a3000000-0000-4000-8000-0000000000f1", "name": "Deck"}'')',
    'select 1'),
  '42501: permission denied for function milestone_save', 'nobody signed out reaches a milestone');

-- ---------------------------------------------------------------- what they change

select is(gx_test.outcome('office',
    $$select public.milestone_save('a1000000-0000-4000-8000-000000000000',
      '{"project_id": "a3000000-0000-4000-8000-0000000000f1", "name": "  Second   floor ", "start_date": "",
        "end_date": "2026-05-01"}')$$,
    $$select string_agg(format('%s %s %s %s', name, sort, status, coalesce(end_date::text, '-')), ', ' order by sort)
      from public.project_milestones where project_id = 'a3000000-0000-4000-8000-0000000000f1' and sort > 3$$),
  'ok Empty 4 open -, Second floor 5 open 2026-05-01',
  'a new milestone is added last, open, with its name cleaned');

select is(gx_test.outcome('owner',
    $$select public.milestone_save('a1000000-0000-4000-8000-000000000000',
      '{"id": "a8000000-0000-4000-8000-0000000000f1", "name": "FOOTINGS", "status": "done"}')$$,
    $$select name || ' ' || status from public.project_milestones where id = 'a8000000-0000-4000-8000-0000000000f1'$$),
  'ok FOOTINGS done', 'a milestone may take its own name in another case');

select is(gx_test.outcome('office',
    $$select public.milestone_reorder('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1',
      '{a8000000-0000-4000-8000-0000000000f4,a8000000-0000-4000-8000-0000000000f1,a8000000-0000-4000-8000-0000000000f3,a8000000-0000-4000-8000-0000000000f2}')$$,
    $$select string_agg(name, ' ' order by sort) from public.project_milestones
      where project_id = 'a3000000-0000-4000-8000-0000000000f1'$$),
  'ok Empty Footings Roof Framing', 'reordering takes the whole new order');

select is(gx_test.outcome('office',
    $$select public.milestone_set_current('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-0000000000f1',
      'a8000000-0000-4000-8000-0000000000f4')$$,
    $$select string_agg(name || case when is_current then '*' else '' end, ' ' order by sort)
      from public.project_milestones where project_id = 'a3000000-0000-4000-8000-0000000000f1'$$),
  'ok Footings Framing Roof Empty*', 'one milestone is current at a time');

select is(gx_test.outcome('office',
    $$select public.milestone_remove('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000f4')$$,
    $$select string_agg(name, ' ' order by sort) from public.project_milestones
      where project_id = 'a3000000-0000-4000-8000-0000000000f1'$$),
  'ok Footings Framing Roof', 'a milestone nothing names is removed');

select is(gx_test.outcome('owner',
    $$select public.milestone_budget_set('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000f1',
      120.25, 4200000)$$,
    $$select format('%s %s', budget_hours, budget_cents) from public.project_milestones
      where id = 'a8000000-0000-4000-8000-0000000000f1'$$),
  'ok 120.25 4200000', 'the owner sets a budget of quarter hours and cents');

select is(gx_test.outcome('office',
    $$select public.hours_set_milestone('a1000000-0000-4000-8000-000000000000',
      '{a9000000-0000-4000-8000-0000000000f1,a9000000-0000-4000-8000-0000000000f2,a9000000-0000-4000-8000-0000000000f5}',
      'a8000000-0000-4000-8000-0000000000f2')$$,
    $$select string_agg(format('%s %s %s %s', e.hours, e.status, e.export_id is null, m.name), ', ' order by e.id)
      from public.time_entries e join public.project_milestones m on m.id = e.milestone_id
      where e.project_id = 'a3000000-0000-4000-8000-0000000000f1' and m.name = 'Framing'$$),
  'ok 8.00 approved t Framing, 7.50 approved t Framing, 4.25 approved t Framing, 8.00 entered t Framing',
  'moving hours lines changes only their milestone');

-- A milestone only void expenses name is removed; they keep its name. A live
-- expense still holds its milestone.
select is(gx_test.outcome('office',
    $$select public.milestone_remove('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000f3')$$,
    $$select format('%s %s %s', milestone_id is null, milestone_name, void_reason) from public.project_expenses
      where project_id = 'a3000000-0000-4000-8000-0000000000f1' and voided_at is not null$$),
  'ok t Roof Entered twice', 'the void expense lets go of the removed milestone and keeps its name');
update public.project_expenses set voided_at = null, void_reason = null
where milestone_id = 'a8000000-0000-4000-8000-0000000000f3';
select is(gx_test.outcome('office',
    $$select public.milestone_remove('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000f3')$$,
    'select 1'),
  '23503: update or delete on table "project_milestones" violates foreign key constraint '
    || '"fk_project_expenses_milestone_id" on table "project_expenses"',
  'an expense that counts keeps its milestone from being removed');
update public.project_expenses set voided_at = now(), void_reason = 'Entered twice'
where milestone_id = 'a8000000-0000-4000-8000-0000000000f3';

-- A company without any burden is told so; with Billing off revenue is not
-- counted, and the page is told that too: labour 884.86 less its 107.48 of
-- burden, and 658.45 of expenses, give -1435.83.
delete from public.labour_burden_rates where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select is(format('%s %s', gx_test.summary('owner') #> '{labour,burden_set}',
    gx_test.summary('owner') #> '{labour,no_burden_hours}'),
  'false 33.75', 'no burden set at all is said apart from hours before the first burden');
update public.tenant_modules set enabled = false
where tenant_id = 'a1000000-0000-4000-8000-000000000000' and module = 'billing';
select is((select format('%s %s %s', s -> 'result', s ? 'revenue', s ? 'contract')
    from (select gx_test.summary('owner') s) x),
  '{"profit_cents": -143583, "revenue_counted": false, "labour_incomplete": true} f f',
  'with Billing off the profit counts no revenue and says so');

select * from finish();
rollback;
