// Every company table, read and written over the REST interface by every
// persona: nobody sees or changes anything of a company they are not an
// active member of. The table list comes from the catalogue, so a new table
// is swept the day it lands.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, it, before } from 'node:test';
import { createClient } from '@supabase/supabase-js';

const BASE = process.env.GX_TEST_BACKEND_URL;
const KEY = process.env.GX_TEST_PUBLISHABLE_KEY;
const PASSWORD = process.env.GX_SEED_PASSWORD;
if (!BASE || !KEY || !PASSWORD) throw new Error('run through ./gx test sql');

const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const COMPANY_B = 'b1000000-0000-4000-8000-000000000000';

// Whose rows each persona may see at all; everything else is foreign.
const PERSONAS = [
  { email: 'owner@example.test', companies: [COMPANY_A] },
  { email: 'office@example.test', companies: [COMPANY_A] },
  { email: 'foreman@example.test', companies: [COMPANY_A] },
  { email: 'worker@example.test', companies: [COMPANY_A] },
  { email: 'owner.b@example.test', companies: [COMPANY_B] },
  { email: 'invitee@example.test', companies: [] },
  { email: null, companies: [] },
];

function psql(sql) {
  return execFileSync('psql', ['-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1', '-c', sql], {
    encoding: 'utf8',
  }).trim();
}

// A row of every company table in both companies, as the pgTAP matrix has
// them, so that a table the seed leaves empty is swept with something to leak.
function addCompanyRows() {
  const lib = new URL('./lib/', import.meta.url).pathname;
  execFileSync(
    'psql',
    [
      '-X',
      '-q',
      '-v',
      'ON_ERROR_STOP=1',
      '-f',
      `${lib}personas.psql`,
      '-f',
      `${lib}company_rows.psql`,
    ],
    { encoding: 'utf8', env: { ...process.env, PGOPTIONS: '-c client_min_messages=warning' } },
  );
}

// Tables (and views) the page's roles can reach, with the column naming the company.
function companyRelations() {
  const rows = psql(`
    select c.relname, case when c.relname = 'tenants' then 'id' else 'tenant_id' end
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where n.nspname = 'public' and c.relkind in ('r', 'v', 'p')
      and (c.relname = 'tenants' or exists (
        select 1 from pg_attribute a where a.attrelid = c.oid and a.attname = 'tenant_id' and not a.attisdropped))
    order by 1`);
  return rows
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [name, column] = line.split('|');
      return { name, column };
    });
}

function fingerprints(relations) {
  const out = {};
  for (const { name } of relations) {
    out[name] =
      psql(`select count(*) || ':' || coalesce(md5(string_agg(t::text, '|' order by t::text)), '')
                      from public."${name}" t`);
  }
  return out;
}

class NoRealtime {
  constructor() {
    throw new Error('realtime is not used');
  }
}

async function clientFor(email) {
  const sb = createClient(BASE, KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: NoRealtime },
  });
  if (email) {
    const { error } = await sb.auth.signInWithPassword({ email, password: PASSWORD });
    if (error) throw new Error(`${email} could not sign in: ${error.message}`);
  }
  return sb;
}

describe('cross-company sweep over REST', () => {
  const relations = companyRelations();
  let before_;
  before(() => {
    assert.ok(relations.length >= 10, `expected the company tables, found ${relations.length}`);
    addCompanyRows();
    before_ = fingerprints(relations);
  });

  for (const persona of PERSONAS) {
    const who = persona.email ?? 'signed out';
    const foreign = [COMPANY_A, COMPANY_B].filter((c) => !persona.companies.includes(c));

    it(`${who} reads nothing of another company`, async () => {
      const sb = await clientFor(persona.email);
      for (const { name, column } of relations) {
        const { data, error } = await sb.from(name).select('*');
        if (error) {
          // A refusal is as good as an empty answer, but never a server fault.
          assert.ok(
            error.code !== '' && !String(error.code).startsWith('5'),
            `${name}: ${error.message}`,
          );
          continue;
        }
        for (const row of data) {
          assert.ok(
            persona.companies.includes(row[column]),
            `${who} read a row of ${name} from company ${row[column]}`,
          );
        }
        for (const company of foreign) {
          const { count } = await sb
            .from(name)
            .select('*', { count: 'exact', head: true })
            .eq(column, company);
          assert.equal(count ?? 0, 0, `${who} counted rows of ${name} in ${company}`);
        }
      }
    });

    it(`${who} changes nothing of another company`, async () => {
      const sb = await clientFor(persona.email);
      for (const { name, column } of relations) {
        for (const company of foreign) {
          const upd = await sb
            .from(name)
            .update({ [column]: company })
            .eq(column, company)
            .select();
          assert.ok(upd.error || upd.data.length === 0, `${who} updated ${name} of ${company}`);
          const del = await sb.from(name).delete().eq(column, company).select();
          assert.ok(
            del.error || del.data.length === 0,
            `${who} deleted from ${name} of ${company}`,
          );
          const ins = await sb.from(name).insert({ [column]: company });
          assert.ok(ins.error, `${who} inserted into ${name} for ${company}`);
        }
      }
    });
  }

  it('left every table exactly as it was', () => {
    assert.deepEqual(fingerprints(relations), before_);
  });
});
