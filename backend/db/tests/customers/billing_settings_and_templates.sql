-- Billing settings, the invoicing goal, document templates and a draft's
-- wording: who may change each, what each refuses (code and sentence), and
-- what each leaves stored. Also the customer delete that other records block.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

-- Company C has the owner of A as its owner and no numbered document yet, so
-- its next numbers may still change. Company A has sent invoices and estimates.
insert into public.tenants (id, name) values ('c1000000-0000-4000-8000-000000000000', 'Probe Co');
insert into public.memberships (tenant_id, user_id, role)
values ('c1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000001', 'owner');

-- A draft and a sent estimate, and a draft invoice, in company A.
insert into public.estimates (id, tenant_id, project_id, title, status, number, number_text, sent_at) values
  ('e7000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'Probe draft', 'draft', null, null, null),
  ('e7000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'Probe sent', 'sent', 999001, 'EST-999001', now());
insert into public.invoices (id, tenant_id, project_id) values
  ('e8000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001');

create temp table cases (persona text, call text, state text, expected text, why text);
grant select on cases to anon, authenticated;

-- Billing settings; the state is the company's numbers, rates and a few texts.
insert into cases
select c.persona, format('select public.billing_save_settings(%L, %L)', c.company, c.settings),
  format($$select format('%%s%%s %%s%%s %%s/%%s %%s [%%s] [%%s] [%%s] [%%s]', invoice_prefix, next_invoice_number,
      estimate_prefix, next_estimate_number, gst_rate_bp, pst_rate_bp, default_terms_days, business_name,
      replace(business_address, E'\n', '|'), gst_number, business_email)
    from public.billing_settings where tenant_id = %L$$, c.company),
  c.expected, 'settings: ' || c.why
from (values
  ('owner', 'c1000000-0000-4000-8000-000000000000',
    '{"invoice_prefix": "B-", "next_invoice_number": "5000", "estimate_prefix": "", "next_estimate_number": 77,
      "gst_rate_bp": 2500, "pst_rate_bp": 0, "default_terms_days": "45", "business_name": "  Probe Builders  ",
      "gst_number": "123456789-rt-0001", "business_email": "Office@Probe.example.test"}',
    'ok B-5000 77 2500/0 45 [Probe Builders] [] [123456789RT0001] [Office@Probe.example.test]',
    'a first save makes the row; numbers may change before any document is numbered'),
  ('owner', 'c1000000-0000-4000-8000-000000000000',
    '{"address_parts": {"line1": "1 Fake St", "line2": "", "city": "Testville", "province": "BC", "postal_code": "v0v0v0"},
      "business_address": "old text"}',
    'ok INV-1001 EST-1001 500/700 30 [] [1 Fake St|Testville BC V0V 0V0] [] []',
    'an address object sets the printed address text'),
  ('office', 'a1000000-0000-4000-8000-000000000000', '{"invoice_prefix": "AR-"}',
    format('ok AR-%s EST-%s 500/700 30 [Alder Ridge Builders Ltd.] [2240 Kingsway Avenue|Unit 4|Port Coquitlam BC V3C 1T5] [798765432RT0001] [office@alderridge.example.test]',
      (select next_invoice_number from public.billing_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'),
      (select next_estimate_number from public.billing_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000')),
    'the office changes only the prefix; the rest stays'),
  ('owner', 'a1000000-0000-4000-8000-000000000000',
    (select format('{"next_invoice_number": %s, "next_estimate_number": "%s"}', next_invoice_number, next_estimate_number)
      from public.billing_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'),
    (select format('ok INV-%s EST-%s 500/700 30 [Alder Ridge Builders Ltd.] [2240 Kingsway Avenue|Unit 4|Port Coquitlam BC V3C 1T5] [798765432RT0001] [office@alderridge.example.test]',
      next_invoice_number, next_estimate_number) from public.billing_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'),
    'locked numbers sent unchanged pass'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', '{"next_invoice_number": 2000}',
    '22023: the next invoice number is locked: invoices are numbered with no gaps.', 'a locked invoice number'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', '{"next_estimate_number": 2000}',
    '22023: the next estimate number is locked: estimates are numbered with no gaps.', 'a locked estimate number'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"next_invoice_number": 0}',
    '22023: Next invoice number: a whole number, e.g. 1001.', 'number 0'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"next_estimate_number": "1e3"}',
    '22023: Next estimate number: a whole number, e.g. 1001.', 'a number that is not digits'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"invoice_prefix": "INV_2026_LONG"}',
    '22023: Invoice prefix: up to 12 letters, digits, spaces or # / _ . -', 'a prefix of 13 characters'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"estimate_prefix": "E$"}',
    '22023: Estimate prefix: up to 12 letters, digits, spaces or # / _ . -', 'a prefix with a dollar sign'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"gst_rate_bp": 2501}',
    '22023: GST rate: a percent from 0 to 25, e.g. 5.', 'GST above 25 %'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"pst_rate_bp": null}',
    '22023: PST rate: a percent from 0 to 25, e.g. 5.', 'no PST rate'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"default_terms_days": 121}',
    '22023: Payment terms: a number of days from 0 to 120 (30 = net 30).', 'terms of 121 days'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"gst_number": "12345678RT0001"}',
    '22023: GST number: 9 digits, RT, 4 digits (example: 123456789 RT 0001).', 'a GST number of 8 digits'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"pst_number": "PST 1"}',
    '22023: PST number: letters, digits and - only (20 at most).', 'a PST number with a space'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '{"business_email": "no-at-sign"}',
    '22023: Enter one email address, such as office@example.test.', 'a new e-mail that is not one'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '"not an object"',
    '22023: the settings are missing.', 'settings that are not an object'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', '{"invoice_prefix": "X-"}',
    '42501: only owners and office staff change the billing settings.', 'a foreman'),
  ('owner.b', 'a1000000-0000-4000-8000-000000000000', '{"invoice_prefix": "X-"}',
    '42501: only owners and office staff change the billing settings.', 'another company''s owner'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', '{"invoice_prefix": "X-"}',
    '42501: permission denied for function billing_save_settings', 'nobody signed in')
) as c (persona, company, settings, expected, why);

