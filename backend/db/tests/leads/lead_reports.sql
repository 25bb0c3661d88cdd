-- The lead reports on a small set of leads whose every figure is worked out
-- by hand, in March 2001 (no seeded lead is that old), with the period's
-- edges in BC time (UTC−7); a period with only open leads; and who may ask.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select * from no_plan();

-- Lead  stage      source    city        bid        est        chance  created (UTC)        first contact after
-- L1    new        permit    Surrey      -          1,000.02   25 %    03-01 07:00 (00:00)  2 days
-- L2    contacted  -         Surrey      40,000     50,000     33 %    03-31 23:00 (16:00)  36 h
-- L3    quoted     referral  " Vancouver " -        -          50 %    03-10
-- L4    won        permit    Burnaby     20,000     99,999.99  100 %   03-11                10 h
-- L5    won        referral  (no parts)  -          10,000.50          03-12
-- L6    won        website   Surrey      -          -                  03-13
-- L7    won        permit    Surrey      5.00       -                  03-14
-- L8    lost       permit    Surrey      -          3,000      price   03-15
-- L9    lost       other     Vancouver   -          -          (none)  03-16
-- out:  won 03-01 06:59:59 UTC (Feb 28 in BC), lost 04-01 07:00 UTC (Apr 1 in BC), Birchwood's lead.
--
-- leads 9; won 4, lost 2, win rate 4 / 6 = 66.7 → 67 %
-- value won 20,000 + 10,000.50 + 0 + 5.00 = 30,005.50
-- pipeline 1,000.02 + 40,000 + 0 = 41,000.02; weighted 250.005 → 250.01, 13,200, 0 = 13,450.01
-- first contact (2 + 1.5 + 0.41667) / 3 = 1.3056 → 1.3 days
-- sources permit 4, unknown 1, referral 2, website 1, other 1; cities Surrey 5, Vancouver 2, Burnaby 1
-- lost reasons price 1, not given 1; e-mails of the period: sent 4 (sent, delivered, complained, one
-- whose lead was deleted), bounced 1, failed 1; the queued one, and those of Feb 28 and Apr 1 in BC time,
-- not counted.
insert into public.leads (id, tenant_id, name, status, source, address_parts, bid_cents, est_value_cents,
  probability_pct, lost_reason, created_at, first_contact_at)
select ('a6200000-0000-4000-8000-0000000000' || lpad(n::text, 2, '0'))::uuid, t::uuid, 'Report test ' || n, status,
  source, case when city is not null then jsonb_build_object('line1', n || ' Test Road', 'line2', '', 'city', city,
    'province', 'BC', 'postal_code', '') end, bid, est, chance, reason, created::timestamptz,
  created::timestamptz + after::interval
from (values
  (1, 'a1000000-0000-4000-8000-000000000000', 'new', 'permit', 'Surrey', null, 100002, 25, null, '2001-03-01 07:00Z', '2 days'),
  (2, 'a1000000-0000-4000-8000-000000000000', 'contacted', null, 'Surrey', 4000000, 5000000, 33, null, '2001-03-31 23:00Z', '36 hours'),
  (3, 'a1000000-0000-4000-8000-000000000000', 'quoted', 'referral', ' Vancouver ', null, null, 50, null, '2001-03-10 18:00Z', null),
  (4, 'a1000000-0000-4000-8000-000000000000', 'won', 'permit', 'Burnaby', 2000000, 9999999, 100, null, '2001-03-11 18:00Z', '10 hours'),
  (5, 'a1000000-0000-4000-8000-000000000000', 'won', 'referral', null, null, 1000050, null, null, '2001-03-12 18:00Z', null),
  (6, 'a1000000-0000-4000-8000-000000000000', 'won', 'website', 'Surrey', null, null, null, null, '2001-03-13 18:00Z', null),
  (7, 'a1000000-0000-4000-8000-000000000000', 'won', 'permit', 'Surrey', 500, null, null, null, '2001-03-14 18:00Z', null),
  (8, 'a1000000-0000-4000-8000-000000000000', 'lost', 'permit', 'Surrey', null, 300000, null, 'price', '2001-03-15 18:00Z', null),
  (9, 'a1000000-0000-4000-8000-000000000000', 'lost', 'other', 'Vancouver', null, null, null, null, '2001-03-16 18:00Z', null),
  (10, 'a1000000-0000-4000-8000-000000000000', 'won', 'permit', 'Surrey', 900000, null, null, null, '2001-03-01 06:59:59Z', '1 hour'),
  (11, 'a1000000-0000-4000-8000-000000000000', 'lost', 'permit', 'Surrey', null, 900000, null, 'timing', '2001-04-01 07:00Z', null),
  (12, 'b1000000-0000-4000-8000-000000000000', 'won', 'permit', 'Surrey', 900000, null, null, null, '2001-03-20 18:00Z', null)
) v (n, t, status, source, city, bid, est, chance, reason, created, after);

insert into public.lead_emails (tenant_id, lead_id, to_email, subject, body, status, created_at)
select t::uuid, ('a6200000-0000-4000-8000-0000000000' || lead)::uuid, 'pat@example.test', 'Test', 'Test', status,
  created::timestamptz
