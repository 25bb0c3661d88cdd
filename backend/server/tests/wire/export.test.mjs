// The whole of a company's data in one file: the zip read back, every table
// and stored file in it, and nothing of another company.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';
import { inflateRawSync } from 'node:zlib';
import { BASE, KEY, client, sql } from './helpers.mjs';

const COMPANY = process.env.GX_WIRE_COMPANY;
const EXPENSE = process.env.GX_WIRE_EXPENSE;
const PASSWORD = process.env.GX_SEED_PASSWORD ?? 'gantrex-dev';
const OTHER = 'b1000000-0000-4000-8000-000000000000';

async function tokenOf(email) {
  const { data, error } = await client().auth.signInWithPassword({ email, password: PASSWORD });
  if (error) throw error;
  return data.session.access_token;
}

function exportOf(token, tenant) {
  return fetch(`${BASE}/functions/v1/export-company`, {
    method: 'POST',
    headers: {
      apikey: KEY,
      'Content-Type': 'application/json',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify({ tenant_id: tenant }),
  });
}

// The frames of an export answer: the zip's bytes, the progress seen, and
// how it ended.
export function readFrames(bytes) {
  const data = [];
  const progress = [];
  let end = null;
  let failure = null;
  for (let at = 0; at < bytes.length;) {
    const type = String.fromCharCode(bytes[at]);
    const size = bytes.readUInt32BE(at + 1);
    const payload = bytes.subarray(at + 5, at + 5 + size);
    at += 5 + size;
    if (type === 'D') data.push(payload);
    else if (type === 'P') progress.push(JSON.parse(payload.toString()));
    else if (type === 'F') end = JSON.parse(payload.toString());
    else if (type === 'E') failure = JSON.parse(payload.toString());
  }
  return { zip: Buffer.concat(data), progress, end, failure };
}

// Name -> contents, read through the central directory as unpacking
// programs read it.
function unzip(zip) {
  const files = new Map();
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, 'the archive has its directory');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < count; i++) {
    assert.equal(zip.readUInt32LE(at), 0x02014b50);
    const method = zip.readUInt16LE(at + 10);
    const compressedSize = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    const data = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const stored = zip.subarray(data, data + compressedSize);
    files.set(name, method === 8 ? inflateRawSync(stored) : Buffer.from(stored));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return files;
}

// Rows of a CSV file as the app writes it (quotes doubled, CRLF lines).
function csvRows(text) {
  const rows = [];
  let row = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      i++;
    } else cell += c;
  }
  return rows;
}

