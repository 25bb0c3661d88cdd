-- Leads: the project made from a won lead, the timeline the page and the
-- backend write, the stage rules every writer meets, and the lead reports.
--
-- The page writes `leads` directly, so the rules that must hold whoever
-- writes (a stage change on the timeline, a project's lead staying Won, the
-- first contact) are triggers, not steps of one function.

-- ---------------------------------------------------------------- shared rules

create function app.lead_stage_label(p_status text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select case p_status
    when 'new' then 'New' when 'contacted' then 'Contacted' when 'quoted' then 'Quoted'
    when 'won' then 'Won' when 'lost' then 'Lost' else p_status end
$$;

-- A lead's value: our bid, else the estimated value, else nothing.
create function app.lead_value_cents(p_bid_cents bigint, p_est_value_cents bigint) returns bigint
language sql immutable parallel safe
set search_path = ''
as $$
  select coalesce(p_bid_cents, p_est_value_cents, 0)
$$;

-- The value weighted by the chance to win, to a whole cent (halves up); no
-- chance counts as 0. The pipeline board rounds each lead the same way.
create function app.lead_weighted_cents(p_value_cents bigint, p_probability_pct integer) returns bigint
language sql immutable parallel safe
set search_path = ''
as $$
  select app.round_divide(coalesce(p_value_cents, 0)::numeric * coalesce(p_probability_pct, 0), 100)::bigint
$$;

-- The caller's active membership in the company; null for the backend's own
-- work (jobs, the service role), which the timeline shows as "system".
create function app.caller_member_id(p_tenant_id uuid) returns uuid
language sql stable security definer
set search_path = ''
as $$
  select m.id from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = auth.uid() and m.status = 'active'
$$;

-- Only owners and office staff work on leads.
create function app.require_lead_writer(p_tenant_id uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if p_tenant_id is null or app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff work on leads.' using errcode = '42501';
  end if;
end
$$;

revoke execute on function app.lead_stage_label(text), app.lead_value_cents(bigint, bigint),
  app.lead_weighted_cents(bigint, integer), app.caller_member_id(uuid), app.require_lead_writer(uuid) from public;
grant execute on function app.lead_stage_label(text), app.lead_value_cents(bigint, bigint),
  app.lead_weighted_cents(bigint, integer) to anon, authenticated, service_role;
grant execute on function app.caller_member_id(uuid), app.require_lead_writer(uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- stage rules

-- A lead that became a project stays Won: the project is its history. The
-- table's check says the same; this says it in words the page can show.
create function app.keep_project_lead_won() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.project_id is not null and new.status <> 'won' then
    raise exception 'this lead became a project, so it stays Won.' using errcode = '23514',
      constraint = 'chk_leads_won_with_project';
  end if;
  return new;
end
$$;

create trigger trg_leads_project_stays_won before update of status, project_id on public.leads
  for each row execute function app.keep_project_lead_won();

-- Every change of stage goes on the timeline, whoever made it: the lead
-- page, the pipeline board, an Undo or a backend function.
create function app.log_lead_stage_change() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into public.lead_activities (tenant_id, lead_id, kind, body, by_member_id)
  values (new.tenant_id, new.id, 'status_change',
    format('Stage changed from %s to %s.', app.lead_stage_label(old.status), app.lead_stage_label(new.status)),
    app.caller_member_id(new.tenant_id));
  return null;
end
$$;

create trigger trg_leads_stage_change after update of status on public.leads
  for each row when (old.status is distinct from new.status)
  execute function app.log_lead_stage_change();

-- The first call, text, e-mail or visit dates the first contact, once. The
-- row lock of the update makes a second entry at the same moment see the
-- date the first one set.
create function app.date_first_contact() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  update public.leads l set first_contact_at = new.at
  where l.id = new.lead_id and l.tenant_id = new.tenant_id and l.first_contact_at is null;
  return null;
end
$$;

create trigger trg_lead_activities_first_contact after insert on public.lead_activities
  for each row when (new.kind in ('call', 'text', 'email_sent', 'visit'))
  execute function app.date_first_contact();

revoke execute on function app.keep_project_lead_won(), app.log_lead_stage_change(), app.date_first_contact()
  from public;

-- ---------------------------------------------------------------- timeline

-- Adds what happened to the lead's timeline: a call, a text, a site visit,
-- a note or a bid sent. Stage changes and e-mails are written by the system
-- as they happen, never typed. Empty texts are stored as none.
-- Answers the entry's id and time and the lead's first contact.
create function public.crm_log_activity(p_tenant_id uuid, p_lead_id uuid, p_kind text, p_body text, p_outcome text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_body text := nullif(btrim(p_body, E' \t\n\r\f\x0b'), '');
  v_outcome text := nullif(btrim(p_outcome, E' \t\n\r\f\x0b'), '');
  v_activity public.lead_activities%rowtype;
begin
  perform app.require_lead_writer(p_tenant_id);
  if p_kind is null or p_kind not in ('call', 'text', 'visit', 'note', 'bid_sent') then
    raise exception 'choose what happened: a call, a text, a site visit, a note or a bid sent.' using errcode = '22023';
  end if;
  if p_kind = 'note' and v_body is null then
    raise exception 'a note needs its text.' using errcode = '22023';
  end if;
  if char_length(v_body) > 4000 then
    raise exception 'what happened is too long (4000 characters at most).' using errcode = '22023';
  end if;
  if char_length(v_outcome) > 200 then
    raise exception 'the result is too long (200 characters at most).' using errcode = '22023';
  end if;
  perform 1 from public.leads l where l.id = p_lead_id and l.tenant_id = p_tenant_id;
  if not found then
    raise exception 'this lead is not in this company.' using errcode = 'P0002';
  end if;

  insert into public.lead_activities (tenant_id, lead_id, kind, body, outcome, by_member_id)
  values (p_tenant_id, p_lead_id, p_kind, v_body, v_outcome, app.caller_member_id(p_tenant_id))
  returning * into v_activity;

  return jsonb_build_object('id', v_activity.id, 'at', v_activity.at,
    'first_contact_at', (select l.first_contact_at from public.leads l where l.id = p_lead_id));
end
$$;

revoke execute on function public.crm_log_activity(uuid, uuid, text, text, text) from public, anon;
grant execute on function public.crm_log_activity(uuid, uuid, text, text, text) to authenticated, service_role;

-- ---------------------------------------------------------------- lead to project

-- Makes the project of a won lead in one step: the project under the lead's
-- name with its customer (and the permit number of the permit it came
-- from), its site with the lead's site address, and the lead's link to it.
-- A lead that has its project already answers that project: pressing
-- Create twice, or two people at once, make one project.
create function public.crm_lead_to_project(p_tenant_id uuid, p_lead_id uuid)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_lead public.leads%rowtype;
  v_project_id uuid := gen_random_uuid();
  v_permit_number text;
begin
  perform app.require_lead_writer(p_tenant_id);
  select l.* into v_lead from public.leads l
  where l.id = p_lead_id and l.tenant_id = p_tenant_id
  for update;
  if not found then
    raise exception 'this lead is not in this company.' using errcode = 'P0002';
  end if;
  if v_lead.project_id is not null then
    return jsonb_build_object('created', false, 'project_id', v_lead.project_id);
  end if;
  if v_lead.status <> 'won' then
    raise exception 'only a won lead becomes a project: set the stage to Won and save first.' using errcode = '22023';
  end if;
  if v_lead.customer_id is null then
    raise exception 'choose the customer for this lead and save, then create the project.' using errcode = '22023';
  end if;

  if jsonb_typeof(v_lead.permit_snapshot -> 'permit_number') = 'string' then
    v_permit_number := nullif(btrim(v_lead.permit_snapshot ->> 'permit_number', E' \t\n\r\f\x0b'), '');
    if char_length(v_permit_number) > 60 then
      v_permit_number := null;
    end if;
  end if;

  insert into public.projects (id, tenant_id, name, customer_id, permit_number)
  values (v_project_id, p_tenant_id, v_lead.name, v_lead.customer_id, v_permit_number);
  insert into public.project_sites (tenant_id, project_id, name, address_parts, site_address, known_hazards)
  values (p_tenant_id, v_project_id, v_lead.name, v_lead.address_parts, v_lead.site_address, '{}');
  update public.leads l set project_id = v_project_id where l.id = p_lead_id;

  return jsonb_build_object('created', true, 'project_id', v_project_id);
end
$$;

revoke execute on function public.crm_lead_to_project(uuid, uuid) from public, anon;
grant execute on function public.crm_lead_to_project(uuid, uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- reports

-- The lead reports of a period (p_from to p_to, both included). A lead
-- belongs to the period of the day it was created, in BC time (UTC−7), as
-- the dashboard counts it. The definitions are in backend/db/README.md,
-- beside the note the page prints for each.
create function public.crm_lead_reports(p_tenant_id uuid, p_from date, p_to date)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_start timestamptz;
  v_end timestamptz;
begin
  perform app.require_lead_writer(p_tenant_id);
  if p_from is null or p_to is null then
    raise exception 'choose the period: a first and a last day.' using errcode = '22023';
  end if;
  if p_from > p_to then
    raise exception 'the period ends before it starts.' using errcode = '22023';
  end if;
  v_start := (p_from + time '07:00') at time zone 'UTC';
  v_end := (p_to + 1 + time '07:00') at time zone 'UTC';

  return (
    -- The value rules of app.lead_value_cents and app.lead_weighted_cents,
    -- written out: a function with its own search_path is not inlined, and
    -- calling one per lead costs more than the rest of the report.
    with period as materialized (
      select l.status, l.source, l.lost_reason, l.created_at, l.first_contact_at, l.probability_pct,
        btrim(l.address_parts ->> 'city') as city,
        coalesce(l.bid_cents, l.est_value_cents, 0) as value_cents,
        l.status in ('new', 'contacted', 'quoted') as open
      from public.leads l
      where l.tenant_id = p_tenant_id and l.created_at >= v_start and l.created_at < v_end
    ),
    totals as (
      select count(*) as leads,
        count(*) filter (where status = 'won') as won,
        count(*) filter (where status = 'lost') as lost,
        coalesce(sum(value_cents) filter (where status = 'won'), 0) as value_won_cents,
        coalesce(sum(value_cents) filter (where open), 0) as pipeline_cents,
        coalesce(sum(div(2 * value_cents * coalesce(probability_pct, 0) + 100, 200)) filter (where open), 0)
          as weighted_pipeline_cents,
        round(avg(greatest(extract(epoch from first_contact_at - created_at), 0) / 86400)
          filter (where first_contact_at is not null), 1) as avg_days_to_first_contact
      from period
    )
    select jsonb_build_object(
      'leads', t.leads,
      'emails', (
        select jsonb_build_object(
          'sent', count(*) filter (where e.status in ('sent', 'delivered', 'complained')),
          'bounced', count(*) filter (where e.status = 'bounced'),
          'failed', count(*) filter (where e.status = 'failed'))
        from public.lead_emails e
        where e.tenant_id = p_tenant_id and e.created_at >= v_start and e.created_at < v_end),
      'win_rate_pct', case when t.won + t.lost > 0 then round(100.0 * t.won / (t.won + t.lost)) end,
      'won', t.won,
      'lost', t.lost,
      'value_won_cents', t.value_won_cents,
      'pipeline_cents', t.pipeline_cents,
      'weighted_pipeline_cents', t.weighted_pipeline_cents,
      'avg_days_to_first_contact', t.avg_days_to_first_contact,
      'by_source', (select coalesce(jsonb_object_agg(s.key, s.n), '{}') from (
        select coalesce(p.source, 'unknown') as key, count(*) as n from period p group by 1) s),
      'by_city', (select coalesce(jsonb_object_agg(c.key, c.n), '{}') from (
        select p.city as key, count(*) as n from period p where p.city <> '' group by 1) c),
      'lost_reasons', (select coalesce(jsonb_object_agg(r.key, r.n), '{}') from (
        select coalesce(p.lost_reason, 'not given') as key, count(*) as n from period p
        where p.status = 'lost' group by 1) r))
    from totals t
  );
end
$$;

revoke execute on function public.crm_lead_reports(uuid, date, date) from public, anon;
grant execute on function public.crm_lead_reports(uuid, date, date) to authenticated, service_role;