from (values
  ('a1000000-0000-4000-8000-000000000000', '01', 'delivered', '2001-03-02 18:00Z'),
  ('a1000000-0000-4000-8000-000000000000', '02', 'sent', '2001-03-31 23:30Z'),
  ('a1000000-0000-4000-8000-000000000000', '04', 'complained', '2001-03-12 18:00Z'),
  ('a1000000-0000-4000-8000-000000000000', '08', 'bounced', '2001-03-16 18:00Z'),
  ('a1000000-0000-4000-8000-000000000000', '09', 'failed', '2001-03-17 18:00Z'),
  ('a1000000-0000-4000-8000-000000000000', '09', 'queued', '2001-03-18 18:00Z'),
  ('a1000000-0000-4000-8000-000000000000', '08', 'delivered', '2001-03-01 06:00Z'),
  ('a1000000-0000-4000-8000-000000000000', '11', 'delivered', '2001-04-01 07:30Z')
) v (t, lead, status, created);
-- An e-mail of the period whose lead was deleted still counts.
insert into public.leads (id, tenant_id, name, created_at)
values ('a6200000-0000-4000-8000-000000000099', 'a1000000-0000-4000-8000-000000000000', 'Report test deleted', '2001-02-01');
insert into public.lead_emails (tenant_id, lead_id, to_email, subject, body, status, created_at)
values ('a1000000-0000-4000-8000-000000000000', 'a6200000-0000-4000-8000-000000000099', 'gone@example.test', 'Test',
  'Test', 'delivered', '2001-03-20 18:00Z');
delete from public.leads where id = 'a6200000-0000-4000-8000-000000000099';

select gx_test.act_as('office');
select is(public.crm_lead_reports('a1000000-0000-4000-8000-000000000000', '2001-03-01', '2001-03-31'),
  '{"leads": 9, "won": 4, "lost": 2, "win_rate_pct": 67, "value_won_cents": 3000550,
    "pipeline_cents": 4100002, "weighted_pipeline_cents": 1345001, "avg_days_to_first_contact": 1.3,
    "emails": {"sent": 4, "bounced": 1, "failed": 1},
    "by_source": {"permit": 4, "unknown": 1, "referral": 2, "website": 1, "other": 1},
    "by_city": {"Surrey": 5, "Vancouver": 2, "Burnaby": 1},
    "lost_reasons": {"price": 1, "not given": 1}}'::jsonb,
  'every figure of March 2001, worked out by hand');
select gx_test.act_as('owner');
select is(public.crm_lead_reports('a1000000-0000-4000-8000-000000000000', '2001-03-31', '2001-03-31'),
  '{"leads": 1, "won": 0, "lost": 0, "win_rate_pct": null, "value_won_cents": 0, "pipeline_cents": 4000000,
    "weighted_pipeline_cents": 1320000, "avg_days_to_first_contact": 1.5, "emails": {"sent": 1, "bounced": 0, "failed": 0},
    "by_source": {"unknown": 1}, "by_city": {"Surrey": 1}, "lost_reasons": {}}'::jsonb,
  'a day with only an open lead has no win rate');
select is(public.crm_lead_reports('a1000000-0000-4000-8000-000000000000', '2001-02-28', '2001-02-28')
    - 'emails' - 'by_source' - 'by_city' - 'lost_reasons',
  '{"leads": 1, "won": 1, "lost": 0, "win_rate_pct": 100, "value_won_cents": 900000, "pipeline_cents": 0,
    "weighted_pipeline_cents": 0, "avg_days_to_first_contact": 0.0}'::jsonb,
  'a lead made at 06:59 UTC on March 1 belongs to February 28 in BC time');
select is(public.crm_lead_reports('a1000000-0000-4000-8000-000000000000', '2001-05-01', '2001-05-31'),
  '{"leads": 0, "won": 0, "lost": 0, "win_rate_pct": null, "value_won_cents": 0, "pipeline_cents": 0,
    "weighted_pipeline_cents": 0, "avg_days_to_first_contact": null, "emails": {"sent": 0, "bounced": 0, "failed": 0},
    "by_source": {}, "by_city": {}, "lost_reasons": {}}'::jsonb,
  'an empty period answers zeros, no averages and empty maps');
select gx_test.act_as(null);

create temp table report_refusals (persona text, tenant text, period_from text, period_to text, expected text, why text);
insert into report_refusals values
  ('foreman', 'a1', '2001-03-01', '2001-03-31', '42501: only owners and office staff work on leads.', 'a foreman'),
  ('worker', 'a1', '2001-03-01', '2001-03-31', '42501: only owners and office staff work on leads.', 'a worker'),
  ('owner.b', 'a1', '2001-03-01', '2001-03-31', '42501: only owners and office staff work on leads.',
    'another company''s owner'),
  ('signed out', 'a1', '2001-03-01', '2001-03-31', '42501: permission denied for function crm_lead_reports',
    'someone signed out'),
  ('office', 'a1', '2001-03-31', '2001-03-01', '22023: the period ends before it starts.', 'a period backwards'),
  ('office', 'a1', null, '2001-03-31', '22023: choose the period: a first and a last day.', 'a period without a start');
grant select on report_refusals to anon, authenticated;
create temp table report_results (actual text, expected text, why text);
grant insert, select on report_results to anon, authenticated;
insert into report_results
select gx_test.outcome(r.persona, format($$select public.crm_lead_reports(%L, %L, %L)$$,
    r.tenant || '000000-0000-4000-8000-000000000000', r.period_from, r.period_to), $$select 'read'$$), r.expected, r.why
from report_refusals r;
select is(actual, expected, 'crm_lead_reports refuses ' || why) from report_results;

select is(gx_test.outcome('owner.b', $$select public.crm_lead_reports('b1000000-0000-4000-8000-000000000000',
    '2001-03-01', '2001-03-31') ->> 'leads'$$, $$select 'read'$$), 'ok read',
  'Birchwood reads its own reports');
select gx_test.act_as('owner.b');
select is(public.crm_lead_reports('b1000000-0000-4000-8000-000000000000', '2001-03-01', '2001-03-31') ->> 'leads',
  '1', 'and sees only its own lead');
select gx_test.act_as(null);

select * from finish();
rollback;