-- The invoicing goal.
insert into cases
select c.persona, format('select public.billing_goal_set(%L, %s)', c.company, c.goal),
  format($$select coalesce(monthly_goal_cents::text, 'none') from public.billing_settings where tenant_id = %L$$,
    c.company),
  c.expected, 'goal: ' || c.why
from (values
  ('office', 'a1000000-0000-4000-8000-000000000000', '2500000', 'ok 2500000', 'the office sets it'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'null', 'ok none', 'null takes it away'),
  ('owner', 'c1000000-0000-4000-8000-000000000000', '100', 'ok 100', 'a company without settings gets a row'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', '-1',
    '22023: the goal is an amount in dollars from 0 to 1,000,000,000.', 'a negative goal'),
  ('worker', 'a1000000-0000-4000-8000-000000000000', '100',
    '42501: only owners and office staff set the invoicing goal.', 'a worker')
) as c (persona, company, goal, expected, why);

-- Templates; the state is the default's accent and footer and how many versions the family has.
insert into cases
select c.persona, format('select public.document_save_template(%L, %L, %L)', 'a1000000-0000-4000-8000-000000000000',
    c.family, c.config),
  format($$select format('%%s %%s %%s', v.config ->> 'accent', v.config -> 'content' -> 'milestones' -> 0 -> 'percent',
      (select count(*) from public.document_template_versions w
        where w.tenant_id = 'a1000000-0000-4000-8000-000000000000' and w.family = %L))
    from public.document_defaults d join public.document_template_versions v on v.id = d.version_id
    where d.tenant_id = 'a1000000-0000-4000-8000-000000000000' and d.family = %L$$, c.family, c.family),
  c.expected, 'template: ' || c.why