describe(
  'export of a whole company',
  { skip: (!process.env.GX_TEST_PGROOT || !EXPENSE) && 'needs the seeded test database' },
  () => {
    let files;
    let answer;
    const receipt = Buffer.from(`%PDF-1.4 receipt ${randomUUID()} \u0000\u00ff`, 'latin1');
    const receiptPath = `${COMPANY}/${EXPENSE}/export-${randomUUID().slice(0, 8)}.pdf`;

    before(async () => {
      const owner = await tokenOf('owner@example.test');
      const uploaded = await fetch(`${BASE}/storage/v1/object/expense-receipts/${receiptPath}`, {
        method: 'POST',
        headers: {
          apikey: KEY,
          Authorization: `Bearer ${owner}`,
          'Content-Type': 'application/pdf',
          'x-upsert': 'false',
        },
        body: receipt,
      });
      assert.equal(uploaded.status, 200, await uploaded.text());
      sql(`update public.customers set name = '=HYPERLINK("http://x.example.test","ok")'
           where id = (select id from public.customers where tenant_id = '${COMPANY}' order by id limit 1)`);
      const res = await exportOf(owner, COMPANY);
      assert.equal(res.status, 200);
      answer = readFrames(Buffer.from(await res.arrayBuffer()));
      files = unzip(answer.zip);
    });

    it('ends whole, with progress up to the total', () => {
      assert.equal(answer.failure, null);
      assert.deepEqual(answer.end, { bytes: answer.zip.length });
      const last = answer.progress.at(-1);
      assert.ok(answer.progress.length > 1);
      assert.equal(last.done, last.total);
    });

    it('opens whole in an unpacking program of its own', () => {
      // Python's zipfile reads by the directory and checks every entry's CRC.
      const dir = mkdtempSync(join(tmpdir(), 'gx-export-'));
      try {
        writeFileSync(join(dir, 'export.zip'), answer.zip);
        const read = execFileSync(
          '/usr/bin/python3',
          [
            '-c',
            `import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
print(bad if bad else "whole")
print(len(z.namelist()))
print(z.read(sys.argv[2]).hex())`,
            join(dir, 'export.zip'),
            `files/expense-receipts/${receiptPath}`,
          ],
          { encoding: 'utf8' },
        ).split('\n');
        assert.deepEqual(read.slice(0, 3), ['whole', String(files.size), receipt.toString('hex')]);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    });

    it('holds every company table with the company rows only', () => {
      const tables =
        sql(`select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
        where n.nspname = 'public' and c.relkind = 'r'
          and exists (select 1 from pg_attribute a where a.attrelid = c.oid and a.attname = 'tenant_id')
        order by 1`).split('\n');
      assert.ok(tables.length > 40);
      for (const table of [...tables, 'tenants']) {
        const csv = files.get(`tables/${table}.csv`);
        assert.ok(csv, `tables/${table}.csv is in the export`);
        const text = csv.toString('utf8');
        assert.ok(text.startsWith('\ufeff'), `${table}: byte-order mark`);
        const [header, ...rows] = csvRows(text.slice(1));
        const key = table === 'tenants' ? 'id' : 'tenant_id';
        const expected = sql(`select count(*) from public.${table} where ${key} = '${COMPANY}'`);
        assert.equal(String(rows.length), expected, `${table}: every row of the company`);
        const column = header.indexOf(key);
        assert.ok(column >= 0, `${table}: has ${key}`);
        assert.deepEqual(
          rows.filter((row) => row[column] !== COMPANY),
          [],
          `${table}: no row of another company`,
        );
      }
    });

    it('names no other company anywhere', () => {
      for (const [name, bytes] of files) {
        assert.ok(!bytes.includes(Buffer.from(OTHER)), `${name} names the other company`);
      }
    });

    it('keeps cells formula-safe and secrets out', () => {
      const customers = files.get('tables/customers.csv').toString('utf8');
      assert.ok(customers.includes(`"'=HYPERLINK(""http://x.example.test"",""ok"")"`));
      const [tagHeader] = csvRows(files.get('tables/site_tags.csv').toString('utf8').slice(1));
      assert.ok(!tagHeader.includes('key_material'));
      const [inviteHeader] = csvRows(files.get('tables/invites.csv').toString('utf8').slice(1));
      assert.ok(!inviteHeader.includes('token_hash'));
    });

    it('holds the stored files byte for byte, and the sent documents', () => {
      assert.deepEqual(files.get(`files/expense-receipts/${receiptPath}`), receipt);
      const photo = sql(`select o.id || '|' || o.name from storage.objects o
        where o.bucket_id = 'field' and o.name like '${COMPANY}/%' order by o.name limit 1`);
      if (photo) {
        const [, name] = photo.split('|');
        assert.ok(files.get(`files/field/${name}`)?.length > 0, 'a demo photo is in it');
      }
      const documents = [...files.keys()].filter((name) => name.startsWith('documents/'));
      assert.equal(
        String(documents.length),
        sql(`select count(*) from public.document_issued_revisions where tenant_id = '${COMPANY}'`),
      );
      assert.equal(typeof JSON.parse(files.get(documents[0]).toString()), 'object');
    });

    it('lists every file and column in its README', () => {
      const readme = files.get('README.txt').toString('utf8');
      for (const name of files.keys()) {
        if (name !== 'README.txt')
          assert.ok(readme.includes(name.startsWith('documents/') ? 'documents/' : name), name);
      }
      const [header] = csvRows(files.get('tables/projects.csv').toString('utf8').slice(1));
      for (const column of header) assert.ok(readme.includes(`    ${column} (`), column);
    });

    it('is refused to everyone but an owner of the company', async () => {
      const cases = [
        ['office@example.test', COMPANY, 403],
        ['owner.b@example.test', COMPANY, 403],
        [null, COMPANY, 401],
      ];
      for (const [email, tenant, status] of cases) {
        const res = await exportOf(email ? await tokenOf(email) : null, tenant);
        const body = await res.json();
        assert.equal(res.status, status, `${email}: ${JSON.stringify(body)}`);
        assert.equal(body.code, '42501');
      }
    });
  },
);
