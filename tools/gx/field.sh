#!/usr/bin/env bash
# Sends a safety form the way a crew member's phone does, against the local
# backend: signs in as a seeded worker, submits the form with three declared
# photos, then uploads them: one at once, one late, and one whose bytes do
# not match the fingerprint the form declared. Test builds only.
#
#   bash tools/gx/field.sh [--late SECONDS] [--email ADDRESS] [--project ID] [--task TEXT]
#
# The backend comes from GX_BACKEND_URL and GX_PUBLISHABLE_KEY when set
# (the browser tests point them at their own server), else from
# `./gx backend env`. The password is GX_SEED_PASSWORD, else the demo one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
late=60
email=worker@example.test
project=a3000000-0000-4000-8000-000000000001
task="Framing exterior walls (sent by ./gx field)"

usage() {
  echo "usage: bash tools/gx/field.sh [--late SECONDS] [--email ADDRESS] [--project ID] [--task TEXT]" >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --late) [ $# -ge 2 ] || usage; late=$2; shift 2 ;;
    --email) [ $# -ge 2 ] || usage; email=$2; shift 2 ;;
    --project) [ $# -ge 2 ] || usage; project=$2; shift 2 ;;
    --task) [ $# -ge 2 ] || usage; task=$2; shift 2 ;;
    -h | --help) usage ;;
    *) echo "field: unknown option $1" >&2; usage ;;
  esac
done
[[ "$late" =~ ^[0-9]{1,5}$ ]] || { echo "field: --late takes a whole number of seconds (at most 99999)." >&2; exit 2; }

if [ -z "${GX_BACKEND_URL:-}" ] || [ -z "${GX_PUBLISHABLE_KEY:-}" ]; then
  env_lines=$("$root/gx" backend env) || { echo "field: the local backend is not set up; run ./gx backend start first." >&2; exit 1; }
  GX_BACKEND_URL=$(sed -n 's/^GX_BACKEND_URL=//p' <<<"$env_lines" | head -n 1)
  GX_PUBLISHABLE_KEY=$(sed -n 's/^GX_PUBLISHABLE_KEY=//p' <<<"$env_lines" | head -n 1)
fi

export GX_BACKEND_URL GX_PUBLISHABLE_KEY
export GX_FIELD_EMAIL=$email GX_FIELD_PROJECT=$project GX_FIELD_TASK=$task GX_FIELD_LATE=$late
export GX_FIELD_PASSWORD=${GX_SEED_PASSWORD:-gantrex-dev}

exec node --input-type=module - <<'EOF'
import { createHash, randomUUID } from 'node:crypto';
import zlib from 'node:zlib';

const base = process.env.GX_BACKEND_URL.replace(/\/+$/, '');
const key = process.env.GX_PUBLISHABLE_KEY;
const lateSeconds = Number(process.env.GX_FIELD_LATE);
const TIME_LIMIT_MS = 30_000;

function fail(sentence) {
  console.error(`field: ${sentence}`);
  process.exit(1);
}

async function call(path, { method = 'POST', token, body, headers = {} } = {}) {
  let response;
  try {
    response = await fetch(base + path, {
      method,
      headers: {
        apikey: key,
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(body instanceof Uint8Array ? {} : { 'Content-Type': 'application/json' }),
        ...headers,
      },
      body: body === undefined ? undefined : body instanceof Uint8Array ? body : JSON.stringify(body),
      signal: AbortSignal.timeout(TIME_LIMIT_MS),
    });
  } catch (error) {
    fail(`the backend at ${base} did not answer (${error.message}).`);
  }
  const text = await response.text();
  let answer = null;
  try {
    answer = text ? JSON.parse(text) : null;
  } catch {
    answer = text;
  }
  return { ok: response.ok, status: response.status, answer };
}

const why = (answer) => answer?.message ?? answer?.msg ?? answer?.error_description ?? answer?.error ?? JSON.stringify(answer);

