// The bridge (morvek-web serve as installed) against hostile and careless peers, without a
// browser: a door of the test's own stands behind it where the game's door would only get
// in the way. The Origin check, the header deadline, the limit on callers, a browser that
// stops reading, the browser's address handed to the door (to the game's door too), and
// DOOR settings that are not a loopback address.
//
//   MORVEK_BROWSER_CASE=NAME node bridge_test.mjs   one case (CTest runs each on its own)
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { Bridge, WAIT_MS, sleep } from './bridge.mjs';

const require = createRequire(path.join(process.env.MORVEK_SOURCE_DIR, 'web', 'package.json'));
const WebSocket = require('ws');

const ONLY = process.env.MORVEK_BROWSER_CASE || '';
const selected = (name) => ({ skip: ONLY !== '' && ONLY !== name });

// A door that records what each connection sends it and can write without end.
class FakeDoor {
  static async open() {
    const door = new FakeDoor();
    door.connections = [];
    door.server = net.createServer((socket) => {
      const c = { socket, received: Buffer.alloc(0), written: 0 };
      socket.on('data', (d) => { c.received = Buffer.concat([c.received, d]); });
      socket.on('error', () => {});
      door.connections.push(c);
    });
    await new Promise((resolve) => door.server.listen(0, '127.0.0.1', resolve));
    door.port = door.server.address().port;
    return door;
  }

  async connection(index = 0) {
    const deadline = Date.now() + WAIT_MS;
    while (this.connections.length <= index) {
      if (Date.now() > deadline) throw new Error('the bridge never reached the door');
      await sleep(20);
    }
    return this.connections[index];
  }

  // Writes numbered bytes (0, 1, ... 250, 0, ...) as fast as the connection takes them.
  flood(c) {
    let queued = 0;
    const next = () => {
      const chunk = Buffer.alloc(64 * 1024);
      for (let i = 0; i < chunk.length; i++) chunk[i] = (queued + i) % 251;
      queued += chunk.length;
      const more = c.socket.write(chunk, () => { c.written += chunk.length; });
      if (more) setImmediate(next); else c.socket.once('drain', next);
    };
    next();
  }

  close() {
    for (const c of this.connections) c.socket.destroy();
    this.server.close();
  }
}

// A websocket to the bridge as the page opens it; `origin` null sends none.
function openSocket(bridge, { origin = bridge.url.replace(/\/$/, ''), localAddress } = {}) {
  const ws = new WebSocket(`ws://127.0.0.1:${bridge.webPort}/websocket`, ['binary'],
    { ...(origin ? { origin } : {}), localAddress });
  ws.result = new Promise((resolve) => {
    ws.on('open', () => resolve({ open: true }));
    ws.on('unexpected-response', (request, response) => resolve({ status: response.statusCode }));
    ws.on('error', (error) => resolve({ error: error.message }));
  });
  ws.closed = new Promise((resolve) => ws.on('close', (code, reason) => resolve({ code, reason: `${reason}` })));
  return ws;
}

// Resolves when the other side closes `socket`, with the milliseconds it took.
function closedAfter(socket) {
  const start = Date.now();
  return new Promise((resolve) => {
    socket.on('close', () => resolve(Date.now() - start));
    socket.on('error', () => {});
    socket.on('data', () => {});
  });
}

function residentKb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]);
}

async function withFakeDoor(name, settings, body) {
  const door = await FakeDoor.open();
  const bridge = await Bridge.open(name, { settings, doorPort: door.port });
  try {
    await body(bridge, door);
  } finally {
    door.close();
    await bridge.close();
  }
}

