-- The home dashboard's figures: three functions that count the company's
-- state straight from its tables, each count one set-based query. A section
-- is null when the caller's role may not see it or its module is off, so
-- the page can tell "not visible" from "off" by the module flags.
--
-- "Today" is the company's calendar day: admin_home takes the start of it
-- from the page (p_day_start), the other two take it from the company's
-- time zone. The definition of every count is in backend/db/README.md.

-- ---------------------------------------------------------------- shared pieces

-- The company's module switches; a missing row is off.
create function app.home_modules(p_tenant_id uuid) returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object(
    'time_hours', coalesce(bool_or(m.enabled) filter (where m.module = 'time_hours'), false),
    'crm', coalesce(bool_or(m.enabled) filter (where m.module = 'crm'), false),
    'billing', coalesce(bool_or(m.enabled) filter (where m.module = 'billing'), false),
    'field_safety', coalesce(bool_or(m.enabled) filter (where m.module = 'field_safety'), false))
  from public.tenant_modules m
  where m.tenant_id = p_tenant_id
$$;

-- The caller's rank, refused below the office app's people (foremen see
-- their projects, workers have no office app).
create function app.home_rank(p_tenant_id uuid) returns integer
language plpgsql stable
set search_path = ''
as $$
declare
  v_rank integer := app.member_role(p_tenant_id);
begin
  if v_rank < 2 then
    raise exception 'only the company''s owners, office staff and foremen see its dashboard.' using errcode = '42501';
  end if;
  return v_rank;
end
$$;

-- Active foremen and workers: the crew whose phones the counts speak of.
create function app.home_crew(p_tenant_id uuid) returns table (member_id uuid)
language sql stable
set search_path = ''
as $$
  select m.id from public.memberships m
  where m.tenant_id = p_tenant_id and m.status = 'active' and m.role in ('foreman', 'worker')
$$;

revoke execute on function app.home_modules(uuid), app.home_rank(uuid), app.home_crew(uuid) from public;

-- ---------------------------------------------------------------- admin_home

create function public.admin_home(p_tenant_id uuid, p_day_start timestamptz) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_rank integer := app.home_rank(p_tenant_id);
  v_modules jsonb := app.home_modules(p_tenant_id);
  v_office boolean := v_rank >= 3;
  v_today date;
  v_projects jsonb;
  v_people jsonb;
  v_field jsonb;
  v_crm jsonb;
  v_billing jsonb;
begin
  if p_day_start is null then
    raise exception 'say when today starts in the company''s calendar.' using errcode = '22023';
  end if;
  select (p_day_start at time zone t.time_zone)::date into v_today from public.tenants t where t.id = p_tenant_id;

  -- A foreman counts the projects they are on, the office every project.
  select jsonb_build_object(
      'active', count(*),
      'missing_site', count(*) filter (where s.site_address is null))
  into v_projects
  from public.projects p
  left join public.project_sites s on s.tenant_id = p.tenant_id and s.project_id = p.id
  where p.tenant_id = p_tenant_id and p.status = 'active'
    and (v_office or p.id = any (app.assigned_projects()));

  if v_office then
    select jsonb_build_object(
        'members_active', (select count(*) from public.memberships m
          where m.tenant_id = p_tenant_id and m.status = 'active'),
        'crew_unassigned', (select count(*) from app.home_crew(p_tenant_id) c
          where not exists (select 1 from public.project_assignments a
            join public.projects p on p.tenant_id = a.tenant_id and p.id = a.project_id and p.status = 'active'
            where a.tenant_id = p_tenant_id and a.member_id = c.member_id)),
        'invites_open', (select count(*) from public.invites i
          where i.tenant_id = p_tenant_id and i.redeemed_at is null and i.revoked_at is null and i.expires_at > now()))
    into v_people;
  end if;

  if v_office and (v_modules ->> 'field_safety')::boolean then
    select jsonb_build_object(
        'reviews_pending', (select count(*) from public.field_quarantine q
          where q.tenant_id = p_tenant_id and q.review_status = 'pending'),
        'photos_late', (select count(*) from public.field_attachments a
          where a.tenant_id = p_tenant_id and a.state = 'pending' and a.created_at <= now() - interval '15 minutes'),
        'flha_missing_today', (select count(distinct tp.project_id) from public.time_punches tp
          join public.projects p on p.tenant_id = tp.tenant_id and p.id = tp.project_id and p.status = 'active'
          where tp.tenant_id = p_tenant_id and tp.work_date = v_today and tp.kind = 'in'
            and not exists (select 1 from public.field_records r
              where r.tenant_id = p_tenant_id and r.project_id = tp.project_id and r.record_type = 'flha'
                and r.received_at >= p_day_start)))
    into v_field;
  end if;

  if v_office and (v_modules ->> 'crm')::boolean then
    select jsonb_build_object(
        'leads_open', count(*) filter (where l.status in ('new', 'contacted', 'quoted')),
        'follow_ups_due', count(*) filter (where l.status in ('new', 'contacted', 'quoted')
          and l.follow_up_on <= v_today),
        'bids_due_soon', count(*) filter (where l.status in ('new', 'contacted', 'quoted')
          and l.bid_due_on between v_today and v_today + 7),
        'won_no_project', count(*) filter (where l.status = 'won' and l.project_id is null))
    into v_crm
    from public.leads l
    where l.tenant_id = p_tenant_id;
  end if;

  if v_office and (v_modules ->> 'billing')::boolean then
    select jsonb_build_object(
        'overdue_count', count(*) filter (where i.due_date < v_today),
        'overdue_cents', coalesce(sum(i.total_cents - i.paid_cents) filter (where i.due_date < v_today), 0),
        'unpaid_cents', coalesce(sum(i.total_cents - i.paid_cents), 0))
    into v_billing
    from public.invoices i
    where i.tenant_id = p_tenant_id and i.status = 'issued' and i.total_cents > i.paid_cents;
  end if;

  return jsonb_build_object('modules', v_modules, 'projects', v_projects, 'people', v_people, 'field', v_field,
    'crm', v_crm, 'billing', v_billing);