from (values
  ('owner', 'estimate', '{"accent": "#767676", "content": {"milestones": [{"label": "Deposit", "percent": "33.33"}]}}',
    'ok #767676 33.33 3', 'a new version becomes the default; a percent text is stored as a number'),
  ('owner', 'hours_report', '{"accent": "#245D63"}', 'ok #245D63  2', 'a report family'),
  ('owner', 'estimate', '{"accent": "#777777"}',
    '22023: Choose a darker accent so white text is readable. Preview shows the exact colour.',
    'an accent just too light for white text'),
  ('owner', 'estimate', '{"accent": "#12345"}', '22023: Choose a document colour.', 'an accent of five digits'),
  ('owner', 'estimate', format('{"accent": "#9c4a26", "claims": "%s"}', repeat('x', 301)),
    '22023: Footer: 2,000 characters; company claims: 300 characters at most.', 'claims of 301 characters'),
  ('owner', 'estimate', format('{"accent": "#9c4a26", "content": {"terms": %s}}',
      (select jsonb_agg('t'::text) from generate_series(1, 51))),
    '22023: Lists: at most 50 items, 500 characters each.', 'fifty-one terms'),
  ('owner', 'estimate', '{"accent": "#9c4a26", "content": {"milestones": [{"label": "A", "percent": 10.123}]}}',
    '22023: Milestones need a label and a percentage above 0, up to 100, with at most two decimals.',
    'a percent of three decimals'),
  ('owner', 'estimate', '{"accent": "#9c4a26", "content": {"milestones": [{"label": " ", "percent": 10}]}}',
    '22023: Milestones need a label and a percentage above 0, up to 100, with at most two decimals.',
    'a blank milestone label'),
  ('owner', 'estimate', '{"accent": "#9c4a26", "layout": "fancy"}',
    '22023: choose a layout: reference, clean or compact.', 'an unknown layout'),
  ('owner', 'letter', '{"accent": "#9c4a26"}', '22023: choose a document family.', 'an unknown family'),
  ('office', 'estimate', '{"accent": "#9c4a26"}',
    '42501: only the owner changes the company''s document defaults.', 'the office'),
  ('owner.b', 'estimate', '{"accent": "#9c4a26"}',
    '42501: only the owner changes the company''s document defaults.', 'another company''s owner')
) as c (persona, family, config, expected, why);

-- A draft's wording; the state is its intro, first term, template id and accent.
insert into cases
select c.persona, c.call,
  format($$select format('%%s|%%s|%%s|%%s', document_content ->> 'intro', document_content -> 'terms' ->> 0,
      document_template_id is not null, document_config ->> 'accent') from public.%I where id = %L$$,
    c.tbl, c.doc),
  c.expected, 'wording: ' || c.why
