#!/usr/bin/env bash
# The office lists at scale: 1,000 companies holding 1,000,000 customers
# (bench/scale.sql), and for each list the pages read (projects, customers,
# leads, invoices, one week of hours lines, field records) the first page, a
# search for a common and for a rare term (lists without a text search: a
# common and a rare filter) and the count=exact, in a typical company (under
# 5,000 rows a table) and in the largest (50,000 customers). Each runs as the
# company's owner and office person under row security, set the way the
# server sets them, beside the same query without row security; the median
# of each is printed with its goal: 5 ms in the typical company, 100 ms in
# the largest. GX_BENCH_EXPLAIN=1 adds the owner's plan of each query.
# A throwaway cluster, like ./gx test; nothing of `./gx run` is touched.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

RUNS=${GX_BENCH_RUNS:-9}
COMPANIES=${GX_BENCH_COMPANIES:-1000}
CUSTOMERS=${GX_BENCH_CUSTOMERS:-1000000}
LARGEST=${GX_BENCH_LARGEST:-50000}

dir=$(mktemp -d /tmp/gx-bench-db.XXXXXX)
chmod 755 "$dir"
root="$dir/pg"
port=$(gx_free_port)
cleanup() {
  gx_pg_stop "$root"
  rm -rf "$dir"
}
trap cleanup EXIT

gx_pg_init "$root"
gx_pg_start "$root" "$port" fsync=off synchronous_commit=off full_page_writes=off shared_buffers=256MB \
  maintenance_work_mem=256MB max_wal_size=4GB
gx_psql "$root" "$port" postgres -c "create database bench" >/dev/null
gx_db_prepare "$root" "$port" bench seed >/dev/null

echo "filling: $COMPANIES companies, $CUSTOMERS customers, the largest with $LARGEST"
start=$(date +%s)
gx_psql "$root" "$port" bench -v companies="$COMPANIES" -v customers="$CUSTOMERS" -v largest="$LARGEST" \
  -f "$GX_ROOT/bench/scale.sql" >/dev/null
echo "filled in $(($(date +%s) - start)) s"

# The typical company: the one nearest the median size. The queries of each
# company, with its project of the most hours last week and that week.
gx_psql "$root" "$port" bench <<'SQL'
create table public.bench_subjects as
with typical as (
  select n from public.scale_companies where n > 1
  order by abs(customers - (select percentile_disc(0.5) within group (order by customers) from public.scale_companies)), n
  limit 1
)
select label, c.n, c.tenant_id, c.customers,
  md5('user-' || c.n || '-1')::uuid as owner_id, md5('user-' || c.n || '-2')::uuid as office_id,
  (current_date - extract(dow from current_date)::integer - 7) as week_start,
  (select e.project_id from public.time_entries e
    where e.tenant_id = c.tenant_id
      and e.work_date between current_date - extract(dow from current_date)::integer - 7
        and current_date - extract(dow from current_date)::integer - 1
    group by e.project_id order by count(*) desc, e.project_id limit 1) as project_id
from (select 'typical' as label, n from typical union all select 'largest', 1) s
join public.scale_companies c on c.n = s.n;

-- The seeded demo company too, as a person running ./gx run sees it.
insert into public.bench_subjects (label, n, tenant_id, customers, owner_id, office_id, week_start, project_id)
select 'demo', 0, t.id, (select count(*) from public.customers c where c.tenant_id = t.id)::integer,
  'a0000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000002', s.week_start,
  (select e.project_id from public.time_entries e
    where e.tenant_id = t.id and e.work_date between s.week_start and s.week_start + 6
    group by e.project_id order by count(*) desc, e.project_id limit 1)
from public.tenants t, (select min(week_start) as week_start from public.bench_subjects) s
where t.id = 'a1000000-0000-4000-8000-000000000000';

create table public.bench_queries (id serial primary key, company text, list text, label text, sql text);