end
$$;

-- ---------------------------------------------------------------- admin_home_hours

create function public.admin_home_hours(p_tenant_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_rank integer := app.home_rank(p_tenant_id);
  v_answer jsonb;
begin
  if v_rank < 3 or not (app.home_modules(p_tenant_id) ->> 'time_hours')::boolean then
    return null;
  end if;
  select jsonb_build_object(
      'unapproved_count', count(*) filter (where e.status = 'entered'),
      'unapproved_hours', coalesce(trim_scale(sum(e.hours) filter (where e.status = 'entered')), 0),
      'to_export_count', count(*) filter (where e.status = 'approved' and e.export_id is null))
  into v_answer
  from public.time_entries e
  where e.tenant_id = p_tenant_id and e.export_id is null;
  return v_answer;
end
$$;

-- ---------------------------------------------------------------- admin_home_field

create function public.admin_home_field(p_tenant_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_rank integer := app.home_rank(p_tenant_id);
  v_modules jsonb := app.home_modules(p_tenant_id);
  v_settings record;
  v_period record;
  v_safety jsonb;
  v_time jsonb;
begin
  if v_rank < 3 then
    return jsonb_build_object('safety', null, 'time', null);
  end if;

  if (v_modules ->> 'field_safety')::boolean then
    select jsonb_build_object(
        'incidents_unreviewed', (select count(*) from public.field_records r
          where r.tenant_id = p_tenant_id and r.record_type = 'incident'
            and not exists (select 1 from public.field_reviews v where v.tenant_id = r.tenant_id and v.op_id = r.id)),
        'orientation_published', o.id is not null,
        'orientation_missing', case when o.id is null then 0 else (select count(*) from app.home_crew(p_tenant_id) c
          where not exists (select 1 from public.member_acks k
            where k.tenant_id = p_tenant_id and k.member_id = c.member_id and k.template_key = 'orientation'
              and k.version = o.version)) end)
    into v_safety
    from (select 1) one
    left join public.library_templates o on o.tenant_id = p_tenant_id and o.template_key = 'orientation' and o.is_current;
  end if;

  -- Clock-ins come from the phones: without Field Safety there are none to check.
  if (v_modules ->> 'time_hours')::boolean and (v_modules ->> 'field_safety')::boolean then
    v_settings := app.hours_settings_of(p_tenant_id);
    v_period := app.pay_period(v_settings.period_type, v_settings.anchor_date, app.company_today(p_tenant_id));
    -- A problem still waits until the office or a foreman typed that
    -- person's day, on any project (the weekly grid's rule).
    select jsonb_build_object(
        'punch_problems', count(*),
        'site_unverified', count(*) filter (where tp.problems && array['site_outside', 'site_no_location',
          'site_mocked', 'site_no_tag', 'site_bad_tag', 'site_old_tag', 'site_no_location_set']),
        'period_start', v_period.period_start,
        'period_end', v_period.period_end)
    into v_time
    from public.time_punches tp
    where tp.tenant_id = p_tenant_id and tp.work_date between v_period.period_start and v_period.period_end
      and tp.problems <> '{}'
      and not exists (select 1 from public.time_entries e
        where e.tenant_id = p_tenant_id and e.member_id = tp.subject_member_id and e.work_date = tp.work_date
          and e.source in ('office', 'foreman'));
  end if;

  return jsonb_build_object('safety', v_safety, 'time', v_time);
end
$$;

revoke execute on function public.admin_home(uuid, timestamptz), public.admin_home_hours(uuid),
  public.admin_home_field(uuid) from public, anon;
grant execute on function public.admin_home(uuid, timestamptz), public.admin_home_hours(uuid),
  public.admin_home_field(uuid) to authenticated;
