// The game in a real browser, end to end (bridge.mjs sets the scene): a caller logs in,
// makes a character, walks with the arrow keys and quits, and the page's terminal shows what
// the end-to-end tests' caller screen shows for the same bytes; closing the page is a
// carrier loss; a caller past the last node or line is told so, and each notice says why
// the call ended; the screen on a phone.
//
//   node browser_test.mjs              every case
//   MORVEK_BROWSER_CASE=NAME node ...  one case (CTest runs each on its own)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { test } from 'node:test';

import net from 'node:net';

import {
  ARTEFACTS, Bridge, WAIT_MS, logText, playerRecord, sleep, testCard, twoEmptyRooms,
} from './bridge.mjs';

// A loopback port nothing listens on.
async function unusedPort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const ONLY = process.env.MORVEK_BROWSER_CASE || '';

function selected(name) {
  return { skip: ONLY !== '' && ONLY !== name };
}

// ---- The cases ------------------------------------------------------------------------------

test('session', selected('session'), async () => {
  const bridge = await Bridge.open('session');
  try {
    const caller = await bridge.caller();
    await caller.logInNew('Rowan Ashe', 'lantern-42');
    await caller.waitFor('Quillforge');
    const title = await caller.expectSameScreenAsTheTests('title');
    assert.ok(title.rows.some((row) => row.includes('[Castle of Morvek v1.0 - Quillforge]')),
      title.rows.join('\n'));
    caller.expectOnlyLocalRequests();

    await caller.newCharacter('merlin');
    const level = await caller.expectSameScreenAsTheTests('level');
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    await caller.page.screenshot({ path: path.join(ARTEFACTS, 'level-screen.png') });
    assert.ok(level.rows.join('\n').includes('What is thy wish, master :'));

    const walk = twoEmptyRooms(fs.readFileSync(path.join(bridge.game, 'DB', 'mazes.db')));
    for (const key of walk.keys) await caller.step(key);
    await caller.expectSameScreenAsTheTests('walked');
    await caller.type('q');
    await caller.type('y');
    await caller.waitFor('Player Rankings (Y/n) :');
    await caller.type('n');
    await caller.waitFor('Now returning to');
    await caller.waitFor('ENTER');
    await caller.expectSameScreenAsTheTests('closing');
    await caller.press('Enter');
    await caller.waitForClose();
    assert.equal(await caller.notice(), 'The call has ended.');
    await caller.expectSameScreenAsTheTests('after the call');
    caller.expectOnlyLocalRequests();

    const saved = playerRecord(bridge.game, 'Rowan Ashe');
    assert.ok(saved, 'no player record for the caller');
    assert.equal(saved.character, 'MERLIN', 'the typo taken back');
    assert.deepEqual([saved.x, saved.y], [walk.b.x, walk.b.y], 'he walked two rooms');
    assert.equal(logText(bridge.game).includes('dropped carrier'), false, logText(bridge.game));
  } finally {
    await bridge.close();
  }
});

test('closing the page is a carrier loss with save', selected('hangup'), async () => {
  const bridge = await Bridge.open('hangup');
  try {
    const caller = await bridge.caller();
    await caller.logInNew('Wren Hollow', 'candle-7');
    await caller.waitFor('Quillforge');
    await caller.newCharacter('thorn');
    const walk = twoEmptyRooms(fs.readFileSync(path.join(bridge.game, 'DB', 'mazes.db')));
    await caller.step(walk.keys[0]);
    await caller.page.close();

    const deadline = Date.now() + WAIT_MS;
    while (!logText(bridge.game).includes('dropped carrier') && Date.now() < deadline) await sleep(50);
    assert.match(logText(bridge.game), /Wren Hollow dropped carrier at /i);
    let saved = null;
    while (Date.now() < deadline) {
      saved = playerRecord(bridge.game, 'Wren Hollow');
      if (saved && saved.x === walk.a.x && saved.y === walk.a.y) break;
      await sleep(50);
    }
    assert.ok(saved, 'the character was not saved');
    assert.deepEqual([saved.x, saved.y], [walk.a.x, walk.a.y], 'saved where he stood');

    // He calls again and is where he was, his character asleep there meanwhile.
    const again = await bridge.caller();
    await again.logIn('Wren Hollow', 'candle-7');
    await again.waitFor('Quillforge');
    await again.waitFor('ENTER');
    await again.press('Enter');
    await again.waitFor('Compiled Janurary 29, 1996');
    await again.type('p');
    await again.waitFor('ENTER');
    await again.press('Enter');
    await again.waitFor('What is thy wish, master : ');
    await again.expectSameScreenAsTheTests('called again');
  } finally {
    await bridge.close();
  }
});

test('a caller past the last node is told so on the page', selected('full'), async () => {
  // Two node directories, one of them for browser callers.
  const bridge = await Bridge.open('full', { nodes: 1, gameNodes: 2, titles: testCard() });
  try {
    const first = await bridge.caller();
    await first.waitFor('Name: ');
    const second = await bridge.caller();
    await second.waitForClose();
    const rows = (await second.rows()).join('\n');
    assert.match(rows, /^Every node is in use, please call again later\.$/m, rows);
    assert.equal(await second.notice(), 'Every node is in use. Please call again later.');
    second.expectOnlyLocalRequests();

    // The first caller plays on: his title screen is the test card.
    await first.logInNew('Ash Meadow', 'bell-99', true);
    await first.waitFor('Quillforge');
    await first.waitFor('BRIGHT BLINK');
    await first.waitFor('ENTER');
    const card = await first.expectSameScreenAsTheTests('test card');
    assert.ok(card.rows.includes('┌─┬─┐ ╔═╦═╗ ╒═╕'), card.rows.join('\n'));
    assert.ok(card.rows.includes('█▄▀▌▐ ░▒▓ ■·∙ ►◄▲▼↑↓→ ☺☻♥♦♣♠'), card.rows.join('\n'));
    await first.expectDrawnAsThePc();
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    await first.page.screenshot({ path: path.join(ARTEFACTS, 'test-card.png') });
  } finally {
    await bridge.close();
  }
});