from (values
  ('office', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    $$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000001', '{"intro": "Hello", "terms": ["", "Net 30"]}')$$,
    'ok Hello||f|', 'the office saves a draft''s wording; an empty term stays an item'),
  ('owner', 'invoices', 'e8000000-0000-4000-8000-000000000001',
    $$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'invoice',
      'e8000000-0000-4000-8000-000000000001', '{}', p_use_latest => true)$$,
    'ok |Payment due within [days] days of invoice date.|t|#245D63',
    'the latest template gives its style and wording'),
  ('owner', 'invoices', 'e8000000-0000-4000-8000-000000000001',
    $$select public.document_save_template('a1000000-0000-4000-8000-000000000000', 'invoice',
        '{"accent": "#241f1a", "content": {"intro": "Kept", "terms": []}}'),
      public.document_save_content('a1000000-0000-4000-8000-000000000000', 'invoice',
        'e8000000-0000-4000-8000-000000000001', '{}', p_use_latest => true)$$,
    'ok Kept|Payment due within [days] days of invoice date.|t|#241f1a',
    'an invoice template without terms gives the draft the standard terms'),
  ('owner', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    $$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000001', '{"intro": "Back"}', p_version_id => null, p_reset_style => true)$$,
    'ok Back||f|', 'going back to no version takes the default style'),
  ('owner', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    format($$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000001', '{}', p_version_id => %L)$$,
      (select version_id from public.document_defaults where tenant_id = 'b1000000-0000-4000-8000-000000000000'
        and family = 'estimate')),
    'P0002: that template version is not one of this company''s.', 'another company''s template version'),
  ('owner', 'estimates', 'e7000000-0000-4000-8000-000000000002',
    $$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000002', '{"intro": "Changed"}')$$,
    '22023: only a draft''s wording can change; this document was sent.', 'a sent estimate'),
  ('owner', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    format($$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000001', '{"intro": "%s"}')$$, repeat('x', 2001)),
    '22023: Introduction and closing: 2,000 characters at most.', 'an intro of 2001 characters'),
  ('owner.b', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    $$select public.document_save_content('b1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000001', '{"intro": "Mine now"}')$$,
    'P0002: this document is not in this company.', 'another company reaching a draft of A'),
  ('foreman', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    $$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'estimate',
      'e7000000-0000-4000-8000-000000000001', '{"intro": "x"}')$$,
    '42501: only owners and office staff change a document''s wording.', 'a foreman'),
  ('owner', 'estimates', 'e7000000-0000-4000-8000-000000000001',
    $$select public.document_save_content('a1000000-0000-4000-8000-000000000000', 'hours_report',
      'e7000000-0000-4000-8000-000000000001', '{}')$$,
    '22023: only estimates and invoices have their own wording.', 'a report family')
) as c (persona, tbl, doc, call, expected, why);

-- A customer that other records use cannot be deleted, whichever record it is.
insert into public.customers (id, tenant_id, name) values
  ('e5000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000', 'Probe used by a lead'),
  ('e5000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000', 'Probe used by an invoice'),
  ('e5000000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000', 'Probe used by nothing');
insert into public.leads (tenant_id, name, customer_id)
values ('a1000000-0000-4000-8000-000000000000', 'Probe lead', 'e5000000-0000-4000-8000-0000000000f1');
update public.invoices set customer_id = 'e5000000-0000-4000-8000-0000000000f2'
where id = 'e8000000-0000-4000-8000-000000000001';

insert into cases
select c.persona, format('delete from public.customers where id = %L', c.customer),
  format('select count(*)::text from public.customers where id = %L', c.customer), c.expected, 'customer: ' || c.why
from (values
  ('office', 'e5000000-0000-4000-8000-0000000000f1', '23503: update or delete on table "customers" violates foreign key constraint "fk_leads_customer_id" on table "leads"',
    'a lead uses it'),
  ('owner', 'e5000000-0000-4000-8000-0000000000f2', '23503: update or delete on table "customers" violates foreign key constraint "fk_invoices_customer_id" on table "invoices"',
    'an invoice uses it'),
  ('office', 'e5000000-0000-4000-8000-0000000000f3', 'ok 0', 'nothing uses it'),
  ('foreman', 'e5000000-0000-4000-8000-0000000000f3', 'ok 1', 'a foreman deletes nothing'),
  ('owner.b', 'e5000000-0000-4000-8000-0000000000f3', 'ok 1', 'another company deletes nothing')
) as c (persona, customer, expected, why);

-- A customer's address object is held to the same shape as every address.
insert into cases values ('office',
  $$update public.customers set address_parts = '{"line1": "1 Fake St", "province": "ZZ"}'
    where id = 'e5000000-0000-4000-8000-0000000000f3'$$,
  'select 1', '23514: new row for relation "customers" violates check constraint "chk_customers_address_parts_fit"',
  'customer: an address with an unknown province');

select plan((select count(*)::integer from cases));
select is(gx_test.outcome(c.persona, c.call, c.state), c.expected, c.why) from cases c;
select * from finish();
rollback;
