import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { client, rawFetch, signedIn } from './helpers.mjs';

const anon = client();

describe('reading tables', () => {
  it('filters, orders and pages as the grammar says', async () => {
    const cases = [
      [(q) => q.eq('id', 3), [3]],
      [(q) => q.neq('client_id', 1).order('id'), [3, 4]],
      [(q) => q.gt('id', 2).lte('id', 4).order('id', { ascending: false }), [4, 3]],
      [(q) => q.in('name', ['Deck, rear', 'Garage "B"', 'Kitchen (main)']).order('id'), [1, 2, 3]],
      [(q) => q.is('client_id', null), [5]],
      [(q) => q.not('client_id', 'is', null).order('id').range(1, 2), [2, 3]],
      [(q) => q.ilike('name', '%KITCHEN%'), [3]],
      [(q) => q.not('id', 'in', '(1,2,3)').order('id'), [4, 5]],
      [(q) => q.neq('tags', '{}').order('id'), [1, 3]],
      [
        (q) =>
          q.order('budget_cents', { ascending: false, nullsFirst: false }).order('id').limit(3),
        [3, 4, 1],
      ],
      [
        (q) => q.order('budget_cents', { ascending: true, nullsFirst: true }).order('id').limit(3),
        [2, 5, 1],
      ],
      [(q) => q.in('id', []), []],
    ];
    for (const [shape, ids] of cases) {
      const { data, error } = await shape(anon.from('wire_projects').select('id'));
      assert.equal(error, null, String(shape));
      assert.deepEqual(
        data.map((r) => r.id),
        ids,
        String(shape),
      );
    }
  });

  it('embeds one level through a foreign key, both ways', async () => {
    const { data } = await anon
      .from('wire_projects')
      .select('id,client:wire_clients(name)')
      .in('id', [1, 5])
      .order('id');
    assert.deepEqual(data, [
      { id: 1, client: { name: 'Alder' } },
      { id: 5, client: null },
    ]);
    const { data: clients } = await anon
      .from('wire_clients')
      .select('name,wire_projects(id)')
      .eq('id', 2);
    assert.deepEqual(clients, [{ name: 'Birch', wire_projects: [{ id: 3 }, { id: 4 }] }]);
    const reviewed = await rawFetch(
      '/rest/v1/wire_projects?select=id,wire_reviews(note)&wire_reviews=not.is.null',
    );
    assert.deepEqual(await reviewed.json(), [{ id: 3, wire_reviews: { note: 'looks good' } }]);
    const unreviewed = await rawFetch(
      '/rest/v1/wire_projects?select=id,wire_reviews(note)&wire_reviews=is.null&order=id',
    );
    assert.deepEqual(
      (await unreviewed.json()).map((r) => r.id),
      [1, 2, 4, 5],
    );
  });

  it('counts with Content-Range, on GET and HEAD', async () => {
    const { count, data, status } = await anon
      .from('wire_projects')
      .select('id', { count: 'exact' })
      .order('id')
      .range(0, 1);
    assert.equal(count, 5);
    assert.equal(data.length, 2);
    assert.equal(status, 206);
    const head = await rawFetch('/rest/v1/wire_projects?client_id=eq.2', {
      method: 'HEAD',
      headers: { Prefer: 'count=exact' },
    });
    assert.equal(head.headers.get('content-range'), '0-1/2');
    const past = await rawFetch('/rest/v1/wire_projects?offset=10', {
      headers: { Prefer: 'count=exact' },
    });
    assert.equal(past.status, 416);
    assert.equal((await past.json()).code, 'PGRST103');
    const none = await rawFetch('/rest/v1/wire_projects?id=eq.99', {
      headers: { Prefer: 'count=exact' },
    });
    assert.equal(none.headers.get('content-range'), '*/0');
  });

  it('answers single objects and refuses when not exactly one row', async () => {
    const one = await anon.from('wire_clients').select('name').eq('id', 1).single();
    assert.deepEqual(one.data, { name: 'Alder' });
    const none = await anon.from('wire_clients').select('name').eq('id', 9).single();
    assert.equal(none.status, 406);
    assert.equal(none.error.code, 'PGRST116');
  });
});