test('a websocket opens only from the page itself or an origin the sysop lists', selected('origin'), async () => {
  await withFakeDoor('origin', ['ORIGINS="https://bbs.example.org http://[2001:db8::1]:8080"'], async (bridge) => {
    const cases = [
      { origin: undefined, open: true },  // the page's own
      { origin: 'https://bbs.example.org', open: true },
      { origin: 'http://[2001:db8::1]:8080', open: true },
      { origin: 'http://evil.example', open: false },
      { origin: `http://127.0.0.1:${bridge.webPort}.evil.example`, open: false },
      { origin: 'null', open: false },
      { origin: null, open: false },
    ];
    for (const c of cases) {
      const ws = openSocket(bridge, c.origin === undefined ? {} : { origin: c.origin });
      const result = await ws.result;
      assert.deepEqual(result, c.open ? { open: true } : { status: 403 }, `origin ${c.origin}`);
      ws.terminate();
    }
    assert.match(bridge.web.log(), /refused, a websocket from a page of http:\/\/evil\.example/);
  });
});

test('a request whose headers are late is cut off; the page and callers are not', selected('headers'), async () => {
  await withFakeDoor('headers', ['HEADER_TIMEOUT=1'], async (bridge) => {
    const caller = openSocket(bridge);
    assert.deepEqual(await caller.result, { open: true });
    const silent = net.connect(bridge.webPort, '127.0.0.1');
    const silentClosed = closedAfter(silent);
    // One byte of the headers every 200 ms, never their end.
    const trickle = net.connect(bridge.webPort, '127.0.0.1');
    const trickleClosed = closedAfter(trickle);
    const header = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ' + 'a'.repeat(100);
    let at = 0;
    const timer = setInterval(() => { if (!trickle.destroyed) trickle.write(header[at++ % header.length]); }, 200);
    try {
      const page = await fetch(bridge.url);
      assert.equal(page.status, 200);
      const [silentMs, trickleMs] = await Promise.all([silentClosed, trickleClosed]);
      for (const ms of [silentMs, trickleMs]) assert.ok(ms >= 800 && ms < 3500, `closed after ${ms} ms`);
    } finally {
      clearInterval(timer);
    }
    // The caller's websocket outlives the deadline.
    assert.equal(caller.readyState, WebSocket.OPEN);
    caller.close();
  });
});

test('past CONNECTIONS callers a page is told every line is in use', selected('limit'), async () => {
  await withFakeDoor('limit', ['CONNECTIONS=2'], async (bridge, door) => {
    const first = openSocket(bridge);
    const second = openSocket(bridge);
    assert.deepEqual(await first.result, { open: true });
    assert.deepEqual(await second.result, { open: true });
    const third = openSocket(bridge);
    assert.deepEqual(await third.result, { open: true });
    assert.deepEqual(await third.closed, { code: 4001, reason: 'every line is in use' });
    await door.connection(1);
    assert.equal(door.connections.length, 2, 'the third page reached the door');
    // A line that frees up takes the next caller.
    first.close();
    await first.closed;
    await sleep(100);
    const fourth = openSocket(bridge);
    assert.deepEqual(await fourth.result, { open: true });
    await door.connection(2);
    fourth.close();
    second.close();
  });
});

test('a browser that stops reading stops the bridge reading the door', selected('backpressure'), async () => {
  await withFakeDoor('backpressure', [], async (bridge, door) => {
    const ws = openSocket(bridge);
    assert.deepEqual(await ws.result, { open: true });
    let received = 0;
    let inOrder = true;
    ws.on('message', (data) => {
      for (const b of data) {
        if (b !== received % 251) inOrder = false;
        received++;
      }
    });
    const c = await door.connection();
    const before = residentKb(bridge.webPid());
    door.flood(c);
    await sleep(300);
    assert.ok(received > 0, 'nothing came through');
    ws.pause();  // the browser reads no more

    // The door's writes stall once the buffers on the way are full.
    let last = -1;
    const deadline = Date.now() + WAIT_MS;
    while (c.written !== last) {
      if (Date.now() > deadline) throw new Error(`the door still writes: ${c.written} bytes`);
      last = c.written;
      await sleep(1000);
    }
    const grown = residentKb(bridge.webPid()) - before;
    assert.ok(grown < 2048, `the bridge grew by ${grown} kB for a browser that does not read`);
    // Socket buffers on the way, not the bridge, hold what the door wrote.
    assert.ok(c.written - received < 64 * 1024 * 1024, `${c.written - received} bytes in flight`);

    // Reading again, the browser gets every byte in order.
    ws.resume();
    const stalled = c.written;
    while (received < stalled) {
      if (Date.now() > deadline + WAIT_MS) throw new Error(`${received} of ${stalled} bytes came`);
      await sleep(50);
    }
    assert.ok(inOrder, 'bytes were lost or reordered');
    ws.terminate();
  });
});

