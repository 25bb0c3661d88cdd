// The field photo check: once a photo's file arrives in bucket `field`, the
// server compares it with what its form declared and reports each photo
// through the database. The two database functions are stood in for here
// with the same signatures, over a table of declared photos.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { KEY, eventually, serviceToken, sql, startServer } from './helpers.mjs';

const COMPANY = process.env.GX_WIRE_COMPANY;

const STAND_INS = `
create table if not exists app.wire_declared_photos (
  id uuid primary key,
  storage_path text not null,
  mime text,
  size_bytes bigint,
  sha256 text,
  result text,
  finished_at timestamptz
);
drop function if exists app.field_photos_due(integer);
drop function if exists app.field_photo_finish(uuid, text);
create function app.field_photos_due(p_limit integer)
returns table (id uuid, storage_path text, mime text, size_bytes bigint, sha256 text)
language sql stable security definer set search_path = ''
as $$
  select d.id, d.storage_path, d.mime, d.size_bytes, d.sha256 from app.wire_declared_photos d
  where d.finished_at is null
    and exists (select 1 from storage.objects o where o.bucket_id = 'field' and o.name = d.storage_path)
  order by d.id limit p_limit
$$;
create function app.field_photo_finish(p_id uuid, p_error text) returns void
language sql security definer set search_path = ''
as $$
  update app.wire_declared_photos set result = coalesce(p_error, 'complete'), finished_at = now() where id = p_id
$$;
revoke execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text) from public;
grant execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text) to service_role;
`;

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Declares a photo as a form would and answers its storage path.
function declare({ mime, size, sha }) {
  const path = `${COMPANY}/${randomUUID()}/${randomUUID()}`;
  const quote = (v) => (v === null ? 'null' : `'${v}'`);
  sql(`insert into app.wire_declared_photos (id, storage_path, mime, size_bytes, sha256)
       values ('${path.split('/')[2]}', '${path}', ${quote(mime)}, ${size ?? 'null'}, ${quote(sha)})`);
  return path;
}

const resultOf = (path) =>
  sql(`select coalesce(result, '') from app.wire_declared_photos where storage_path = '${path}'`);

async function upload(base, path, bytes, type) {
  const res = await fetch(`${base}/storage/v1/object/field/${path}`, {
    method: 'POST',
    headers: {
      apikey: KEY,
      Authorization: `Bearer ${serviceToken()}`,
      'Content-Type': type,
      'x-upsert': 'false',
    },
    body: bytes,
  });
  assert.equal(res.status, 200, await res.text());
}

describe(
  'field photo check',
  { skip: !process.env.GX_TEST_PGROOT && 'needs the test cluster' },
  () => {
    before(() => sql(STAND_INS));

    describe('right after an upload', () => {
      // Rounds of its own only once an hour: what is checked was woken by the upload.
      let server;
      before(async () => {
        server = await startServer('field-on-upload', { GX_FIELD_CHECK_SECONDS: '3600' });
      });
      after(() => server?.stop());

      it('marks a matching photo complete and says what differs for the others', async () => {
        const bytes = Buffer.from('\xff\xd8\xff\xe0 a photo of the site', 'latin1');
        const cases = [
          [
            'matching',
            { mime: 'image/jpeg', size: bytes.length, sha: sha256(bytes) },
            /^complete$/,
          ],
          [
            'size',
            { mime: 'image/jpeg', size: bytes.length + 1, sha: sha256(bytes) },
            /bytes, not the \d+ declared\.$/,
          ],
          [
            'type',
            { mime: 'image/png', size: bytes.length, sha: sha256(bytes) },
            /its type is image\/jpeg, not the image\/png declared\.$/,
          ],
          [
            'fingerprint',
            { mime: 'image/jpeg', size: bytes.length, sha: sha256('other') },
            /SHA-256 fingerprint is not the one declared\.$/,
          ],
        ];
        const paths = cases.map(([, declared]) => declare(declared));
        for (const path of paths) await upload(server.url, path, bytes, 'image/jpeg');
        for (const [i, [why, , expected]] of cases.entries()) {
          const result = await eventually(
            () => resultOf(paths[i]),
            `the ${why} photo to be checked`,
          );
          assert.match(result, expected, why);
        }
      });
    });

    describe('every round', () => {
      let server;
      before(async () => {
        server = await startServer('field-every-second', { GX_FIELD_CHECK_SECONDS: '1' });
      });
      after(() => server?.stop());

      it('logs a failing check once and finishes the photo in a later round', async () => {
        const failures = () => server.log().match(/field photos: the check failed/g)?.length ?? 0;
        sql(`create or replace function app.field_photos_due(p_limit integer)
           returns table (id uuid, storage_path text, mime text, size_bytes bigint, sha256 text)
           language plpgsql security definer set search_path = ''
           as $$ begin raise exception 'the photo list is not there'; end $$`);
        const bytes = Buffer.from('\x89PNG a later photo', 'latin1');
        const path = declare({ mime: 'image/png', size: bytes.length, sha: sha256(bytes) });
        await upload(server.url, path, bytes, 'image/png');
        await eventually(() => failures() > 0, 'the failure to be logged');
        await new Promise((r) => setTimeout(r, 2500));
        assert.equal(failures(), 1, 'logged once while it keeps failing');
        assert.equal(resultOf(path), '');
        sql(STAND_INS);
        assert.equal(
          await eventually(() => resultOf(path), 'a later round to check the photo'),
          'complete',
        );
        assert.match(server.log(), /field photos: the check works again/);
      });
    });
  },
);
