// The game in a real browser, for the browser test and the benchmark: headless Chromium
// (driven by puppeteer-core) opens the installed page, which the bridge (morvek-web serve)
// serves and connects to the door on a loopback port, the door running for each connection as its socket unit
// starts it (systemd-socket-activate in inetd mode runs the unit's command line). Nothing
// leaves the machine: Chromium resolves no other name and has no route out, and a caller
// checks every request the page made.
//
// MORVEK_BUILD_DIR and MORVEK_SOURCE_DIR name the trees; CHROMIUM and
// SOCKET_ACTIVATE the programs; CMAKE the cmake that installs the build.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const SOURCE = process.env.MORVEK_SOURCE_DIR;
const BUILD = process.env.MORVEK_BUILD_DIR;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SOCKET_ACTIVATE = process.env.SOCKET_ACTIVATE || 'systemd-socket-activate';
const CMAKE = process.env.CMAKE || 'cmake';
export const ARTEFACTS = path.join(BUILD, 'tests', 'browser-artefacts');
export const WAIT_MS = 30000;  // for any one thing to appear; generous for a loaded machine

const require = createRequire(path.join(SOURCE, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForOutput(child, text, what) {
  const deadline = Date.now() + WAIT_MS;
  while (!child.log().includes(text)) {
    if (child.exitCode !== null) throw new Error(`${what} ended (${child.exitCode}): ${child.log()}`);
    if (Date.now() > deadline) throw new Error(`${what} never said "${text}": ${child.log()}`);
    await sleep(20);
  }
}

// A program in its own process group, its output kept; stop() ends the group.
function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  child.log = () => output;
  child.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    try { process.kill(-child.pid, 'SIGTERM'); } catch { return; }
    const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch {} }, 5000);
    await ended;
    clearTimeout(timer);
  };
  return child;
}

// ---- The game's files -----------------------------------------------------------------------

const MAZE_SIZE = 1820;
const STORE = { x: 38, y: 10 };

// Cells run column by column from byte 26 of a maze record, two bytes each (wall or seen,
// content).
function cell(maze, x, y) {
  const at = 26 + (x - 1) * 46 + (y - 1) * 2;
  return { wall: maze[at], content: maze[at + 1] };
}

// Two steps from the store through empty rooms, with the arrow key of each.
export function twoEmptyRooms(mazes) {
  const level = mazes.subarray(0, MAZE_SIZE);
  const moves = [
    { key: 'ArrowUp', dx: 0, dy: -1 }, { key: 'ArrowDown', dx: 0, dy: 1 },
    { key: 'ArrowLeft', dx: -1, dy: 0 }, { key: 'ArrowRight', dx: 1, dy: 0 },
  ];
  const onGrid = (x, y) => x >= 1 && x <= 39 && y >= 1 && y <= 23;
  const open = (x, y, m) => cell(level, x + m.dx, y + m.dy).wall === 0;
  const empty = (x, y) => cell(level, x, y).content === 0x20;
  for (const m1 of moves) {
    const a = { x: STORE.x + 2 * m1.dx, y: STORE.y + 2 * m1.dy };
    if (!onGrid(a.x, a.y) || !open(STORE.x, STORE.y, m1) || !empty(a.x, a.y)) continue;
    for (const m2 of moves) {
      const b = { x: a.x + 2 * m2.dx, y: a.y + 2 * m2.dy };
      if (!onGrid(b.x, b.y) || (b.x === STORE.x && b.y === STORE.y)) continue;
      if (!open(a.x, a.y, m2) || !empty(b.x, b.y)) continue;
      return { keys: [m1.key, m2.key], a, b };
    }
  }
  throw new Error('no two empty rooms next to the store');
}

// Level 1's monsters have no hit points: an encounter costs one Enter to attack and one to
// leave the fight, and without one the level loop ignores both.
function harmlessMonsters() {
  const record = Buffer.alloc(85);
  const name = 'Harmless Shade';
  record[0] = name.length;
  record.write(name, 1, 'latin1');
  return Buffer.concat(Array(20).fill(record));
}