do $$
declare
  s record;
  t text;
  w text;
  v_projects text := 'id,tenant_id,name,status,created_at';
  v_customers text := 'id,tenant_id,name,customer_type,contact_name,contact_phone,contact_email,billing_address,'
    || 'address_parts,gst_number,payment_terms_days';
  v_leads text := 'id,tenant_id,name,status,customer_id,site_address,address_parts,job_type,est_sqft,est_value_cents,'
    || 'source,bid_due_on,follow_up_on,owner_member_id,project_id,contact_name,contact_email,contact_phone';
  v_invoices text := 'id,tenant_id,document_template_id,document_config,document_content,document_snapshot,project_id,'
    || 'customer_id,status,number_text,customer_ref,issue_date,terms_days,due_date,gst_rate_bp,pst_rate_bp,subtotal_cents,'
    || 'gst_cents,pst_cents,total_cents,paid_cents,bill_to,notes,void_reason,voided_at,created_at,updated_at';
  v_hours text := 'id,tenant_id,member_id,project_id,work_date,hours,note,status,source,export_id';
  v_records text := 'id,tenant_id,project_id,author_id,author_member_id,record_type,schema_version,template_id,'
    || 'template_version,template_current,payload,status,created_at_device,device_time_verified,time_zone,received_at,'
    || 'submission_hash';
  v_invoice_order text := 'order by number desc nulls first, created_at desc, id limit 51';
  v_types text := $t$record_type in ('flha', 'toolbox', 'incident', 'inspection', 'doc_ack')$t$;
begin
  for s in select * from public.bench_subjects loop
    t := format('tenant_id = %L', s.tenant_id);
    w := format('work_date between %L and %L', s.week_start, s.week_start + 6);
    insert into public.bench_queries (company, list, label, sql) values
      (s.label, 'projects', 'first page', format('select %s from public.projects where %s and status = ''active'' order by name, id limit 51', v_projects, t)),
      (s.label, 'projects', 'search "maple" (common)', format('select %s from public.projects where %s and status = ''active'' and name ilike ''%%maple%%'' order by name, id limit 51', v_projects, t)),
      (s.label, 'projects', 'search "quill" (rare)', format('select %s from public.projects where %s and status = ''active'' and name ilike ''%%quill%%'' order by name, id limit 51', v_projects, t)),
      (s.label, 'projects', 'count=exact', format('select count(*) from public.projects where %s and status = ''active''', t)),
      (s.label, 'customers', 'first page', format('select %s from public.customers where %s order by name, id limit 51', v_customers, t)),
      (s.label, 'customers', 'search "maple" (common)', format('select %s from public.customers where %s and name ilike ''%%maple%%'' order by name, id limit 51', v_customers, t)),
      (s.label, 'customers', 'search "quill" (rare)', format('select %s from public.customers where %s and name ilike ''%%quill%%'' order by name, id limit 51', v_customers, t)),
      (s.label, 'customers', 'count=exact', format('select count(*) from public.customers where %s', t)),
      (s.label, 'leads', 'first page', format('select %s from public.leads where %s order by name, id limit 51', v_leads, t)),
      (s.label, 'leads', 'search "maple" (common)', format('select %s from public.leads where %s and name ilike ''%%maple%%'' order by name, id limit 51', v_leads, t)),
      (s.label, 'leads', 'search "quill" (rare)', format('select %s from public.leads where %s and name ilike ''%%quill%%'' order by name, id limit 51', v_leads, t)),
      (s.label, 'leads', 'count=exact', format('select count(*) from public.leads where %s', t)),
      (s.label, 'invoices', 'first page', format('select %s from public.invoices where %s %s', v_invoices, t, v_invoice_order)),
      (s.label, 'invoices', 'search "12" (common)', format('select %s from public.invoices where %s and number_text ilike ''%%12%%'' %s', v_invoices, t, v_invoice_order)),
      (s.label, 'invoices', 'search "inv-1007" (rare)', format('select %s from public.invoices where %s and number_text ilike ''%%inv-1007%%'' %s', v_invoices, t, v_invoice_order)),
      (s.label, 'invoices', 'count=exact', format('select count(*) from public.invoices where %s', t)),
      (s.label, 'hours week', 'one project (the grid)', format('select %s from public.time_entries where %s and project_id = %L and %s limit 2000', v_hours, t, s.project_id, w)),
      (s.label, 'hours week', 'other projects (common)', format('select member_id,work_date,project_id,source from public.time_entries where %s and project_id <> %L and %s limit 2000', t, s.project_id, w)),
      (s.label, 'hours week', 'one person (rare)', format('select %s from public.time_entries where %s and member_id = %L and %s limit 2000', v_hours, t, md5('member-' || s.n || '-3')::uuid, w)),
      (s.label, 'hours week', 'count=exact', format('select count(*) from public.time_entries where %s and %s', t, w)),
      (s.label, 'field records', 'first page', format('select %s from public.field_records where %s and %s order by received_at desc, id limit 51', v_records, t, v_types)),
      (s.label, 'field records', 'FLHA only (common)', format('select %s from public.field_records where %s and record_type = ''flha'' order by received_at desc, id limit 51', v_records, t)),
      (s.label, 'field records', 'incidents not reviewed (rare)', format('select %s from public.field_records f where %s and record_type = ''incident'' and not exists (select 1 from public.field_reviews r where r.op_id = f.id) order by received_at desc, id limit 51', v_records, t)),
      (s.label, 'field records', 'count=exact', format('select count(*) from public.field_records where %s and %s', t, v_types));
  end loop;