describe('refusing bad or hostile queries', () => {
  const cases = [
    ['unknown column', '/rest/v1/wire_projects?select=id,secret', 400, '42703'],
    ['unknown filter column', '/rest/v1/wire_projects?nope=eq.1', 400, '42703'],
    ['quote in a column name', '/rest/v1/wire_projects?select=id%22%2Cname', 400, 'PGRST100'],
    [
      'semicolon in select',
      '/rest/v1/wire_projects?select=id;drop%20table%20wire_clients',
      400,
      'PGRST100',
    ],
    ['comment in order', '/rest/v1/wire_projects?order=id--', 400, '42703'],
    ['unknown operator', '/rest/v1/wire_projects?id=0', 400, 'PGRST100'],
    ['bad order modifier', '/rest/v1/wire_projects?order=id.asc.nullslasttt', 400, 'PGRST100'],
    ['NUL byte', '/rest/v1/wire_projects?name=eq.a%00b', 400, 'PGRST100'],
    ['unknown table', '/rest/v1/no_such_table', 404, 'PGRST205'],
    ['negative limit', '/rest/v1/wire_projects?limit=-1', 416, 'PGRST103'],
    [
      'deep embedding',
      '/rest/v1/wire_projects?select=id,wire_clients(wire_projects(id))',
      400,
      'PGRST100',
    ],
    ['no relationship', '/rest/v1/wire_clients?select=id,wire_notes(id)', 400, 'PGRST200'],
  ];
  for (const [name, path, status, code] of cases) {
    it(name, async () => {
      const res = await rawFetch(path);
      assert.equal(res.status, status);
      const body = await res.json();
      assert.equal(body.code, code);
      assert.ok('message' in body && 'details' in body && 'hint' in body);
    });
  }

  it('treats a value full of SQL as a value', async () => {
    const { data, error } = await anon
      .from('wire_clients')
      .select('id')
      .eq('name', "Alder' or '1'='1");
    assert.equal(error, null);
    assert.deepEqual(data, []);
    const { data: all } = await anon.from('wire_clients').select('id');
    assert.equal(all.length, 2);
  });

  it('refuses an oversized query string without falling over', async () => {
    const res = await rawFetch('/rest/v1/wire_projects?name=eq.' + 'x'.repeat(20000));
    assert.equal(res.status, 431);
    const after = await rawFetch('/rest/v1/wire_clients?select=id&id=eq.1');
    assert.equal(after.status, 200);
  });
});

describe('writing tables', () => {
  it('inserts one row or a list, updates and deletes with representation', async () => {
    const ins = await anon.from('wire_clients').insert({ id: 10, name: 'Cedar' });
    assert.equal(ins.status, 201);
    assert.equal(ins.data, null);
    const many = await anon
      .from('wire_clients')
      .insert([
        { id: 11, name: 'Douglas' },
        { id: 12, name: 'Elm' },
      ])
      .select();
    assert.equal(many.status, 201);
    assert.deepEqual(
      many.data.map((r) => r.name),
      ['Douglas', 'Elm'],
    );
    const upd = await anon.from('wire_clients').update({ name: 'Fir' }).eq('id', 11).select();
    assert.equal(upd.status, 200);
    assert.deepEqual(upd.data, [{ id: 11, name: 'Fir' }]);
    const plain = await rawFetch('/rest/v1/wire_clients?id=eq.12', {
      method: 'PATCH',
      headers: { 'Content-Type': 'application/json', Prefer: 'return=minimal' },
      body: JSON.stringify({ name: 'Elm 2' }),
    });
    assert.equal(plain.status, 204);
    assert.equal(plain.headers.get('content-range'), '0-0/*');
    const del = await anon.from('wire_clients').delete().in('id', [10, 11, 12]).select();
    assert.equal(del.status, 200);
    assert.equal(del.data.length, 3);
    const gone = await anon.from('wire_clients').delete().eq('id', 10).select();
    assert.deepEqual(gone.data, []);
  });

  it('stores arrays and keeps defaults for keys not sent', async () => {
    const { data } = await anon
      .from('wire_projects')
      .insert({ id: 20, name: 'Tagged', tags: ['a', 'b,c'] })
      .select();
    assert.deepEqual(data[0].tags, ['a', 'b,c']);
    const { data: plain } = await anon
      .from('wire_projects')
      .insert({ id: 21, name: 'Plain' })
      .select('tags');
    assert.deepEqual(plain[0].tags, []);
    await anon.from('wire_projects').delete().in('id', [20, 21]);
  });

  it('refuses bad bodies and unknown columns', async () => {
    const cases = [
      ['POST', '/rest/v1/wire_clients', '}{ x = 2', 400, 'PGRST102'],
      ['POST', '/rest/v1/wire_clients', '', 400, 'PGRST102'],
      ['POST', '/rest/v1/wire_clients', '[{"id":30},{"id":31,"name":"x"}]', 400, 'PGRST102'],
      ['POST', '/rest/v1/wire_clients', '{"id":30,"name":"x","evil\\"col":1}', 400, 'PGRST204'],
      ['PATCH', '/rest/v1/wire_clients?id=eq.1', '{"nope":1}', 400, 'PGRST204'],
      ['POST', '/rest/v1/wire_clients', '{"id":1,"name":"again"}', 409, '23505'],
      ['POST', '/rest/v1/wire_clients', '{"id":40}', 400, '23502'],
      ['POST', '/rest/v1/wire_projects', '{"id":41,"name":"x","client_id":99}', 409, '23503'],
    ];
    for (const [method, path, body, status, code] of cases) {
      const res = await rawFetch(path, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body,
      });
      assert.equal(res.status, status, `${method} ${body}`);
      assert.equal((await res.json()).code, code, `${method} ${body}`);
    }
  });
});