// A title screen (CP437, CR LF) with what the page must draw: the sixteen colours on the
// eight backgrounds, blinking text, box drawing, blocks, shades and the PC glyphs of the
// control range (but ESC, 0x1B).
export function testCard() {
  const esc = (codes) => `\x1b[${codes}m`;
  let text = esc('0') + 'Colours: ';
  for (let c = 0; c < 8; c++) text += esc(`0;3${c}`) + `${c}${c}`;
  for (let c = 0; c < 8; c++) text += esc(`1;3${c}`) + `${c + 8}`.padStart(2, '0');
  text += esc('0') + '\r\nBackgrounds: ';
  for (let c = 0; c < 8; c++) text += esc(`0;37;4${c}`) + ` ${c} `;
  text += esc('0') + '\r\n' + esc('5;33') + 'BLINKING' + esc('0') + ' steady ' +
    esc('1;5;31') + 'BRIGHT BLINK' + esc('0') + '\r\n';
  const bytes = [...Buffer.from(text, 'latin1')];
  const line = (...codes) => { bytes.push(...codes, 0x0d, 0x0a); };
  line(0xda, 0xc4, 0xc2, 0xc4, 0xbf, 0x20, 0xc9, 0xcd, 0xcb, 0xcd, 0xbb, 0x20, 0xd5, 0xcd, 0xb8);
  line(0xc3, 0xc4, 0xc5, 0xc4, 0xb4, 0x20, 0xcc, 0xcd, 0xce, 0xcd, 0xb9, 0x20, 0xc6, 0xcd, 0xb5);
  line(0xc0, 0xc4, 0xc1, 0xc4, 0xd9, 0x20, 0xc8, 0xcd, 0xca, 0xcd, 0xbc, 0x20, 0xd4, 0xcd, 0xbe);
  line(0xdb, 0xdc, 0xdf, 0xdd, 0xde, 0x20, 0xb0, 0xb1, 0xb2, 0x20, 0xfe, 0xfa, 0xf9, 0x20,
    0x10, 0x11, 0x1e, 0x1f, 0x18, 0x19, 0x1a, 0x20, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06);
  line(0x80, 0x82, 0x84, 0x8e, 0x94, 0x99, 0x9a, 0xa4, 0xa5, 0xe0, 0xe1, 0xe3, 0xf1, 0xf2, 0xf3, 0xf6, 0xf8, 0xfb, 0xfd);
  return Buffer.from(bytes);
}

// The player record of `name` (172 bytes each; the BBS name at 1, the character's at 27, the
// position at 69 and 70, the moves left at 88).
export function playerRecord(game, name) {
  const players = fs.readFileSync(path.join(game, 'DB', 'players.db'));
  for (let at = 0; at + 172 <= players.length; at += 172) {
    const record = players.subarray(at, at + 172);
    if (record.subarray(2, 2 + record[1]).toString('latin1').toUpperCase() === name.toUpperCase()) {
      return {
        character: record.subarray(28, 28 + record[27]).toString('latin1'),
        x: record[69], y: record[70], movesLeft: record[88] | (record[89] << 8),
      };
    }
  }
  return null;
}

export function logText(game) {
  const file = path.join(game, 'MORVEK.LOG');
  return fs.existsSync(file) ? fs.readFileSync(file, 'latin1') : '';
}

// ---- The bridge -----------------------------------------------------------------------------

