-- The hours area's settings: the jobsite check, site tags' names and
-- retirement, the pay period and overtime rule, and payroll ids. Who may set
-- each, what each refuses, and what each leaves stored.
begin;
\ir lib/personas.psql
\ir lib/own_hours_only.psql

-- Harbourview's site has an active tag with its key, a retired one, and
-- Birch Hollow (company B) a tag of its own; Wes Worker has a payroll id.
insert into public.site_tags (id, tenant_id, project_site_id, label, status, tag_uid, key_material, activated_at,
  retired_at) values
  ('a9000000-0000-4000-8000-0000000000a1', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Gate', 'active', '04a1b2', '\x0102', now(), null),
  ('a9000000-0000-4000-8000-0000000000a2', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Old gate', 'retired', '04a1b3', null, now(), now()),
  ('b9000000-0000-4000-8000-0000000000b1', 'b1000000-0000-4000-8000-000000000000',
    'b4000000-0000-4000-8000-000000000001', 'Cabin', 'active', '04b1b2', '\x0304', now(), null);
insert into public.hours_people (tenant_id, member_id, employee_code) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', 'EMP-004');

\ir lib/outcome.psql

create temp table setting_cases (persona text, call text, state text, expected text, why text);
grant select on setting_cases to anon, authenticated;

-- The jobsite check; the state is company A's stored setting.
insert into setting_cases
select c.persona, format('select public.site_check_settings_save(%L, %L, %L, %s)', c.company, c.mode, c.enforcement,
    coalesce(c.radius::text, 'null')),
  $$select format('%s %s %s', mode, enforcement, default_radius_m) from public.site_check_settings
    where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$,
  c.expected, 'jobsite check: ' || c.why
from (values
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'gps', 'block', 200, 'ok gps block 200', 'an owner turns it on'),
  ('office', 'a1000000-0000-4000-8000-000000000000', 'gps_or_tag', 'flag', 50, 'ok gps_or_tag flag 50',
    'the office sets either method and the smallest radius'),
  ('office', 'a1000000-0000-4000-8000-000000000000', 'off', 'flag', 1000, 'ok off flag 1000', 'turned off'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'gps', 'flag', 49, '22023: radius: a whole number from 50 to 1000 metres.',
    'a radius of 49'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'gps', 'flag', 1001,
    '22023: radius: a whole number from 50 to 1000 metres.', 'a radius of 1001'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'gps', 'flag', null,
    '22023: radius: a whole number from 50 to 1000 metres.', 'no radius'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'wifi', 'flag', 150, '22023: choose a method.', 'an unknown method'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'gps', 'warn', 150,
    '22023: choose what happens when the check fails.', 'an unknown enforcement'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', 'gps', 'flag', 150,
    '42501: only owners and office staff change the jobsite check.', 'a foreman'),
  ('owner.b', 'a1000000-0000-4000-8000-000000000000', 'gps', 'flag', 150,
    '42501: only owners and office staff change the jobsite check.', 'another company''s owner'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', 'gps', 'flag', 150,
    '42501: permission denied for function site_check_settings_save', 'nobody signed in')
) as c (persona, company, mode, enforcement, radius, expected, why);

-- Renaming and retiring tags; the state is the tag's name, status, whether
-- it has a retirement time and whether its key is gone.
insert into setting_cases
select c.persona, c.call,
  format($$select format('%%s %%s %%s %%s', label, status, retired_at is not null, key_material is null)
    from public.site_tags where id = %L$$, c.tag),
  c.expected, 'tags: ' || c.why
from (values
  ('office', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'', ''  Site trailer  '')',
    'a9000000-0000-4000-8000-0000000000a1', 'ok Site trailer active f f', 'a name is stored trimmed'),
  ('owner', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'', repeat(''é'', 60))',
    'a9000000-0000-4000-8000-0000000000a1', 'ok ' || repeat('é', 60) || ' active f f', 'sixty characters fit'),
  ('owner', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'', repeat(''x'', 61))',
    'a9000000-0000-4000-8000-0000000000a1', '22023: tag name: 60 characters at most.', 'sixty-one do not'),
  ('owner', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'', '' '')',
    'a9000000-0000-4000-8000-0000000000a1', '22023: give the tag a name, e.g. "Gate" or "Site trailer".', 'an empty name'),
  ('owner', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a2'', ''Back gate'')',
    'a9000000-0000-4000-8000-0000000000a2', '22023: this tag is retired; it keeps the name it had.', 'a retired tag'),
  ('owner', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''b9000000-0000-4000-8000-0000000000b1'', ''Mine'')',
    'b9000000-0000-4000-8000-0000000000b1', 'P0002: this tag is not in this company.', 'another company''s tag named as ours'),
  ('owner.b', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'', ''Mine'')',
    'a9000000-0000-4000-8000-0000000000a1', '42501: only owners and office staff rename site tags.', 'another company''s owner'),
  ('foreman', 'select public.site_tag_rename(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'', ''Mine'')',
    'a9000000-0000-4000-8000-0000000000a1', '42501: only owners and office staff rename site tags.', 'a foreman renaming'),
  ('office', 'select public.site_tag_retire(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'')',
    'a9000000-0000-4000-8000-0000000000a1', 'ok Gate retired t t', 'retiring stops the tag and deletes its key'),
  ('office', 'select public.site_tag_retire(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a2'')',
    'a9000000-0000-4000-8000-0000000000a2', 'ok Old gate retired t t', 'retiring a retired tag changes nothing'),
  ('owner', 'select public.site_tag_retire(''a1000000-0000-4000-8000-000000000000'', ''b9000000-0000-4000-8000-0000000000b1'')',
    'b9000000-0000-4000-8000-0000000000b1', 'P0002: this tag is not in this company.', 'retiring another company''s tag'),
  ('foreman', 'select public.site_tag_retire(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'')',
    'a9000000-0000-4000-8000-0000000000a1', '42501: only owners and office staff retire site tags.', 'a foreman retiring'),
  ('signed out', 'select public.site_tag_retire(''a1000000-0000-4000-8000-000000000000'', ''a9000000-0000-4000-8000-0000000000a1'')',
    'a9000000-0000-4000-8000-0000000000a1', '42501: permission denied for function site_tag_retire', 'nobody signed in')
) as c (persona, call, tag, expected, why);