test('on a phone the screen scales and keeps its 80 x 25', selected('phone'), async () => {
  const bridge = await Bridge.open('phone');
  try {
    const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
    const caller = await bridge.caller(phone);
    await caller.logInNew('Fern Lowe', 'tinder-3');
    await caller.waitFor('Quillforge');
    await caller.waitFor('ENTER');
    for (const viewport of [phone, { ...phone, width: 844, height: 390 }]) {
      await caller.page.setViewport(viewport);
      await caller.page.waitForFunction((w) => window.innerWidth === w, { timeout: WAIT_MS }, viewport.width);
      await caller.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      const l = await caller.layout();
      const what = `${viewport.width} x ${viewport.height}: ${JSON.stringify(l)}`;
      assert.deepEqual([l.cols, l.rows], [80, 25], what);
      assert.ok(l.left >= -0.5 && l.right <= l.width + 0.5, `wider than the window, ${what}`);
      assert.ok(l.top >= -0.5 && l.bottom <= l.height + 0.5, `taller than the window, ${what}`);
      assert.ok(l.scrollWidth <= l.width, `the page scrolls sideways, ${what}`);
      // Scaled to fit one side of the window, not shrunk further.
      assert.ok(l.right - l.left >= l.width * 0.97 || l.bottom - l.top >= (l.keys ? l.keys.top : l.height) * 0.9,
        `smaller than it need be, ${what}`);
      assert.ok(l.keys, `no keys for a touch screen, ${what}`);
      assert.equal(l.turnHint, viewport.width < viewport.height
        ? 'Turn your phone sideways for a larger screen.' : '', what);
      assert.ok(l.keys.bottom <= l.height + 0.5 && l.keys.top >= l.bottom - 0.5,
        `the keys overlap the screen or leave the window, ${what}`);
    }
    await caller.page.setViewport(phone);
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    await caller.page.screenshot({ path: path.join(ARTEFACTS, 'phone-title.png') });
    // The touch keys send what the keyboard's keys send: Enter ends the title's pause.
    await caller.page.tap('#keys button[data-key="enter"]');
    await caller.waitFor('Compiled Janurary 29, 1996');
    caller.expectOnlyLocalRequests();
  } finally {
    await bridge.close();
  }
});

test('each notice says why the call ended', selected('notices'), async () => {
  // No door listens where the bridge looks for it.
  const bridge = await Bridge.open('notices', { doorPort: await unusedPort() });
  try {
    const caller = await bridge.caller();
    await caller.waitForClose();
    assert.equal(await caller.notice(), 'The game could not be reached. Please call again later.');
    assert.match(bridge.web.log(), /the door at 127\.0\.0\.1:\d+ could not be reached/);
  } finally {
    await bridge.close();
  }
  // One line (CONNECTIONS=1), taken: the next page is told so.
  const live = await Bridge.open('notices-lost', { settings: ['CONNECTIONS=1'] });
  try {
    const caller = await live.caller();
    await caller.waitFor('Name: ');
    const next = await live.caller();
    await next.waitForClose();
    assert.equal(await next.notice(), 'Every line to the game is in use. Please call again later.');
    // The bridge goes away in the middle of a call.
    process.kill(live.web.pid, 'SIGKILL');
    await caller.waitForClose();
    assert.equal(await caller.notice(), 'The connection to the game was lost.');
  } finally {
    await live.close();
  }
});

test('with a certificate the page and its websocket are https and wss only', selected('tls'), async () => {
  const bridge = await Bridge.open('tls', { tls: true });
  try {
    const caller = await bridge.caller();
    await caller.logInNew('Sable Finch', 'ember-55');
    await caller.waitFor('Quillforge');
    caller.expectOnlyLocalRequests();
    assert.ok(caller.requests.some((url) => url.startsWith('wss://')), caller.requests.join('\n'));
    // Plain http on the same port gets no page.
    const plain = await new Promise((resolve) => {
      const request = http.get(`http://127.0.0.1:${bridge.webPort}/`, (response) => {
        response.resume();
        resolve(response.statusCode);
      });
      request.on('error', () => resolve('refused'));
      request.setTimeout(WAIT_MS, () => { request.destroy(); resolve('timed out'); });
    });
    assert.notEqual(plain, 200, 'the page was served without TLS');
  } finally {
    await bridge.close();
  }
});

test('with GUEST set every browser caller plays that character without a log-in', selected('guest'), async () => {
  const bridge = await Bridge.open('guest', { guest: 'Open House' });
  try {
    const caller = await bridge.caller();
    await caller.waitFor('Quillforge');
    const seen = (await caller.received(0)).toString('latin1');
    assert.equal(seen.includes('Name: '), false, 'a log-in was asked for');
    await caller.newCharacter('visitor');
    const walk = twoEmptyRooms(fs.readFileSync(path.join(bridge.game, 'DB', 'mazes.db')));
    await caller.step(walk.keys[0]);  // nobody sleeps on the store's square
    await caller.type('q');
    await caller.type('y');
    await caller.waitFor('Player Rankings (Y/n) :');
    await caller.type('n');
    await caller.waitFor('Now returning to Harbour Lights BBS');
    await caller.press('Enter');
    await caller.waitForClose();
    assert.equal(playerRecord(bridge.game, 'Open House').character, 'VISITOR');
  } finally {
    await bridge.close();
  }
});