// The installed page and morvek-web, a game directory, the bridge (morvek-web serve) and the
// door's socket. `settings`: more lines for web.conf. `doorPort`: a door of the test's own
// listens there, instead of the game's door socket.
export class Bridge {
  static async open(name, {
    nodes = 2, gameNodes = 2, titles = null, tls = false, guest = '', settings = [], doorPort = 0,
  } = {}) {
    const bridge = new Bridge();
    bridge.dir = fs.mkdtempSync(path.join(os.tmpdir(), `morvek-browser-${name}-`));
    bridge.tls = tls;
    const prefix = path.join(bridge.dir, 'prefix');
    execFileSync(CMAKE, ['--install', BUILD, '--prefix', prefix], { stdio: 'ignore' });
    bridge.morvekWeb = path.join(prefix, 'bin', 'morvek-web');
    bridge.game = path.join(bridge.dir, 'game');
    execFileSync(path.join(prefix, 'bin', 'morvek-install'),
      ['--from', BUILD, '--nodes', String(gameNodes), bridge.game], { stdio: 'ignore' });
    fs.writeFileSync(path.join(bridge.game, 'MONSTER', 'LEVEL1.DAT'), harmlessMonsters());
    if (titles) {
      for (const file of ['title1.ans', 'title2.ans']) {
        fs.writeFileSync(path.join(bridge.game, 'ANSI', file), titles);
      }
    }
    const lines = guest ? [`GUEST="${guest}"`] : [];
    if (tls) {
      // A throwaway certificate for 127.0.0.1, the key in a file of its own.
      const cert = path.join(bridge.dir, 'cert.pem');
      const key = path.join(bridge.dir, 'key.pem');
      execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
        '-keyout', key, '-out', cert], { stdio: 'ignore' });
      lines.push(`CERT=${cert}`, `KEY=${key}`);
    }
    lines.push(...settings);
    // A free port for the door's socket, tried again should another program take it
    // meanwhile; the bridge takes a free port of its own and says which.
    for (let attempt = 1; ; attempt++) {
      bridge.doorPort = doorPort || await freePort();
      try {
        await bridge.startServers(lines, nodes, !doorPort);
        break;
      } catch (error) {
        await bridge.stopServers();
        if (attempt === 3 || doorPort) throw error;
      }
    }
    bridge.url = `${tls ? 'https' : 'http'}://127.0.0.1:${bridge.webPort}/`;
    return bridge;
  }

  // web.conf with `lines`, the door's socket on this.doorPort (unless `withDoor` is false)
  // and the bridge on a port it chooses, this.webPort.
  async startServers(lines, nodes, withDoor) {
    this.config = path.join(this.dir, 'web.conf');
    fs.writeFileSync(this.config, [
      '# written by the browser test',
      'LISTEN=127.0.0.1:0',
      `DOOR=127.0.0.1:${this.doorPort}`,
      `NODES=${nodes}`,
      `GAME="${this.game}"`,
      'BBS="Harbour Lights BBS"',
      ...lines,
      '',
    ].join('\n'));
    if (withDoor) {
      // The command line of morvek-web-door@.service as the guide gives it without systemd.
      this.door = start(SOCKET_ACTIVATE, [
        '--inetd', '--accept', `--listen=127.0.0.1:${this.doorPort}`,
        this.morvekWeb, 'door', '--config', this.config,
      ]);
      // Not by connecting: each connection would start a door.
      await waitForOutput(this.door, `Listening on 127.0.0.1:${this.doorPort}`, 'the door socket');
    }
    // The command line of morvek-web.service.
    this.web = start(this.morvekWeb, ['serve', '--config', this.config]);
    await waitForOutput(this.web, 'listening on 127.0.0.1:', 'the bridge');
    this.webPort = Number(/listening on 127\.0\.0\.1:(\d+)/.exec(this.web.log())[1]);
  }

  // The bridge's process, for its memory.
  webPid() {
    return this.web.pid;
  }

  async stopServers() {
    if (this.web) await this.web.stop();
    if (this.door) await this.door.stop();
    this.web = this.door = null;
  }

  async close() {
    if (this.browser) await this.browser.close().catch(() => {});
    await this.stopServers();
    fs.rmSync(this.dir, { recursive: true, force: true });
  }

  // Headless Chromium, started for the first caller.
  async launchBrowser() {
    if (this.browser) return;
    this.browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      userDataDir: path.join(this.dir, 'chromium'),
      timeout: 60000,
      args: [
        '--no-sandbox',  // the tests run as root in CI
        '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
        '--proxy-server=127.0.0.1:9', '--proxy-bypass-list=127.0.0.1',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-default-apps', '--disable-domain-reliability', '--no-pings',
        '--no-first-run', '--disable-features=Translate,OptimizationHints,MediaRouter',
        ...(this.tls ? ['--ignore-certificate-errors'] : []),
      ],
    });
  }

  async caller(viewport) {
    await this.launchBrowser();
    return Caller.open(this, viewport);
  }
}

// ---- A caller at the page -------------------------------------------------------------------