end
$$;

-- The median run time of each of a company's queries, for the current role.
create function public.bench_run(p_company text, p_runs integer) returns table (query_id integer, median_ms numeric)
language plpgsql
as $$
declare
  q record;
  v_times numeric[];
  v_start timestamptz;
begin
  for q in select * from public.bench_queries where company = p_company order by id loop
    execute q.sql; -- warm-up
    v_times := '{}';
    for i in 1 .. p_runs loop
      v_start := clock_timestamp();
      execute q.sql;
      v_times := v_times || (extract(epoch from clock_timestamp() - v_start) * 1000)::numeric;
    end loop;
    query_id := q.id;
    median_ms := (select round(percentile_cont(0.5) within group (order by x)::numeric, 2) from unnest(v_times) x);
    return next;
  end loop;
end
$$;
grant select on public.bench_queries to authenticated;
grant execute on function public.bench_run(text, integer) to authenticated;
SQL

# Each area's own list queries: bench/db/<area>.sql inserts its rows into
# public.bench_queries (company, list, label, sql) for each row of
# public.bench_subjects, and they are timed and printed with the rest.
for extra in "$GX_ROOT"/bench/db/*.sql; do
  [ -f "$extra" ] || continue
  gx_psql "$root" "$port" bench -v ON_ERROR_STOP=1 -f "$extra" >/dev/null ||
    gx_die "The bench queries of $(basename "$extra") could not be added (see above)."
done

# As a persona: the role and token claims the server sets for a request.
as_user() { # user-id
  printf "set local role authenticated; select set_config('request.jwt.claims', '{\"sub\": \"%s\", \"role\": \"authenticated\"}', true);" "$1"
}
subject() { # company column
  gx_psql "$root" "$port" bench -tA -c "select $2 from public.bench_subjects where label = '$1'"
}

declare -A owner office none
companies="demo typical largest"
for company in $companies; do
  for who in owner office none; do
    if [ "$who" = none ]; then
      setup=""
    else
      setup=$(as_user "$(subject "$company" "${who}_id")")
    fi
    while IFS='|' read -r id ms; do
      [ -n "$id" ] || continue
      case $who in
        owner) owner[$id]=$ms ;;
        office) office[$id]=$ms ;;
        none) none[$id]=$ms ;;
      esac
    done < <(gx_psql "$root" "$port" bench -tA -F'|' -c "begin" -c "$setup select 1" \
      -c "select * from public.bench_run('$company', $RUNS)" -c "rollback" | grep -E '^[0-9]+\|')
  done
done

echo
for company in $companies; do
  goal=5
  [ "$company" = largest ] && goal=100
  [ "$company" = demo ] && goal=10
  echo "$company company: $(subject "$company" customers) customers ($RUNS runs, median ms; goal ≤ $goal ms under row security)"
  printf '  %-14s %-30s %9s %9s %9s  %s\n' "list" "query" "owner" "office" "no RLS" "goal (owner and office)"
  while IFS='|' read -r id list label sql; do
    o=${owner[$id]} f=${office[$id]} n=${none[$id]}
    verdict=$(awk -v a="$o" -v b="$f" -v g="$goal" 'BEGIN { print (a <= g && b <= g ? "met" : "not met") }')
    # Row security runs before a condition that is not leakproof, so an
    # ilike cannot use the trigram index under it: mark where that binds.
    note=$(awk -v a="$o" -v b="$n" -v s="$sql" 'BEGIN { if (s ~ /ilike/ && a > 3 * b && a > 1) print " (ilike under row security)" }')
    printf '  %-14s %-30s %9s %9s %9s  ≤ %s ms %s%s\n' "$list" "$label" "$o" "$f" "$n" "$goal" "$verdict" "$note"
    if [ -n "${GX_BENCH_EXPLAIN:-}" ]; then
      gx_psql "$root" "$port" bench -tA -c "begin" -c "$(as_user "$(subject "$company" owner_id)") select 1" \
        -c "explain (analyze, buffers, costs off) $sql" -c "rollback" | sed -n '/^[A-Z ]*->\|^[A-Z]/p' | sed 's/^/      /'
    fi
  done < <(gx_psql "$root" "$port" bench -tA -F'|' -c "select id, list, label, sql from public.bench_queries where company = '$company' order by id")
  echo
done

# The project page's summary on the largest demo project (the most hours
# lines), as its company's owner, who gets every section: goal 20 ms.
summary_project=$(gx_psql "$root" "$port" bench -tA -c "select e.tenant_id || '|' || e.project_id
  from public.time_entries e where e.tenant_id in (select tenant_id from public.memberships
    where user_id = 'a0000000-0000-4000-8000-000000000001')
  group by e.tenant_id, e.project_id order by count(*) desc, e.project_id limit 1")
summary_tenant=${summary_project%%|*}
summary_project=${summary_project##*|}
summary_ms=$(gx_psql "$root" "$port" bench -tA -v tenant="$summary_tenant" -v project="$summary_project" \
  -v runs="$RUNS" <<'SQL' | grep -E '^[0-9.]+$' | tail -n1
begin;
set local role authenticated;
select set_config('request.jwt.claims', '{"sub": "a0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true);
select set_config('bench.tenant', :'tenant', true), set_config('bench.project', :'project', true),
  set_config('bench.runs', :'runs', true);
select public.project_summary(:'tenant', :'project') is not null; -- warm-up
create temporary table summary_times (ms numeric) on commit drop;
do $$
declare
  v_start timestamptz;
begin
  for i in 1 .. current_setting('bench.runs')::integer loop
    v_start := clock_timestamp();
    perform public.project_summary(current_setting('bench.tenant')::uuid, current_setting('bench.project')::uuid);
    insert into summary_times values (extract(epoch from clock_timestamp() - v_start) * 1000);
  end loop;
end
$$;
select round(percentile_cont(0.5) within group (order by ms)::numeric, 2) from summary_times;
rollback;
SQL
)
echo "project summary of the largest demo project ($(gx_psql "$root" "$port" bench -tA \
  -c "select count(*) from public.time_entries where project_id = '$summary_project'") hours lines, $RUNS runs, owner):" \
  "median $summary_ms ms, goal ≤ 20 ms $(awk -v a="$summary_ms" 'BEGIN { print (a <= 20 ? "met" : "not met") }')"
echo

# Row security must hide every other company: the largest company's owner
# counts only its own customers.
largest_tenant=$(subject largest tenant_id)
visible=$(gx_psql "$root" "$port" bench -tA -c "begin" -c "$(as_user "$(subject largest owner_id)") select 1" \
  -c "select count(*) from public.customers" -c "rollback" | grep -E '^[0-9]+$' | tail -n1)
own=$(gx_psql "$root" "$port" bench -tA -c "select count(*) from public.customers where tenant_id = '$largest_tenant'")
echo "the largest company's owner sees $visible customers in all (expected $own: that company's only)"
[ "$visible" -eq "$own" ]