test('the door is handed the browser\'s address before any key', selected('address'), async () => {
  await withFakeDoor('address', [], async (bridge, door) => {
    // A browser on 127.0.0.5: the bridge itself reaches the door from 127.0.0.1.
    const ws = openSocket(bridge, { localAddress: '127.0.0.5' });
    assert.deepEqual(await ws.result, { open: true });
    const port = ws._socket.localPort;
    ws.send(Buffer.from('Rowan\r'));
    const c = await door.connection();
    const deadline = Date.now() + WAIT_MS;
    while (!c.received.includes('Rowan\r') && Date.now() < deadline) await sleep(20);
    assert.equal(c.received.toString('latin1'),
      `PROXY TCP4 127.0.0.5 127.0.0.1 ${port} ${bridge.webPort}\r\nRowan\r`);
    ws.close();
  });

  // The game's door, as its socket unit runs it, takes the address as the caller's.
  const bridge = await Bridge.open('address-door');
  try {
    const ws = openSocket(bridge, { localAddress: '127.0.0.5' });
    let text = '';
    ws.on('message', (data) => { text += data.toString('utf8'); });
    assert.deepEqual(await ws.result, { open: true });
    const deadline = Date.now() + WAIT_MS;
    while (!text.includes('Name: ') && Date.now() < deadline) await sleep(20);
    assert.ok(text.includes('Name: '), `the door's log-in never came: ${text}`);
    assert.match(bridge.door.log(), /A caller at 127\.0\.0\.5$/m);
    ws.close();
    await ws.closed;
  } finally {
    await bridge.close();
  }
});

test('DOOR takes only a literal loopback address and port', selected('door-setting'), async () => {
  const bridge = await Bridge.open('door-setting', { doorPort: 1 });
  try {
    await bridge.stopServers();
    const run = (mode, door) => new Promise((resolve) => {
      const config = path.join(bridge.dir, 'door.conf');
      fs.writeFileSync(config, `LISTEN=127.0.0.1:0\nDOOR=${door}\nGAME="${bridge.game}"\n`);
      const child = execFile(bridge.morvekWeb, [mode, '--config', config], { timeout: WAIT_MS },
        (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stderr }));
      child.stdin?.end();
      // A setting that passes starts the bridge: it is stopped once it listens.
      child.stderr.on('data', (d) => { if (`${d}`.includes('listening on')) child.kill('SIGTERM'); });
    });
    for (const door of ['127.0.0.1.nip.io:2324', '127.evil.example:2324', 'localhost:2324',
      '127.1:2324', '127.0.0.01:2324', '10.0.0.1:2324', '[::2]:2324', '127.0.0.1:0',
      '127.0.0.1:65536', '127.0.0.1']) {
      for (const mode of ['serve', 'door']) {
        const result = await run(mode, door);
        assert.equal(result.code, 1, `${mode} with DOOR=${door}: ${result.stderr}`);
        assert.match(result.stderr, /DOOR must be a loopback address and port/, `${mode} with DOOR=${door}`);
      }
    }
    for (const door of ['127.0.0.1:2324', '127.20.30.40:2324', '[::1]:2324']) {
      const result = await run('serve', door);
      assert.doesNotMatch(result.stderr, /DOOR must be/, `DOOR=${door}: ${result.stderr}`);
      assert.match(result.stderr, /listening on/, `DOOR=${door}: ${result.stderr}`);
    }
  } finally {
    await bridge.close();
  }
});