-- The pay period and overtime rule; the state is company A's stored record.
insert into setting_cases
select c.persona, format('select public.hours_save_settings(''a1000000-0000-4000-8000-000000000000'', %L)', c.settings),
  $$select format('%s %s %s', period_type, anchor_date, overtime_rule) from public.hours_settings
    where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$,
  c.expected, 'hours settings: ' || c.why
from (values
  ('owner', '{"period_type": "weekly", "anchor_date": "2026-03-01", "overtime_rule": "none"}',
    'ok weekly 2026-03-01 none', 'an owner sets weekly periods without a split'),
  ('office', '{"period_type": "semimonthly", "anchor_date": "2024-02-29", "overtime_rule": "bc"}',
    'ok semimonthly 2024-02-29 bc', 'the office keeps a first day with a semi-monthly period'),
  ('owner', '{"period_type": "fortnightly", "anchor_date": "2026-03-01", "overtime_rule": "bc"}',
    '22023: choose a pay period: weekly, bi-weekly, semi-monthly or monthly.', 'an unknown period type'),
  ('owner', '{"period_type": "monthly", "anchor_date": "", "overtime_rule": "bc"}',
    '22023: choose the first day of a pay period.', 'an empty first day, also for monthly'),
  ('owner', '{"period_type": "biweekly", "anchor_date": "2026-02-29", "overtime_rule": "bc"}',
    '22023: choose the first day of a pay period.', 'a first day that does not exist'),
  ('owner', '{"period_type": "biweekly", "anchor_date": "2026-01-04", "overtime_rule": "ontario"}',
    '22023: choose an overtime rule.', 'an unknown overtime rule'),
  ('foreman', '{"period_type": "weekly", "anchor_date": "2026-03-01", "overtime_rule": "none"}',
    '42501: only owners and office staff change the hours settings.', 'a foreman'),
  ('multi', '{"period_type": "weekly", "anchor_date": "2026-03-01", "overtime_rule": "none"}',
    'ok weekly 2026-03-01 none', 'the office in A who owns B sets A'),
  ('signed out', '{"period_type": "weekly", "anchor_date": "2026-03-01", "overtime_rule": "none"}',
    '42501: permission denied for function hours_save_settings', 'nobody signed in')
) as c (persona, settings, expected, why);

-- Payroll ids; the state is Wes Worker's id (none when there is no row).
insert into setting_cases
select c.persona, format('select public.hours_set_employee_code(''a1000000-0000-4000-8000-000000000000'', %L, %L)',
    c.member, c.code),
  $$select coalesce((select employee_code from public.hours_people
    where member_id = 'a2000000-0000-4000-8000-000000000004'), '(none)')$$,
  c.expected, 'employee id: ' || c.why
from (values
  ('office', 'a2000000-0000-4000-8000-000000000004', ' EMP-001 ', 'ok EMP-001', 'the office sets an id, trimmed'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'a.b_c/D-9', 'ok a.b_c/D-9', 'every allowed character'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', '', 'ok (none)', 'an empty id clears it'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'EMP 001', '22023: employee ID: up to 30 letters, digits or . _ / -',
    'a space inside'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', repeat('9', 31),
    '22023: employee ID: up to 30 letters, digits or . _ / -', 'thirty-one characters'),
  ('owner', 'b2000000-0000-4000-8000-000000000001', 'EMP-1', 'P0002: this person is not in this company.',
    'a person of another company'),
  ('foreman', 'a2000000-0000-4000-8000-000000000004', 'EMP-1',
    '42501: only owners and office staff change employee IDs.', 'a foreman'),
  ('worker', 'a2000000-0000-4000-8000-000000000004', 'EMP-1',
    '42501: only owners and office staff change employee IDs.', 'the worker himself'),
  ('owner.b', 'a2000000-0000-4000-8000-000000000004', 'EMP-1',
    '42501: only owners and office staff change employee IDs.', 'another company''s owner')
) as c (persona, member, code, expected, why);

select plan((select count(*)::integer from setting_cases) + 1);

select is(gx_test.outcome(c.persona, c.call, c.state), c.expected, c.why) from setting_cases c;

-- Company B's own setting and tag stay as they were through all of it.
select is((select format('%s %s', t.label, t.status) from public.site_tags t
  where t.id = 'b9000000-0000-4000-8000-0000000000b1'), 'Cabin active', 'company B''s tag is untouched');

select * from finish();
rollback;