describe('one transaction per request', () => {
  it('answers an error raised by the commit and keeps nothing of it', async () => {
    const bad = await rawFetch('/rest/v1/wire_links', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"id":1,"project_id":99}',
    });
    assert.equal(bad.status, 409);
    assert.equal((await bad.json()).code, '23503');
    const good = await anon.from('wire_links').insert({ id: 2, project_id: 1 }).select('id');
    assert.deepEqual(good.data, [{ id: 2 }]);
    const { data } = await anon.from('wire_links').select('id');
    assert.deepEqual(data, [{ id: 2 }]);
  });

  it('reads a table in its new shape after it changed between requests', async () => {
    const before = await anon.from('wire_shapes').select('*');
    assert.deepEqual(before.data, [{ id: 1 }]);
    // The same read again: a connection may hold on to what it learned.
    assert.deepEqual((await anon.from('wire_shapes').select('*')).data, [{ id: 1 }]);
    assert.equal((await anon.rpc('wire_widen')).error, null);
    const after = await anon.from('wire_shapes').select('*');
    assert.equal(after.error, null);
    assert.deepEqual(after.data, [{ id: 1, note: 'new' }]);
  });

  it('carries on when the database forgot what a connection prepared', async () => {
    assert.equal((await anon.from('wire_shapes').select('id')).error, null);
    assert.equal((await anon.rpc('wire_forget')).error, null);
    for (let i = 0; i < 3; i++) {
      const { data, error } = await anon.from('wire_shapes').select('id');
      assert.equal(error, null);
      assert.deepEqual(data, [{ id: 1 }]);
    }
  });
});

