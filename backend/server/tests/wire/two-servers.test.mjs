// Two server processes against one database serve the same companies, and
// their background jobs never do the same work twice: each round of the
// field photo check holds the job's database lock, so a photo is checked
// once however many servers see it arrive.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { KEY, eventually, serviceToken, sql, startServer } from './helpers.mjs';

const COMPANY = process.env.GX_WIRE_COMPANY;

// The job's two functions stood in for, counting every check, and timing
// each round's look for work (made slow on purpose, so that rounds of two
// servers would overlap if nothing kept them apart) with the database
// connection it ran on.
const STAND_INS = `
create table if not exists app.wire_two_photos (
  id uuid primary key, storage_path text not null, size_bytes bigint, sha256 text, finished_at timestamptz);
create table if not exists app.wire_two_checks (photo uuid);
create table if not exists app.wire_two_rounds (
  id serial primary key, backend integer, started timestamptz, ended timestamptz);
drop function if exists app.field_photos_due(integer);
drop function if exists app.field_photo_finish(uuid, text);
create function app.field_photos_due(p_limit integer)
returns table (id uuid, storage_path text, mime text, size_bytes bigint, sha256 text)
language plpgsql volatile security definer set search_path = ''
as $$
declare
  v_round integer;
begin
  insert into app.wire_two_rounds (backend, started) values (pg_backend_pid(), clock_timestamp())
    returning app.wire_two_rounds.id into v_round;
  perform pg_sleep(0.2);
  update app.wire_two_rounds set ended = clock_timestamp() where app.wire_two_rounds.id = v_round;
  return query select d.id, d.storage_path, 'image/jpeg'::text, d.size_bytes, d.sha256 from app.wire_two_photos d
  where d.finished_at is null
    and exists (select 1 from storage.objects o where o.bucket_id = 'field' and o.name = d.storage_path)
  order by d.id limit p_limit;
end
$$;
create function app.field_photo_finish(p_id uuid, p_error text) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  insert into app.wire_two_checks values (p_id);
  update app.wire_two_photos set finished_at = now() where id = p_id;
end
$$;
revoke execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text) from public;
grant execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text) to service_role;
`;

describe(
  'two server processes',
  { skip: !process.env.GX_TEST_PGROOT && 'needs the test cluster' },
  () => {
    let servers = [];
    // The job's real functions, put back as they were once the test is done.
    let originals = '';
    before(async () => {
      originals = sql(`select string_agg(pg_get_functiondef(f.oid) || E';\n'
          || format('alter function %s owner to %I;', f.oid::regprocedure, pg_get_userbyid(f.proowner)), E'\n')
        from pg_proc f where f.oid in ('app.field_photos_due(integer)'::regprocedure,
          'app.field_photo_finish(uuid, text)'::regprocedure)`);
      sql(STAND_INS);
      // Each checks every second and after each upload it takes.
      servers = await Promise.all(
        ['one', 'two'].map((name) => startServer(`two-${name}`, { GX_FIELD_CHECK_SECONDS: '1' })),
      );
    });
    after(async () => {
      await Promise.all(servers.map((server) => server.stop()));
      sql(`drop function if exists app.field_photos_due(integer);
        drop function if exists app.field_photo_finish(uuid, text);
        ${originals}
        revoke execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text)
          from public, anon, authenticated;
        grant execute on function app.field_photos_due(integer), app.field_photo_finish(uuid, text) to service_role;
        drop table if exists app.wire_two_photos, app.wire_two_checks, app.wire_two_rounds;`);
    });

    it('check each arrived photo once, whichever took the upload', async () => {
      const bytes = Buffer.from('\xff\xd8\xff\xe0 two servers, one check', 'latin1');
      const sha = createHash('sha256').update(bytes).digest('hex');
      const paths = [];
      for (let i = 0; i < 12; i++) {
        const path = `${COMPANY}/${randomUUID()}/${randomUUID()}`;
        sql(
          `insert into app.wire_two_photos values ('${path.split('/')[2]}', '${path}', ${bytes.length}, '${sha}', null)`,
        );
        paths.push(path);
      }
      // Half the photos arrive through each server, each waking its own check.
      await Promise.all(
        paths.map(async (path, i) => {
          const res = await fetch(`${servers[i % 2].url}/storage/v1/object/field/${path}`, {
            method: 'POST',
            headers: {
              apikey: KEY,
              Authorization: `Bearer ${serviceToken()}`,
              'Content-Type': 'image/jpeg',
              'x-upsert': 'false',
            },
            body: bytes,
          });
          assert.equal(res.status, 200, await res.text());
        }),
      );
      await eventually(
        () => sql('select count(*) from app.wire_two_photos where finished_at is null') === '0',
        'every photo to be checked',
      );
      // Both servers keep running rounds, each on its own connection, and no
      // two rounds ever overlap: the job's lock keeps them one at a time.
      await eventually(
        () => Number(sql('select count(distinct backend) from app.wire_two_rounds')) >= 2,
        'rounds of both servers',
      );
      await new Promise((r) => setTimeout(r, 2500));
      assert.equal(
        sql(`select count(*) from app.wire_two_rounds a join app.wire_two_rounds b
           on a.id < b.id and a.started < coalesce(b.ended, now()) and b.started < coalesce(a.ended, now())`),
        '0',
        'two rounds at once',
      );
      assert.equal(
        sql('select count(*) from app.wire_two_checks'),
        '12',
        'one check a photo, never two',
      );
    });

    it('serve the same companies', async () => {
      const reads = await Promise.all(
        servers.map(async (server) => {
          const res = await fetch(`${server.url}/rest/v1/tenants?select=id&id=eq.${COMPANY}`, {
            headers: { apikey: KEY, Authorization: `Bearer ${serviceToken()}` },
          });
          return res.json();
        }),
      );
      assert.deepEqual(reads[0], [{ id: COMPANY }]);
      assert.deepEqual(reads[1], reads[0]);
    });
  },
);