export class Caller {
  static async open(bridge, viewport = { width: 1024, height: 720 }) {
    const caller = new Caller();
    caller.bridge = bridge;
    caller.page = await bridge.browser.newPage();
    caller.requests = [];
    caller.failures = [];
    const cdp = await caller.page.createCDPSession();
    await cdp.send('Network.enable');
    cdp.on('Network.requestWillBeSent', (e) => caller.requests.push(e.request.url));
    cdp.on('Network.webSocketCreated', (e) => caller.requests.push(e.url));
    cdp.on('Network.loadingFailed', (e) => caller.failures.push(`${e.errorText} ${e.requestId}`));
    cdp.on('Network.responseReceived', (e) => {
      if (e.response.status >= 400) caller.failures.push(`${e.response.status} ${e.response.url}`);
    });
    caller.page.on('pageerror', (e) => caller.failures.push(`page error: ${e.message}`));
    // Everything the page receives on its websocket, kept beside what it does with it.
    await caller.page.evaluateOnNewDocument(() => {
      const received = [];
      window.morvekReceived = received;
      const Original = window.WebSocket;
      window.WebSocket = function (...args) {
        const socket = new Original(...args);
        socket.addEventListener('message', (event) => {
          if (event.data instanceof ArrayBuffer) received.push(new Uint8Array(event.data.slice(0)));
        });
        return socket;
      };
      window.WebSocket.prototype = Original.prototype;
      Object.assign(window.WebSocket, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });
    });
    await caller.page.setViewport(viewport);
    await caller.page.goto(bridge.url, { waitUntil: 'load' });
    await caller.page.waitForFunction(() => window.morvekPage && window.morvekPage.state !== 'connecting',
      { timeout: WAIT_MS });
    caller.mark = 0;
    return caller;
  }

  // What the page received since byte `from`, as text.
  async received(from = 0) {
    const base64 = await this.page.evaluate((start) => {
      const chunks = window.morvekReceived;
      let length = 0;
      for (const c of chunks) length += c.length;
      const all = new Uint8Array(length);
      let at = 0;
      for (const c of chunks) { all.set(c, at); at += c.length; }
      let text = '';
      for (let i = start; i < all.length; i++) text += String.fromCharCode(all[i]);
      return btoa(text);
    }, from);
    return Buffer.from(base64, 'base64');
  }

  // Waits until the caller's output since the previous step holds `text` (UTF-8), and
  // starts the next step after it.
  async waitFor(text) {
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      const bytes = await this.received(this.mark);
      const at = bytes.indexOf(Buffer.from(text, 'utf8'));
      if (at >= 0) {
        this.mark += at + Buffer.byteLength(text, 'utf8');
        return;
      }
      if (Date.now() > deadline) {
        throw new Error(`"${text}" never came; the screen shows:\n${(await this.rows()).join('\n')}`);
      }
      await sleep(40);
    }
  }

  async press(...keys) {
    for (const key of keys) await this.page.keyboard.press(key);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  // The terminal's rows once it has taken in all it was given.
  async rows() {
    return (await this.screen()).rows;
  }

  // The terminal's rows, colours and blink, and the bytes it was given, at one moment.
  async screen() {
    const snapshot = await this.page.evaluate(async () => {
      const term = window.morvekPage.terminal;
      await new Promise((resolve) => term.write('', resolve));
      const buffer = term.buffer.active;
      const rows = [];
      const cells = [];
      const c = buffer.getNullCell();
      for (let y = 0; y < term.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        rows.push(line.translateToString(true).replace(/ +$/, ''));
        const row = [];
        for (let x = 0; x < term.cols; x++) {
          line.getCell(x, c);
          let fg = c.isFgDefault() ? 7 : c.getFgColor();
          // Blinking text has its colour in the page's blinking range: 16 + 8 * fg + bg.
          if (c.isFgPalette() && fg >= 16 && fg < 144) fg = Math.floor((fg - 16) / 8);
          if (c.isBold() && fg < 8) fg += 8;
          const bg = c.isBgDefault() ? 0 : c.getBgColor();
          row.push([fg, bg, c.isBlink() ? 1 : 0]);
        }
        cells.push(row);
      }
      let length = 0;
      for (const chunk of window.morvekReceived) length += chunk.length;
      return { rows, cells, length, cursor: [buffer.cursorX + 1, buffer.cursorY + 1] };
    });
    return snapshot;
  }

  // Holds the page's screen against the end-to-end tests' caller screen fed the same bytes.
  async expectSameScreenAsTheTests(label) {
    const seen = await this.screen();
    const bytes = (await this.received(0)).subarray(0, seen.length);
    const file = path.join(this.bridge.dir, `${label}.bytes`);
    fs.writeFileSync(file, bytes);
    const dump = JSON.parse(execFileSync(
      path.join(BUILD, 'tests', 'browser', 'morvek_caller_screen_dump'), ['--utf8', file],
      { encoding: 'utf8' }));
    assert.deepEqual(seen.rows, dump.rows, `${label}: the rows differ`);
    for (let y = 0; y < seen.rows.length; y++) {
      for (let x = 0; x < 80; x++) {
        // A blank's colour shows as its background only.
        const blank = x >= [...seen.rows[y]].length || [...seen.rows[y]][x] === ' ';
        const [fg, bg, blink] = seen.cells[y][x];
        const [tfg, tbg, tblink] = dump.cells[y][x];
        if (!blank) {
          assert.deepEqual([fg, blink], [tfg, tblink], `${label}: colour at ${x + 1},${y + 1}`);
        }
        assert.equal(bg, tbg, `${label}: background at ${x + 1},${y + 1}`);
      }
    }
    assert.deepEqual(seen.cursor, dump.cursor, `${label}: the cursor`);
    return seen;
  }

  // Every request the page made went to the page's own address.
  expectOnlyLocalRequests() {
    const origin = new URL(this.bridge.url);
    assert.ok(this.requests.length >= 5, `the page made only ${this.requests.length} requests`);
    for (const url of this.requests) {
      if (url.startsWith('data:')) continue;
      const u = new URL(url);
      assert.equal(u.host, origin.host, `a request left the page's address: ${url}`);
      const protocols = origin.protocol === 'https:' ? ['https:', 'wss:'] : ['http:', 'ws:'];
      assert.ok(protocols.includes(u.protocol), `a request by ${u.protocol}: ${url}`);
    }
    assert.deepEqual(this.failures, [], 'requests failed or the page had errors');
  }

  // What the page draws, read back from its pixels: every cell in its colours from the PC's
  // palette, blinking text blinking (shown in some of five pictures 0.3 s apart and not in
  // others, its background kept), the full block and the line glyphs drawn without seams, in the shipped
  // font, by the WebGL renderer.
  async expectDrawnAsThePc() {
    await this.page.bringToFront();  // a page in the background draws nothing
    // A window of the screen's own size, so that its pixels are the renderer's, unscaled.
    const natural = await this.page.evaluate(() => {
      const inner = document.querySelector('#screen .xterm-screen');
      return { width: inner.offsetWidth, height: inner.offsetHeight };
    });
    const viewport = this.page.viewport();
    await this.page.setViewport(natural);
    await this.page.waitForFunction((w) => window.innerWidth === w, { timeout: WAIT_MS }, natural.width);
    const seen = await this.screen();
    // The page fits the screen to the window on its resize event, a frame or more after the
    // window changed, and a loaded machine may draw the first frames late: the canvas's box is
    // taken once it has held still for two frames, and a capture that finds a cell wrong is
    // taken again (up to three times) before it counts, so that only a fault that stays fails.
    let drawn;
    for (let attempt = 0; attempt < 3; attempt++) {
      drawn = await this.captureDrawn(seen);
      if (drawn.wrong.length === 0 && drawn.seams.length === 0) break;
      console.error(`capture ${attempt + 1}: ${drawn.wrong.length} cells and ${drawn.seams.length} seams wrong, taken again`);
      await sleep(500);
    }
    await this.page.setViewport(viewport);
    assert.equal(drawn.renderer, 'webgl', 'the block glyphs are drawn by the WebGL renderer');
    assert.deepEqual(drawn.wrong, []);
    assert.deepEqual(drawn.seams, []);
    assert.ok(drawn.blinking >= 10, `blinking cells: ${drawn.blinking}`);
    assert.match(drawn.font, /^"Morvek Mono"/);
    assert.ok(drawn.loaded, 'the shipped font is loaded');
  }

  // Five shots of the screen's canvas, 300 ms apart, read cell by cell against `seen`.
  async captureDrawn(seen) {
    const box = await this.page.evaluate(async () => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const rect = () => {
        const canvas = document.querySelector('#screen .xterm-screen canvas:not(.xterm-link-layer)');
        const r = (canvas || document.querySelector('#screen .xterm-screen')).getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      };
      let last = rect(), still = 0;
      for (let i = 0; i < 60 && still < 2; i++) {
        await frame();
        const now = rect();
        still = JSON.stringify(now) === JSON.stringify(last) ? still + 1 : 0;
        last = now;
      }
      return last;
    });
    const shots = [];
    for (let i = 0; i < 5; i++) {
      await this.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      shots.push(await this.page.screenshot({ encoding: 'base64', clip: box }));

      await sleep(300);
    }
    return this.page.evaluate(async (shots, rows, cells) => {
      const palette = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa',
        '#00aaaa', '#aaaaaa', '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff',
        '#55ffff', '#ffffff'].map((h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)));
      const images = [];
      for (const shot of shots) {
        const bitmap = new Image();  // the page's policy lets images, not fetches, read data:
        bitmap.src = `data:image/png;base64,${shot}`;
        await bitmap.decode();
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        images.push(context.getImageData(0, 0, bitmap.width, bitmap.height));
      }
      const { width, height } = images[0];
      const near = (d, i, c) => Math.abs(d[i] - c[0]) < 40 && Math.abs(d[i + 1] - c[1]) < 40 && Math.abs(d[i + 2] - c[2]) < 40;
      // A pixel at least half way from colour `bg` to `fg` (a glyph's smoothed edge).
      const toward = (d, i, fg, bg) => {
        let along = 0, span = 0;
        for (let k = 0; k < 3; k++) {
          along += (d[i + k] - bg[k]) * (fg[k] - bg[k]);
          span += (fg[k] - bg[k]) ** 2;
        }
        return along >= 0.5 * span;
      };
      const glyph = (image, x, y, fg, bg) => {
        const x0 = Math.round(x * width / 80), x1 = Math.round((x + 1) * width / 80);
        const y0 = Math.round(y * height / 25), y1 = Math.round((y + 1) * height / 25);
        for (let py = y0; py < y1; py++) {
          for (let px = x0; px < x1; px++) if (toward(image.data, (py * width + px) * 4, fg, bg)) return true;
        }
        return false;
      };
      // The pixels of cell (x, y), `inset` pixels in from its edges.
      const count = (image, x, y, colour, inset) => {
        const x0 = Math.round(x * width / 80) + inset, x1 = Math.round((x + 1) * width / 80) - inset;
        const y0 = Math.round(y * height / 25) + inset, y1 = Math.round((y + 1) * height / 25) - inset;
        let n = 0;
        for (let py = y0; py < y1; py++) {
          for (let px = x0; px < x1; px++) if (near(image.data, (py * width + px) * 4, colour)) n++;
        }
        return { n, all: (x1 - x0) * (y1 - y0) };
      };
      const wrong = [];
      let blinking = 0;
      for (let y = 0; y < 25; y++) {
        const chars = [...rows[y]];
        for (let x = 0; x < 80; x++) {
          const [fg, bg, blink] = cells[y][x];
          const ch = chars[x] || ' ';
          const where = `${ch} at ${x + 1},${y + 1}`;
          for (const image of images) {
            const back = count(image, x, y, palette[bg], 1);
            if (!'█▓'.includes(ch) && back.n < back.all * 0.3) wrong.push(`${where}: background ${bg} not drawn`);
          }
          if (ch === ' ' || fg === bg) continue;
          const shown = images.map((image) => glyph(image, x, y, palette[fg], palette[bg]));
          if (blink) {
            if (shown.every((v) => v) || !shown.some((v) => v)) wrong.push(`${where} does not blink`);
            else blinking++;
          } else if (!shown.every((v) => v)) {
            wrong.push(`${where}: colour ${fg} not drawn`);
          }
        }
      }
      // Seams: the full block fills its cell, the line of ─┬─ runs unbroken through three.
      const seams = [];
      const blockRow = rows.findIndex((r) => r.startsWith('█'));
      const lineRow = rows.findIndex((r) => r.startsWith('┌─┬─┐'));
      for (const image of images) {
        if (blockRow >= 0) {
          const block = count(image, 0, blockRow, palette[cells[blockRow][0][0]], 0);
          if (block.n !== block.all) seams.push(`█ fills ${block.n} of its ${block.all} pixels`);
        }
        if (lineRow >= 0) {
          const colour = palette[cells[lineRow][1][0]];
          const x0 = Math.round(width / 80), x1 = Math.round(4 * width / 80);
          let best = 0;
          for (let py = Math.round(lineRow * height / 25); py < Math.round((lineRow + 1) * height / 25); py++) {
            let run = 0;
            for (let px = x0; px < x1; px++) if (near(image.data, (py * width + px) * 4, colour)) run++;
            best = Math.max(best, run);
          }
          if (best !== x1 - x0) seams.push(`the line of ─┬─ is ${best} of ${x1 - x0} pixels`);
        }
      }
      return {
        wrong, seams, blinking, renderer: window.morvekPage.renderer,
        font: window.morvekPage.terminal.options.fontFamily,
        loaded: document.fonts.check('16px "Morvek Mono"'),
      };
    }, shots, seen.rows, seen.cells);
  }

  // How the screen sits in the window: the terminal's size in cells, the scaled screen's
  // box and whether the page scrolls sideways.
  async layout() {
    return this.page.evaluate(() => {
      const term = window.morvekPage.terminal;
      const box = document.querySelector('#screen .xterm-screen').getBoundingClientRect();
      const keys = document.getElementById('keys').getBoundingClientRect();
      const turn = document.getElementById('turn');
      return {
        cols: term.cols, rows: term.rows,
        left: box.left, top: box.top, right: box.right, bottom: box.bottom,
        width: window.innerWidth, height: window.innerHeight,
        scrollWidth: document.documentElement.scrollWidth,
        keys: keys.height > 0 ? { top: keys.top, bottom: keys.bottom } : null,
        turnHint: turn.hidden ? '' : turn.textContent,
      };
    });
  }

  async notice() {
    return this.page.evaluate(() => {
      const notice = document.getElementById('notice');
      return notice.hidden ? '' : document.getElementById('notice-text').textContent;
    });
  }

  async waitForClose() {
    // Polled by time, not by animation frame: a page behind another draws no frames, and its
    // state would never be looked at again; and brought to the front, since Chromium slows
    // the timers of a page behind another.
    await this.page.bringToFront();
    await this.page.waitForFunction(() => window.morvekPage.state === 'closed',
      { timeout: WAIT_MS, polling: 100 });
  }

  // The log-in of the door, for a new name: the account is made. `prompted`: the name
  // prompt has been waited for.
  async logInNew(name, password, prompted = false) {
    if (!prompted) await this.waitFor('Name: ');
    await this.type(name);
    await this.press('Enter');
    await this.waitFor('New password: ');
    await this.type(password);
    await this.press('Enter');
    await this.waitFor('The same again: ');
    await this.type(password);
    await this.press('Enter');
    await this.waitFor(`Account ${name} made.`);
  }

  async logIn(name, password) {
    await this.waitFor('Name: ');
    await this.type(name);
    await this.press('Enter');
    await this.waitFor('Password: ');
    await this.type(password);
    await this.press('Enter');
  }

  // From the title screen to the level screen of a new magician. Backspace takes back a
  // typo in his name.
  async newCharacter(characterName) {
    await this.waitFor('ENTER');
    await this.press('Enter');
    await this.waitFor('Compiled Janurary 29, 1996');
    await this.type('p');
    await this.waitFor('Character Name');
    await this.type(`${characterName}q`);
    await this.press('Backspace', 'Enter');
    await this.waitFor('is that you who enters?');
    await this.press('Enter');
    await this.waitFor('impress the babes.');
    await this.type('m');
    await this.waitFor('ENTER');
    await this.press('Enter');
    await this.waitFor('What is thy wish, master : ');
  }

  // One step with an arrow key, and the two Enters that an encounter would take.
  async step(key) {
    await this.press(key, 'Enter', 'Enter');
    await this.waitFor('What is thy wish, master : ');
  }
}