describe('row security per request', () => {
  it('keeps each account to its own rows and the anonymous role out', async () => {
    const a = (await signedIn('wire.a@example.test')).sb;
    const b = (await signedIn('wire.b@example.test')).sb;
    assert.equal((await a.from('wire_notes').insert({ body: 'from a' })).error, null);
    assert.equal((await b.from('wire_notes').insert({ body: 'from b' })).error, null);
    const seenByA = await a.from('wire_notes').select('body');
    assert.deepEqual(seenByA.data, [{ body: 'from a' }]);
    const changeOthers = await a
      .from('wire_notes')
      .update({ body: 'hacked' })
      .eq('body', 'from b')
      .select();
    assert.deepEqual(changeOthers.data, []);
    const seenByAnon = await anon.from('wire_notes').select('body');
    assert.deepEqual(seenByAnon.data, []);
    const forged = await b
      .from('wire_notes')
      .insert({ body: 'as a', owner_id: (await a.auth.getUser()).data.user.id });
    assert.equal(forged.status, 403);
    assert.equal(forged.error.code, '42501');
  });

  it('keeps reads that wait together apart: each its own account, answer and failure', async () => {
    // Many reads at once go to the database together; a failing one must not
    // spoil, skip or lend its identity to the others.
    const a = (await signedIn('wire.a@example.test')).sb;
    const b = (await signedIn('wire.b@example.test')).sb;
    assert.equal((await a.from('wire_notes').insert({ body: 'together a' })).error, null);
    const own = async (sb) => (await sb.from('wire_notes').select('body').order('body')).data;
    const expected = { a: await own(a), b: await own(b), anon: [] };
    assert.ok(expected.a.length > 0 && expected.b.length > 0);
    const reads = [];
    for (let i = 0; i < 40; i++) {
      reads.push(own(a).then((data) => ['a', data]));
      reads.push(own(b).then((data) => ['b', data]));
      reads.push(own(anon).then((data) => ['anon', data]));
      reads.push(
        rawFetch('/rest/v1/wire_projects?select=id&id=eq.not-a-number').then(async (res) => [
          'bad',
          [res.status, (await res.json()).code],
        ]),
      );
    }
    for (const [who, answer] of await Promise.all(reads))
      assert.deepEqual(answer, who === 'bad' ? [400, '22P02'] : expected[who], who);
  });

  it('answers 401 to the anonymous role and 403 to a signed-in one for missing rights', async () => {
    const res = await anon.from('wire_private').select('id');
    assert.equal(res.status, 401);
    assert.equal(res.error.code, '42501');
    const { sb } = await signedIn('wire.a@example.test');
    const signed = await sb.from('wire_private').select('id');
    assert.equal(signed.status, 403);
  });
});

describe('calling database functions', () => {
  it('shapes each kind of answer', async () => {
    assert.equal((await anon.rpc('wire_add', { a: 1, b: 2 })).data, 3);
    assert.equal((await anon.rpc('wire_hello', { p_name: 'Ann' })).data, 'Hello, Ann');
    assert.equal(
      (await anon.rpc('wire_hello', { p_name: 'Ann', p_greeting: 'Hi' })).data,
      'Hi, Ann',
    );
    const none = await anon.rpc('wire_nothing');
    assert.equal(none.status, 204);
    assert.equal(none.data, null);
    assert.deepEqual(
      (await anon.rpc('wire_range', { p_min: 2, p_max: 4 })).data.map((r) => r.id),
      [3, 4],
    );
    assert.deepEqual((await anon.rpc('wire_ints')).data, [1, 2, 3]);
    assert.deepEqual((await anon.rpc('wire_summary', { p_ids: [1, 3, 99] })).data, {
      count: 2,
      ids: [1, 3],
    });
    assert.deepEqual((await anon.rpc('wire_point')).data, { x: 10, y: 5 });
  });

  it('runs as the caller', async () => {
    assert.equal((await anon.rpc('wire_whoami')).data, 'nobody');
    const { sb, session } = await signedIn('wire.a@example.test');
    assert.equal((await sb.rpc('wire_whoami')).data, session.user.id);
  });

  it('refuses unknown functions and arguments', async () => {
    const unknown = await anon.rpc('wire_nope', {});
    assert.equal(unknown.status, 404);
    assert.equal(unknown.error.code, 'PGRST202');
    const extra = await anon.rpc('wire_add', { a: 1, b: 2, c: 3 });
    assert.equal(extra.error.code, 'PGRST202');
    const wrongMethod = await rawFetch('/rest/v1/rpc/wire_add', { method: 'DELETE' });
    assert.equal(wrongMethod.status, 405);
  });

  it('maps database refusals to status and code', async () => {
    const { sb } = await signedIn('wire.a@example.test');
    const cases = [
      ['42501', 403],
      ['P0002', 500],
      ['22023', 400],
      ['23514', 400],
      ['23503', 409],
      ['40001', 500],
      // A limit is the caller's to mend: 400 here, where the hosted service says 500.
      ['54000', 400],
      ['P0001', 400],
    ];
    for (const [code, status] of cases) {
      const { error, status: got } = await sb.rpc('wire_fail', { p_code: code });
      assert.equal(got, status, code);
      assert.equal(error.code, code);
      assert.equal(error.message, `refused: ${code}`);
      assert.equal(error.hint, 'a hint');
    }
    const asAnon = await anon.rpc('wire_fail', { p_code: '42501' });
    assert.equal(asAnon.status, 401);
  });
});
