// What a caller in a browser costs and waits for, through the real bridge (the installed
// page in headless Chromium, the bridge, the door in UTF-8 mode as its socket unit runs it):
// the bytes and websocket frames of a full level screen (the R key redraws it, ten times),
// and the time from an arrow key in the page to the change on its screen, over 100 steps.
// Prints rows of "measure<TAB>result<TAB>target" for scripts/bench.
//
//   MORVEK_BUILD_DIR=build-bench MORVEK_SOURCE_DIR=. node bench/web/web_bench.mjs
import { Bridge, sleep, twoEmptyRooms } from '../../tests/browser/bridge.mjs';
import fs from 'node:fs';
import path from 'node:path';

const REDRAWS = 10;
const STEPS = 100;
const PROMPT = 'What is thy wish, master : ';

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Waits until no message has come for `ms`.
async function quiet(caller, ms = 250) {
  let last = -1;
  for (;;) {
    const count = await caller.page.evaluate(() => window.morvekReceived.length);
    if (count === last) return;
    last = count;
    await sleep(ms);
  }
}

const received = (caller) => caller.page.evaluate(() => ({
  frames: window.morvekReceived.length,
  bytes: window.morvekReceived.reduce((sum, chunk) => sum + chunk.length, 0),
}));

const bridge = await Bridge.open('bench');
try {
  const caller = await bridge.caller();
  await caller.logInNew('Bench Walker', 'pace-1234');
  await caller.waitFor('Quillforge');
  await caller.newCharacter('pacer');
  await quiet(caller);

  const bytes = [];
  const frames = [];
  for (let i = 0; i < REDRAWS; i++) {
    const before = await received(caller);
    await caller.type('r');
    await caller.waitFor(PROMPT);
    await quiet(caller);
    const after = await received(caller);
    bytes.push(after.bytes - before.bytes);
    frames.push(after.frames - before.frames);
  }

  // From the keydown of an arrow to the first time the terminal draws after the door's answer.
  await caller.page.evaluate(() => {
    const page = window.morvekPage;
    const state = { start: 0, answered: false, waiting: false, samples: [], answers: [] };
    window.morvekLatency = state;
    document.querySelector('#screen textarea').addEventListener('keydown', (event) => {
      if (!event.key.startsWith('Arrow')) return;
      state.start = performance.now();
      state.answered = false;
      state.waiting = true;
    }, true);
    page.socket.addEventListener('message', () => {
      if (!state.waiting || state.answered) return;
      state.answered = true;
      state.answers.push(performance.now() - state.start);
    });
    page.terminal.onRender(() => {
      if (!state.waiting || !state.answered) return;
      state.samples.push(performance.now() - state.start);
      state.waiting = false;
    });
  });
  const walk = twoEmptyRooms(fs.readFileSync(path.join(bridge.game, 'DB', 'mazes.db')));
  const back = { ArrowUp: 'ArrowDown', ArrowDown: 'ArrowUp', ArrowLeft: 'ArrowRight', ArrowRight: 'ArrowLeft' };
  for (let i = 0; i < STEPS; i++) {
    const key = i % 2 === 0 ? walk.keys[0] : back[walk.keys[0]];
    await caller.press(key);
    await caller.waitFor(PROMPT);
    // An encounter (with a harmless monster) takes two Enters; without one they are ignored.
    await caller.press('Enter', 'Enter');
    await quiet(caller, 120);
  }
  const { samples, answers } = await caller.page.evaluate(() => window.morvekLatency);
  if (samples.length < STEPS) throw new Error(`only ${samples.length} of ${STEPS} steps were timed`);

  const row = (measure, result, target = '') => console.log(`${measure}\t${result}\t${target}`);
  row('full level screen through the browser bridge (websocket, UTF-8), median of 10',
    `${median(bytes)} bytes in ${median(frames)} frames`);
  const figure = (values) => `${median(values).toFixed(1)} / ${Math.max(...values).toFixed(1)} ms`;
  row(`arrow key in the page to the change on its screen, ${STEPS} steps (median / slowest)`,
    figure(samples));
  row(`arrow key in the page to the door's answer arriving there (median / slowest)`,
    figure(answers));
} finally {
  await bridge.close();
}
