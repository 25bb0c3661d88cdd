-- Clock-in problems whose hours are right, the clock-in taps of each tag
-- counted in the database, and the clearing of tags whose programming was
-- never finished.

-- ---------------------------------------------------------------- "Hours are right"

-- A clock-in problem is cleared when the office says the day's hours are
-- right (outside the site, no location, a phone clock ahead): typing the
-- same number would save nothing. The clock-in itself stays as it came.
alter table public.time_punches
  add column cleared_at timestamptz,
  add column cleared_by uuid,
  add constraint fk_time_punches_cleared_by foreign key (cleared_by) references auth.users (id) on delete set null;

-- The log names the line when there is one; a day with no line (a clock-in
-- that counted nothing) is logged by its worker, project and day.
alter table public.hours_audit_log alter column entry_id drop not null;
alter table public.hours_audit_log drop constraint chk_hours_audit_log_action;
alter table public.hours_audit_log add constraint chk_hours_audit_log_action
  check (action in ('approve', 'reopen', 'export', 'confirm', 'unconfirm'));

-- Marks the problems of one clock-in's worker, project and day as right
-- (p_right true) or waiting again (false, the Undo), and logs it with the
-- problem codes. Answers {cleared}: the clock-ins changed.
create function public.hours_clock_in_right(p_tenant_id uuid, p_punch_id uuid, p_right boolean)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_punch public.time_punches%rowtype;
  v_codes text;
  v_count integer;
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff clear clock-in problems.' using errcode = '42501';
  end if;
  if p_right is null then
    raise exception 'say whether the hours are right.' using errcode = '22023';
  end if;
  select p.* into v_punch from public.time_punches p where p.tenant_id = p_tenant_id and p.id = p_punch_id;
  if not found then
    raise exception 'this clock-in is not in this company.' using errcode = 'P0002';
  end if;

  with changed as (
    update public.time_punches p
    set cleared_at = case when p_right then now() end, cleared_by = case when p_right then auth.uid() end
    where p.tenant_id = p_tenant_id and p.subject_member_id = v_punch.subject_member_id
      and p.project_id = v_punch.project_id and p.work_date = v_punch.work_date and p.problems <> '{}'
      and (p.cleared_at is null) = p_right
    returning p.id, p.problems
  )
  select count(distinct changed.id), string_agg(distinct code, ', ' order by code)
  into v_count, v_codes
  from changed, unnest(changed.problems) code;

  if v_count > 0 then
    insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action, reason,
      by_user_id)
    select p_tenant_id, e.id, v_punch.subject_member_id, v_punch.project_id, v_punch.work_date, coalesce(e.hours, 0),
      case when p_right then 'confirm' else 'unconfirm' end,
      left('Clock-in problems: ' || v_codes, 500), auth.uid()
    from (select 1) one
    left join public.time_entries e on e.tenant_id = p_tenant_id and e.member_id = v_punch.subject_member_id
      and e.project_id = v_punch.project_id and e.work_date = v_punch.work_date;
  end if;
  return jsonb_build_object('cleared', coalesce(v_count, 0));
end
$$;

revoke execute on function public.hours_clock_in_right(uuid, uuid, boolean) from public, anon;
grant execute on function public.hours_clock_in_right(uuid, uuid, boolean) to authenticated, service_role;

-- ---------------------------------------------------------------- tag taps

-- The clock-in taps of each tag of a site, counted whole.
create function public.site_tag_clock_in_taps(p_tenant_id uuid, p_site_id uuid)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if app.member_role(p_tenant_id) < 3 then
    raise exception 'only owners and office staff see site tags.' using errcode = '42501';
  end if;
  return coalesce((
    select jsonb_object_agg(t.id, (select count(*) from public.site_tag_taps x
      where x.tenant_id = p_tenant_id and x.tag_id = t.id and x.punch_id is not null))
    from public.site_tags t
    where t.tenant_id = p_tenant_id and t.project_site_id = p_site_id), '{}');
end
$$;

revoke execute on function public.site_tag_clock_in_taps(uuid, uuid) from public, anon;
grant execute on function public.site_tag_clock_in_taps(uuid, uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- unfinished tags

-- Tags whose programming on the admin phone was started more than a day
-- before p_now and never finished are removed; the backend's job runs this.
-- Answers how many went.
create function app.site_tags_clear_pending(p_now timestamptz) returns integer
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_count integer;
begin
  delete from public.site_tags t where t.status = 'pending' and t.created_at < p_now - interval '1 day';
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

create index idx_site_tags_pending_created_at on public.site_tags (created_at) where status = 'pending';

revoke execute on function app.site_tags_clear_pending(timestamptz) from public;
grant execute on function app.site_tags_clear_pending(timestamptz) to service_role;
