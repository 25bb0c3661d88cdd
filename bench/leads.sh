#!/usr/bin/env bash
# The lead engine's scoring and inbox reads over a large shared permit table:
# 20 city feeds with 100,000 permits over two years (15,000 of them in the
# last 60 days of Alder Ridge's cities), 1,000 companies each watching 5 of
# the feeds. Measures scoring one scan's 500 new permits for every company,
# re-scoring one company's last 60 days, the inbox's first page and the
# profile preview. Each run is undone before the next; prints the median of
# each beside its goal.
# A throwaway cluster, like ./gx test; nothing of `./gx run` is touched.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

RUNS=${GX_BENCH_RUNS:-10}

dir=$(mktemp -d /tmp/gx-bench-leads.XXXXXX)
chmod 755 "$dir"
root="$dir/pg"
port=$(gx_free_port)
cleanup() {
  gx_pg_stop "$root"
  rm -rf "$dir"
}
trap cleanup EXIT

gx_pg_init "$root"
gx_pg_start "$root" "$port" fsync=off synchronous_commit=off full_page_writes=off shared_buffers=256MB work_mem=32MB
gx_psql "$root" "$port" postgres -c "create database bench" >/dev/null
gx_db_prepare "$root" "$port" bench seed >/dev/null

echo "filling: 20 feeds, 100,000 permits, 1,000 companies with lead profiles"
gx_psql "$root" "$port" bench <<'SQL'
select setseed(0.35);
insert into public.permit_sources (id, city, format)
select 'bench-' || lpad(n::text, 2, '0'), 'Bench City ' || n, 'ods_json' from generate_series(1, 20) n;

-- Descriptions as the sample feeds write them, so words hit as often.
create temp table bench_work (k integer, work text);
insert into bench_work values
  (0, 'New 2 storey wood frame single family dwelling with secondary suite and detached garage'),
  (1, 'New 1.5 storey laneway house with one parking space'),
  (2, 'New side by side duplex, wood frame, each unit with a secondary suite'),
  (3, 'Addition to the rear of the existing dwelling and a new second storey deck'),
  (4, 'Interior alterations to the basement to add a secondary suite'),
  (5, 'Re-roof of the existing single family dwelling, no structural change'),
  (6, 'Tenant improvement to the ground floor retail unit and new storefront'),
  (7, 'New 3 storey townhouse development, 8 units, wood frame over one level of underground parking'),
  (8, 'Demolition of the existing single family dwelling and accessory garage'),
  (9, 'New 6 storey mixed use building with 48 dwelling units over retail and underground parking');

-- Feeds 1 to 5 are Alder Ridge's: 3,000 permits each in the last 60 days.
insert into public.permits (source_id, external_id, permit_number, address, city, issued_on, stage, value_cents, units,
  work_description, builder_business, match_text, address_key)
select 'bench-' || lpad(f::text, 2, '0'), 'B-' || f || '-' || n, 'B-' || f || '-' || n, (n % 9000) || ' Bench Street',
  'Bench City ' || f,
  current_date - case when f <= 5 and n <= 3000 then n % 60 else 61 + n % 660 end,
  case when n % 10 = 8 then 'demolition' else 'build' end, (20000 + (n * 7919) % 3000000) * 100, 1 + n % 4,
  w.work, 'Bench Builder ' || (n % 300), app.permit_match_text(array[w.work]), (n % 9000) || ' bench street'
from generate_series(1, 20) f
cross join generate_series(1, 5000) n
join bench_work w on w.k = n % 10;