// A small real picture: a 2 × 2 PNG in one colour of its own, so the three
// files have fingerprints of their own.
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function picture(shade) {
  const header = Buffer.from([0, 0, 0, 2, 0, 0, 0, 2, 8, 2, 0, 0, 0]);
  const row = [0, shade, 120, 200 - shade, shade, 120, 200 - shade];
  const pixels = zlib.deflateSync(Buffer.from([...row, ...row]));
  return new Uint8Array(
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header),
      chunk('IDAT', pixels),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  );
}
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

const email = process.env.GX_FIELD_EMAIL;
const signIn = await call('/auth/v1/token?grant_type=password', {
  body: { email, password: process.env.GX_FIELD_PASSWORD },
});
if (!signIn.ok) fail(`could not sign in as ${email}: ${why(signIn.answer)}`);
const token = signIn.answer.access_token;
const userId = signIn.answer.user?.id;
console.log(`Signed in as ${email}.`);

const memberships = await call(
  `/rest/v1/memberships?select=tenant_id,status&user_id=eq.${encodeURIComponent(userId)}`,
  { method: 'GET', token },
);
const company = Array.isArray(memberships.answer) ? memberships.answer[0]?.tenant_id : undefined;
if (!memberships.ok || !company) fail(`${email} is in no company.`);

const photos = [
  { role: 'arrives', bytes: picture(40) },
  { role: 'late', bytes: picture(80) },
  { role: 'fails', bytes: picture(120) },
].map((photo) => ({ ...photo, id: randomUUID(), sha256: sha256(photo.bytes) }));
// The failing photo declares the fingerprint of other bytes of the same size.
const failing = photos[2];
failing.bytes = picture(160);

const opId = randomUUID();
const payload = { task: process.env.GX_FIELD_TASK, hazards: ['Fall from height', 'Nail gun'], ppe: ['Hard hat', 'Boots'] };
const made = new Date();
const submission = await call('/rest/v1/rpc/field_submit_form', {
  token,
  body: {
    p_tenant_id: company,
    p_op_id: opId,
    p_project_id: process.env.GX_FIELD_PROJECT,
    p_record_type: 'flha',
    p_schema_version: 2,
    p_payload: payload,
    p_submission_hash: sha256(Buffer.from(JSON.stringify({ op_id: opId, payload }))),
    p_created_at_device: made.toISOString(),
    p_sent_at_device: new Date().toISOString(),
    p_time_zone: Intl.DateTimeFormat().resolvedOptions().timeZone,
    p_attachments: photos.map((p) => ({ id: p.id, mime: 'image/png', size_bytes: p.bytes.length, sha256: p.sha256 })),
  },
});
if (!submission.ok) fail(`the form was refused: ${why(submission.answer)}`);
const outcome = submission.answer.outcome;
console.log(
  outcome === 'held'
    ? `Sent form ${opId}; it is held for the office's review, because ${email} no longer has access.`
    : `Sent form ${opId} with 3 declared photos; it shows on Forms received within 10 seconds.`,
);
const uploads = new Map((submission.answer.uploads ?? []).map((u) => [u.id, u.path]));
if (uploads.size === 0) {
  console.log('No photo may be uploaded for it now, so none was sent.');
  process.exit(0);
}

async function upload(photo) {
  const path = uploads.get(photo.id);
  const sent = await call(`/storage/v1/object/field/${path}`, {
    token,
    body: photo.bytes,
    headers: { 'Content-Type': 'image/png', 'x-upsert': 'false' },
  });
  if (!sent.ok) fail(`photo ${photo.id} could not be uploaded: ${why(sent.answer)}`);
}

await upload(photos[0]);
console.log(`Uploaded photo ${photos[0].id}; it matches its fingerprint and should pass the check.`);
await upload(failing);
console.log(`Uploaded photo ${failing.id} with bytes that do not match its fingerprint; it should fail the check.`);
console.log(`Waiting ${lateSeconds} seconds before uploading photo ${photos[1].id} (the late one)…`);
await new Promise((resolve) => setTimeout(resolve, lateSeconds * 1000));
await upload(photos[1]);
console.log(`Uploaded the late photo ${photos[1].id}.`);
console.log('Done: Missing / failed photos lists what has not passed yet; the server checks each upload and re-checks every 5 minutes.');
EOF
