// The bridge without a browser, beside websockify: a websocket client sends one byte at a
// time to a door that echoes it, and times each round trip; then 50 callers connect at once
// and the bridge's memory (its processes' resident memory, websockify forking one for each
// connection) is divided among them. Both bridges carry the same echo door on loopback.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const BUILD = process.env.MORVEK_BUILD_DIR;
const require = createRequire(path.join(process.env.MORVEK_SOURCE_DIR, 'web', 'package.json'));
const WebSocket = require('ws');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const TRIPS = 500;
const CALLERS = 50;

const door = net.createServer((socket) => { socket.on('data', (d) => socket.write(d)); socket.on('error', () => {}); });
await new Promise((resolve) => door.listen(0, '127.0.0.1', resolve));
const doorPort = door.address().port;

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Resident memory of `pid` and its children, in kB.
function treeKb(pid) {
  let total = 0;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
      const ppid = Number(/PPid:\s+(\d+)/.exec(status)[1]);
      if (Number(entry) === pid || ppid === pid) total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] || 0);
    } catch {}
  }
  return total;
}

function open(port) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/websocket`, ['binary'], { origin: `http://127.0.0.1:${port}` });
  return new Promise((resolve, reject) => { ws.on('open', () => resolve(ws)); ws.on('error', reject); });
}

async function measure(name, command, args, port) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  for (let i = 0; i < 200; i++) {
    const up = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => { s.destroy(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (up) break;
    await sleep(50);
  }
  try {
    const ws = await open(port);
    const times = [];
    let pending = null;
    ws.on('message', (data) => { if (pending && data.includes(0x61)) { const p = pending; pending = null; p(); } });
    await sleep(200);
    for (let i = 0; i < TRIPS; i++) {
      const start = process.hrtime.bigint();
      await new Promise((resolve) => { pending = resolve; ws.send(Buffer.from('a')); });
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    ws.close();
    times.sort((a, b) => a - b);
    await sleep(300);
    const before = treeKb(child.pid);
    const callers = [];
    for (let i = 0; i < CALLERS; i++) callers.push(await open(port));
    await sleep(1000);
    const after = treeKb(child.pid);
    for (const c of callers) c.terminate();
    return { name, median: times[Math.floor(TRIPS / 2)], p99: times[Math.floor(TRIPS * 0.99)], perCaller: (after - before) / CALLERS, base: before };
  } finally {
    try { process.kill(-child.pid, 'SIGTERM'); } catch {}
    await sleep(300);
  }
}

const ourPort = await freePort();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'morvek-bridge-bench-'));
const results = [await measure('the bridge', path.join(BUILD, 'web', 'morvek-web-bridge'),
  ['--listen', `127.0.0.1:${ourPort}`, '--web', path.join(BUILD, 'web-page'), '--door', `127.0.0.1:${doorPort}`], ourPort)];
try {
  execFileSync('sh', ['-c', 'command -v websockify'], { stdio: 'ignore' });
  const theirPort = await freePort();
  results.push(await measure('websockify', 'websockify', ['--web', path.join(BUILD, 'web-page'),
    `127.0.0.1:${theirPort}`, `127.0.0.1:${doorPort}`], theirPort));
} catch {}
fs.rmSync(dir, { recursive: true, force: true });
door.close();
for (const r of results) {
  console.log(`websocket round trip without a browser, ${r.name} (median / 99th percentile of ${TRIPS})\t${r.median.toFixed(2)} / ${r.p99.toFixed(2)} ms\t`);
  console.log(`memory per connected caller, ${r.name} (${CALLERS} at once; at rest ${(r.base / 1024).toFixed(1)} MB)\t${r.perCaller.toFixed(0)} kB\t`);
}
process.exit(0);