-- A thousand companies, each watching five feeds.
insert into public.tenants (id, name)
select ('e0000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'Bench Company ' || n from generate_series(1, 1000) n;
insert into public.lead_profiles (tenant_id, preset, cities, include_keywords, exclude_keywords, hot_at, warm_at)
select ('e0000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, p.id,
  array(select 'bench-' || lpad((1 + (n + k * 4) % 20)::text, 2, '0') from generate_series(0, 4) k),
  p.include_keywords, p.exclude_keywords, p.hot_at, p.warm_at
from generate_series(1, 1000) n
join public.lead_presets p on p.id = (array['framing', 'concrete', 'roofing', 'general'])[1 + n % 4];
update public.lead_profiles set cities = '{bench-01,bench-02,bench-03,bench-04,bench-05}'
where tenant_id = 'a1000000-0000-4000-8000-000000000000';

-- The scan's 500 new permits, spread over all the feeds.
create table public.bench_new_permits as
select id from public.permits where source_id like 'bench-%' and issued_on >= current_date - 1 order by id limit 500;
-- Alder Ridge's view of every other permit of its feeds.
select app.score_permits(array['a1000000-0000-4000-8000-000000000000'::uuid],
  array(select id from public.permits where source_id between 'bench-01' and 'bench-05'
    except select id from public.bench_new_permits));
-- The Builders page: the 300 builders of those permits searched before,
-- each with an e-mail and a phone found on its website.
insert into public.builders (name_key, display_name, legal_status, website, checked_at)
select 'bench builder ' || n, 'Bench Builder ' || n, 'active', 'https://bench' || n || '.example.test/', now()
from generate_series(0, 299) n
on conflict (name_key) do nothing;
insert into public.builder_contacts (builder_id, channel, value, confidence, source, evidence_url, consent_basis_ok,
  domain_ok)
select b.id, c.channel, case c.channel when 'email' then 'office@' || substr(b.website, 9, 30)
    else '+1604555' || lpad((row_number() over ())::text, 4, '0') end,
  'high', 'website', b.website || 'contact-us', c.channel = 'email', true
from public.builders b cross join (values ('email'), ('phone')) c (channel)
where b.name_key like 'bench builder %';
grant select on public.bench_new_permits to authenticated;
vacuum analyze;

create function public.bench_ms(p_sql text) returns numeric
language plpgsql
as $$
declare
  v_start timestamptz := clock_timestamp();
begin
  execute p_sql;
  return round((extract(epoch from clock_timestamp() - v_start) * 1000)::numeric, 2);
end
$$;
grant execute on function public.bench_ms(text) to authenticated;
SQL

counts=$(gx_psql "$root" "$port" bench -tA -c "
  select (select count(*) from public.permits) || ' permits, '
    || (select count(*) from public.bench_new_permits) || ' new, '
    || (select count(*) from public.permits where source_id between 'bench-01' and 'bench-05'
        and issued_on >= current_date - 60) || ' in 60 days of Alder Ridge''s feeds, '
    || (select count(*) from app.permit_tiers((select jsonb_agg(to_jsonb(lp)) from public.lead_profiles lp),
        array(select id from public.bench_new_permits))) || ' company scores of the new permits'")
echo "data: $counts"

tenant="'a1000000-0000-4000-8000-000000000000'"
as_office="set local role authenticated;
select set_config('request.jwt.claims', '{\"sub\": \"a0000000-0000-4000-8000-000000000002\", \"role\": \"authenticated\"}', true);"

declare -a names=(
  "scoring 500 new permits, 1,000 profiles"
  "re-scoring 60 days for one company"
  "crm_permit_inbox, first page"
  "crm_lead_profile_preview"
  "crm_builders, 200 builders"
  "crm_builder_contacts, 200 builders"
)
declare -a goals=(2000 500 10 200 50 50)
# Re-scoring follows a change of the profile, as a save does: every row of
# the 60 days is scored with the new version.
rescore_setup="update public.lead_profiles lp set preset = p.id, include_keywords = p.include_keywords,
  exclude_keywords = p.exclude_keywords, hot_at = p.hot_at, warm_at = p.warm_at
from public.lead_presets p where p.id = 'roofing' and lp.tenant_id = $tenant;"
declare -a roles=("reset role" "$rescore_setup" "$as_office" "$as_office" "$as_office" "$as_office")
# The reads are timed on their second call in a session, as the server's
# pooled connections call them; a write once per transaction.
declare -a calls=(1 1 2 2 2 2)
declare -a queries=(
  "select app.score_permits(null, array(select id from public.bench_new_permits), null, true)"
  "select app.score_permits(array[$tenant]::uuid[], null, (now() at time zone 'America/Vancouver')::date - 60)"
  "select public.crm_permit_inbox($tenant, 'inbox', 'hot', null, 25, 0)"
  "select public.crm_lead_profile_preview($tenant, '{\"preset\": \"roofing\"}')"
  "select public.crm_builders($tenant, 200)"
  "select public.crm_builder_contacts($tenant, array(select 'Bench Builder ' || n from generate_series(0, 199) n))"
)

# Each run is a transaction of its own, undone, and the rows it left behind
# are vacuumed before the next: runs that wrote the same keys again and again
# would otherwise leave every later run a trail of dead index entries that no
# real scan meets. The first run warms up.
median() { # sql setup calls -> median ms
  local sql=${1//\'/\'\'} i times=() timed=()
  for ((i = 0; i < $3; i++)); do timed+=(-c "select public.bench_ms('$sql')"); done
  for ((i = 0; i <= RUNS; i++)); do
    local ms
    ms=$(gx_psql "$root" "$port" bench -tA -c "begin" -c "$2" "${timed[@]}" -c "rollback" |
      grep -E '^[0-9.]+$' | tail -n1)
    gx_psql "$root" "$port" bench -c "vacuum public.tenant_permits, public.tenant_permit_counts" >/dev/null
    if [ "$i" -gt 0 ]; then times+=("$ms"); fi
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.2f", (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'
}

printf '\n%-42s %12s %10s  %s\n' "call ($RUNS runs, median)" "ms" "goal, ms" ""
for i in "${!names[@]}"; do
  ms=$(median "${queries[$i]}" "${roles[$i]}" "${calls[$i]}")
  printf '%-42s %12s %10s  %s\n' "${names[$i]}" "$ms" "≤ ${goals[$i]}" \
    "$(awk -v a="$ms" -v g="${goals[$i]}" 'BEGIN { print (a <= g ? "met" : "not met") }')"
done

# One contact search against the stand-ins (registry, maps place service and
# the builder's website), from taking it to keeping what it found, with the
# pause between requests to one site that an office backend uses.
if [ -x "${GX_SERVER_BIN:-}" ]; then
  gx_psql "$root" "$port" bench -q <<'SQL'
insert into public.leads (id, tenant_id, name, status, permit_snapshot)
values ('e2000000-0000-4000-8000-0000000000be', 'a1000000-0000-4000-8000-000000000000', 'Bench search', 'new',
  '{"builder_business": "Kerrisdale Custom Homes Inc."}');
delete from public.builders where name_key = 'kerrisdale custom homes inc.';
insert into public.lead_enrichments (tenant_id, lead_id, state, builder_name, requested_by)
values ('a1000000-0000-4000-8000-000000000000', 'e2000000-0000-4000-8000-0000000000be', 'queued',
  'Kerrisdale Custom Homes Inc.', 'a0000000-0000-4000-8000-000000000002');
update public.lead_enrichments set state = 'not_found' where state = 'queued'
  and lead_id <> 'e2000000-0000-4000-8000-0000000000be';
SQL
  started=$(date +%s.%N)
  found=$(GX_DATABASE_URL=$(gx_db_url "$root" "$port" bench) GX_BACKEND_KIND=development \
    GX_CONTACT_STAND_INS="$GX_ROOT/backend/server/contacts/stand-ins" GX_MAPS_API_KEY="stand-in-bench" \
    "$GX_SERVER_BIN" search-contacts 2>&1) || { printf '%s\n' "$found"; exit 1; }
  found=$(printf '%s\n' "$found" | grep -v ' contact search: ' | sed -n 1p)
  seconds=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  printf '%-42s %12s %10s  %s\n' "one contact search (s)" "$seconds" "≤ 10" \
    "$(awk -v a="$seconds" 'BEGIN { print (a <= 10 ? "met" : "not met") }')"
  echo "  ${found}"
else
  echo "one contact search: the server is not built (./gx build), not measured"
fi

# ---------------------------------------------------------------- lead e-mail
# Queueing one e-mail as the office does (consent, do-not-contact list, daily
# limit, fields, timeline), then the server's sender draining 500 queued
# e-mails into a local SMTP relay (the tests' stand-in).
bench_lead=$(gx_psql "$root" "$port" bench -tA -c "
  insert into public.contact_consents (tenant_id, value_normalized, basis, evidence)
  values ($tenant, 'bench.mail@example.test', 'express', 'Asked for a price')
  on conflict do nothing;
  select id from public.leads where tenant_id = $tenant order by created_at limit 1" | tail -n1)
queue_sql="select public.crm_queue_email($tenant, '$bench_lead', null, 'bench.mail@example.test', 'Framing for {address}', 'Hello {contact}, could we price the framing?')"
ms=$(median "$queue_sql" "$as_office")
printf '%-42s %12s %10s  %s\n' "crm_queue_email" "$ms" "≤ 10" \
  "$(awk -v a="$ms" 'BEGIN { print (a <= 10 ? "met" : "not met") }')"

relay_bin="$GX_BUILD_DIR/backend/server/gx-smtp-stand-in"
if [ ! -x "$relay_bin" ] || [ ! -x "$GX_SERVER_BIN" ]; then
  echo "sender: build first (./gx build): gx-backend and gx-smtp-stand-in are needed"
  exit 0
fi
MESSAGES=${GX_BENCH_MAIL_MESSAGES:-500}
gx_psql "$root" "$port" bench -q -c "
  update public.lead_emails set status = 'failed' where status = 'queued';
  insert into public.lead_emails (tenant_id, lead_id, to_email, subject, body, created_at)
  select $tenant, '$bench_lead', 'bench.' || n || '@example.test', 'Framing for 4417 Fraser Street',
    'Hello Dana,' || repeat(E'\nCould we price the framing for your next house?', 12), now() - interval '1 minute'
  from generate_series(1, $MESSAGES) n" >/dev/null
"$relay_bin" --port 0 >"$dir/relay.out" 2>&1 &
relay_pid=$!
trap 'gx_server_stop "$dir/server"; kill "$relay_pid" 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 50); do grep -q "listening on" "$dir/relay.out" && break; sleep 0.1; done
relay_port=$(sed -n 's/^listening on //p' "$dir/relay.out")
GX_PUBLISHABLE_KEY="sb_publishable_$(gx_random_token 24)"
GX_JWT_SECRET=$(gx_random_hex 48)
export GX_PUBLISHABLE_KEY GX_JWT_SECRET
started=$(date +%s.%N)
GX_SMTP_HOST=127.0.0.1 GX_SMTP_PORT=$relay_port GX_SMTP_TLS=none GX_MAIL_SENDER_SECONDS=1 \
  gx_server_start "$root" "$port" bench 0 "$dir/server" || { kill "$relay_pid"; exit 1; }
left=$MESSAGES
for _ in $(seq 1 1200); do
  left=$(gx_psql "$root" "$port" bench -tA -c "select count(*) from public.lead_emails where status = 'queued'")
  [ "$left" -eq 0 ] && break
  sleep 0.1
done
finished=$(date +%s.%N)
gx_server_stop "$dir/server"
kill "$relay_pid" 2>/dev/null || true
wait "$relay_pid" 2>/dev/null || true
sent=$(gx_psql "$root" "$port" bench -tA -c "select count(*) from public.lead_emails
  where status = 'sent' and to_email like 'bench.%@example.test'")
rate=$(awk -v n="$sent" -v a="$started" -v b="$finished" 'BEGIN { printf "%.0f", n / (b - a) }')
printf '%-42s %12s %10s  %s\n' "sender to a local relay, msg/s ($sent sent)" "$rate" "≥ 10" \
  "$(awk -v r="$rate" -v l="$left" 'BEGIN { print (r >= 10 && l == 0 ? "met" : "not met") }')"
