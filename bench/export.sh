# The export of a whole company at the scale data's largest size (50,000
# customers and its projects, leads, invoices and hours in proportion, with
# 100 stored photos of 256 KB): how fast the zip comes out of the server, and
# the server's memory while it does (sampled every 50 ms), beside the goals:
# 10 MB/s or more, and memory flat (no more than 64 MB above the server's
# memory before the export, however large the file).
set -uo pipefail
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT"

rounds=${GX_BENCH_ROUNDS:-3}
# A key and secret of its own, never the ones of `./gx run`.
GX_PUBLISHABLE_KEY="sb_publishable_$(gx_random_token 24)"
GX_JWT_SECRET=$(gx_random_hex 48)
export GX_PUBLISHABLE_KEY GX_JWT_SECRET
cmake --build "$GX_BUILD_DIR" --target gx-backend -j "${GX_JOBS:-1}" >/dev/null || exit 1

dir=$(mktemp -d /tmp/gx-bench-export.XXXXXX)
chmod 755 "$dir"
pgroot="$dir/pg"
pgport=$(gx_free_port)
cleanup() {
  gx_server_stop "$dir/server"
  gx_pg_stop "$pgroot"
  rm -rf "$dir"
}
trap cleanup EXIT

gx_pg_init "$pgroot"
gx_pg_start "$pgroot" "$pgport" fsync=off synchronous_commit=off full_page_writes=off shared_buffers=256MB
gx_psql "$pgroot" "$pgport" postgres -c "create database bench" >/dev/null
echo "loading the demo data and the largest company of the scale data (a few minutes)"
gx_db_prepare "$pgroot" "$pgport" bench seed >/dev/null || exit 1
gx_psql "$pgroot" "$pgport" bench -v companies=20 -v customers=60000 -v largest=50000 \
  -f bench/scale.sql >/dev/null || exit 1
tenant=$(gx_psql "$pgroot" "$pgport" bench -tAc "select tenant_id from public.scale_companies where n = 1")
owner=$(gx_psql "$pgroot" "$pgport" bench -tAc "select md5('user-1-1')::uuid")

# Stored photos of the largest company, as the phones send them.
mkdir -p "$dir/server/storage/field"
gx_psql "$pgroot" "$pgport" bench -tA -v tenant="$tenant" >"$dir/photos" <<'SQL'
insert into storage.objects (bucket_id, name, content_type, size)
select 'field', :'tenant' || '/' || gen_random_uuid() || '/' || gen_random_uuid(), 'image/jpeg', 262144
from generate_series(1, 100)
returning id;
SQL
while read -r id; do
  [ -n "$id" ] && head -c 262144 /dev/urandom >"$dir/server/storage/field/$id"
done <"$dir/photos"

gx_server_start "$pgroot" "$pgport" bench 0 "$dir/server" || exit 1
pid=$GX_SERVER_PID

node - "$GX_SERVER_URL" "$GX_PUBLISHABLE_KEY" "$GX_JWT_SECRET" "$owner" "$tenant" "$pid" "$rounds" <<'JS'
const { createHmac } = require('node:crypto');
const { readFileSync } = require('node:fs');
const [url, key, secret, owner, tenant, pid, rounds] = process.argv.slice(2);

function token() {
  const now = Math.floor(Date.now() / 1000);
  const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({
    sub: owner, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600,
  })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}
const rssMb = () =>
  Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function once() {
  const before = rssMb();
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, rssMb())), 50);
  const started = process.hrtime.bigint();
  const res = await fetch(`${url}/functions/v1/export-company`, {
    method: 'POST',
    headers: { apikey: key, Authorization: `Bearer ${token()}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ tenant_id: tenant }),
  });
  if (res.status !== 200) throw new Error(`export answered ${res.status}: ${await res.text()}`);
  let zip = 0;
  let held = Buffer.alloc(0);
  let end = null;
  for await (const piece of res.body) {
    held = Buffer.concat([held, piece]);
    while (held.length >= 5 && held.length >= 5 + held.readUInt32BE(1)) {
      const size = held.readUInt32BE(1);
      const type = String.fromCharCode(held[0]);
      if (type === 'D') zip += size;
      if (type === 'E') throw new Error(held.subarray(5, 5 + size).toString());
      if (type === 'F') end = JSON.parse(held.subarray(5, 5 + size).toString());
      held = held.subarray(5 + size);
    }
  }
  clearInterval(sampler);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (!end || end.bytes !== zip) throw new Error('the export did not end whole');
  return { mb: zip / 1048576, seconds, before, peak };
}

(async () => {
  const runs = [];
  for (let i = 0; i < Number(rounds); i++) runs.push(await once());
  runs.sort((a, b) => a.seconds - b.seconds);
  const median = runs[Math.floor(runs.length / 2)];
  const rate = median.mb / median.seconds;
  const growth = Math.max(...runs.map((r) => r.peak - r.before));
  console.log(`export of the largest company: ${median.mb.toFixed(1)} MB zip in ${median.seconds.toFixed(2)} s (median of ${runs.length})`);
  console.log(`  speed: ${rate.toFixed(1)} MB/s (goal 10 MB/s or more) ${rate >= 10 ? 'met' : 'NOT MET'}`);
  console.log(`  server memory: ${median.before.toFixed(0)} MB before, ${Math.max(...runs.map((r) => r.peak)).toFixed(0)} MB at most during, ` +
    `+${growth.toFixed(0)} MB for a ${median.mb.toFixed(0)} MB file (goal flat: +64 MB at most) ${growth <= 64 ? 'met' : 'NOT MET'}`);
})().catch((e) => {
  console.error(`export bench: ${e.message}`);
  process.exit(1);
});
JS
