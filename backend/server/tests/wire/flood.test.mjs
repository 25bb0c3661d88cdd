// Bounded runs of what a client with only the public key (which every copy
// of the page holds) can throw at the server: a few hundred connections for
// a few seconds, the server's memory watched while they run, and the
// requests of others still answered.
import assert from 'node:assert/strict';
import { connect } from 'node:net';
import { describe, it } from 'node:test';
import { BASE, KEY, client, eventually, rawFetch, requestFrom, serverMemory } from './helpers.mjs';

const COMPANY = process.env.GX_WIRE_COMPANY;
const MEMBER = [process.env.GX_WIRE_MEMBER_EMAIL, process.env.GX_WIRE_MEMBER_PASSWORD];
const { hostname, port } = new URL(BASE);
const MB = 1024 * 1024;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The highest resident memory of the server while `work` runs.
async function peakMemoryDuring(work) {
  let peak = serverMemory();
  let running = true;
  const sampling = (async () => {
    while (running) {
      peak = Math.max(peak, serverMemory());
      await sleep(20);
    }
  })();
  try {
    const result = await work();
    return { result, peak };
  } finally {
    running = false;
    await sampling;
  }
}

// Opens a connection, sends `head`, then `bodyBytes` of body as fast as the
// server takes them; answers what the server sent back once it closes.
function push(head, bodyBytes) {
  return new Promise((resolve) => {
    const socket = connect(Number(port), hostname);
    let received = '';
    const chunk = Buffer.alloc(256 * 1024, 120);
    socket.on('data', (d) => (received += d.toString('latin1')));
    socket.on('error', () => {});
    socket.on('close', () => resolve(received));
    socket.on('connect', async () => {
      socket.write(head);
      let sent = 0;
      while (sent < bodyBytes && !socket.destroyed) {
        const ok = socket.write(chunk.subarray(0, Math.min(chunk.length, bodyBytes - sent)));
        sent += chunk.length;
        if (!ok) await new Promise((r) => socket.once('drain', r).once('close', r));
      }
      socket.end();
    });
  });
}

async function signIn([email, password]) {
  const sb = client();
  const { data, error } = await sb.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return data.session;
}

describe('a flood with only the public key', { timeout: 120_000 }, () => {
  it('holds no upload bodies in memory: refused before them, or written to disk as they come', async (t) => {
    const session = await signIn(MEMBER);
    const before = serverMemory();
    const { result, peak } = await peakMemoryDuring(() =>
      Promise.all([
        // The key alone may add nothing: 32 bodies of 20 MB pushed anyway.
        ...[...Array(32)].map((_, i) =>
          push(
            `POST /storage/v1/object/field/${COMPANY}/flood/${Date.now()}-${i}.jpg HTTP/1.1\r\nHost: x\r\n` +
              `apikey: ${KEY}\r\nContent-Type: image/jpeg\r\nContent-Length: ${20 * MB}\r\n\r\n`,
            20 * MB,
          ),
        ),
        // A member's own uploads of 15 MB each go through meanwhile.
        ...[...Array(4)].map((_, i) =>
          push(
            `POST /storage/v1/object/wire-files/${COMPANY}/flood-${Date.now()}/${i}.jpg HTTP/1.1\r\n` +
              `Host: x\r\napikey: ${KEY}\r\nAuthorization: Bearer ${session.access_token}\r\n` +
              `Content-Type: image/jpeg\r\nContent-Length: ${15 * MB}\r\nConnection: close\r\n\r\n`,
            15 * MB,
          ),
        ),
      ]),
    );
    const refused = result.slice(0, 32);
    for (const answer of refused) assert.match(answer, /"statusCode":"403"/, answer.slice(0, 300));
    for (const answer of result.slice(32))
      assert.match(answer, /^HTTP\/1\.1 200/, answer.slice(0, 300));
    const grew = (peak - before) / MB;
    t.diagnostic(`the server grew by ${grew.toFixed(0)} MB at most`);
    assert.ok(grew < 150, `the server grew by ${grew.toFixed(0)} MB during 700 MB of uploads`);
  });

  it('keeps answering others while hundreds of slow clients hold connections', async () => {
    const slow = [];
    const timers = [];
    let closed = 0;
    for (let i = 0; i < 300; i++) {
      const socket = connect(Number(port), hostname);
      socket.on('error', () => {});
      socket.on('close', () => closed++);
      socket.on('connect', () => {
        socket.write(
          `POST /rest/v1/rpc/wire_add HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n` +
            `Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n{`,
        );
        // A byte every half second: a body that would take a day.
        timers.push(setInterval(() => socket.writable && socket.write(' '), 500));
      });
      slow.push(socket);
    }
    try {
      await sleep(1200);
      for (let i = 0; i < 30; i++) {
        const started = Date.now();
        const res = await requestFrom('127.0.0.1', 'GET', '/rest/v1/wire_clients?select=id');
        assert.equal(res.status, 200, `request ${i}: ${res.text}`);
        assert.ok(Date.now() - started < 3000, `request ${i} waited ${Date.now() - started} ms`);
      }
      // Too slow to go on: the server ends them in seconds, not when a
      // total time runs out.
      await eventually(() => closed >= 295, 'the slow clients to be dropped', 12_000);
    } finally {
      for (const timer of timers) clearInterval(timer);
      for (const socket of slow) socket.destroy();
    }
  });

  it('holds request bodies in memory only up to its budget, and says it is busy past it', async (t) => {
    const sockets = [];
    const answers = [];
    for (let i = 0; i < 80; i++) {
      const socket = connect(Number(port), hostname);
      let text = '';
      socket.on('error', () => {});
      socket.on('data', (d) => (text += d.toString('latin1')));
      socket.on('connect', () =>
        socket.write(
          `POST /rest/v1/rpc/wire_add HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n` +
            `Content-Type: application/json\r\nContent-Length: ${MB}\r\n\r\n{"a":`,
        ),
      );
      sockets.push(socket);
      answers.push(() => text);
    }
    try {
      await sleep(1500);
      const busy = answers.map((a) => a()).filter((text) => /^HTTP\/1\.1 503/.test(text));
      // 64 MB of bodies at most, of 80 declared.
      t.diagnostic(`${busy.length} of 80 refused as busy`);
      assert.ok(busy.length >= 16, `${busy.length} refused as busy`);
      assert.match(busy[0], /The server is busy\. Try again in a moment\./);
      assert.match(busy[0], /Retry-After: 1/i);
    } finally {
      for (const socket of sockets) socket.destroy();
    }
    await sleep(200);
    const res = await rawFetch('/rest/v1/rpc/wire_add', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"a":1,"b":2}',
    });
    assert.equal(await res.text(), '3');
  });

  it('holds no large answers for clients that ask and do not read', async (t) => {
    const sockets = [];
    const before = serverMemory();
    const { peak } = await peakMemoryDuring(async () => {
      for (let i = 0; i < 32; i++) {
        const socket = connect(Number(port), hostname);
        socket.on('error', () => {});
        socket.on('connect', () => {
          socket.write(
            `GET /rest/v1/wire_big?select=id,body,again:body HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n\r\n`,
          );
          socket.pause();
        });
        sockets.push(socket);
      }
      await sleep(3000);
      const res = await rawFetch('/rest/v1/wire_clients?select=id');
      assert.equal(res.status, 200);
    });
    for (const socket of sockets) socket.destroy();
    const grew = (peak - before) / MB;
    t.diagnostic(`the server grew by ${grew.toFixed(0)} MB at most`);
    assert.ok(grew < 100, `the server grew by ${grew.toFixed(0)} MB for 32 answers of 18 MB`);
  });
});
