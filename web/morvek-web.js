// The caller's terminal in a browser: xterm.js at 80 x 25 with the PC's sixteen colours,
// connected by a websocket to the door behind this page's own address. The door sends UTF-8
// (the glyphs of its CP437 screens) and ANSI escape sequences; the caller's keys go back as
// a terminal sends them (the cursor keys as ESC [ A to D, Backspace as DEL, Enter as CR).
'use strict';

(function () {
  const COLUMNS = 80;
  const ROWS = 25;
  const FONT = '"Morvek Mono", monospace';
  const FONT_SIZE = 16;

  // The PC text screen's palette, in ANSI order: 30-37 (and 40-47), then bold 30-37.
  const THEME = {
    foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa', cursorAccent: '#000000',
    selectionBackground: '#5555ff',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55',
    brightYellow: '#ffff55', brightBlue: '#5555ff', brightMagenta: '#ff55ff',
    brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  // What a terminal sends for the keys of the touch-screen bar. In the application cursor
  // mode (which the game does not use) the cursor keys are ESC O A to D, as xterm.js sends.
  const CURSOR_KEYS = { up: 'A', down: 'B', right: 'C', left: 'D' };
  const PLAIN_KEYS = { backspace: '\x7f', enter: '\r' };

  // Blinking text, which xterm.js keeps as an attribute but does not draw: while blinking is
  // on, every SGR sequence is followed by a foreground from the extended palette, number
  // 16 + 8 * foreground + background (16 to 143, the foreground's brightness included), and
  // the page switches those entries between the foreground's colour and the background's.
  // That draws alike with every renderer. Sequences may be split across websocket messages.
  class BlinkMarker {
    constructor() {
      this.pending = [];  // an escape sequence not yet complete
      this.fg = -1;       // -1: the default
      this.bg = -1;
      this.bold = false;
      this.blink = false;
      this.seen = false;  // blinking text was drawn
    }

    feed(bytes) {
      const out = [];
      for (const b of bytes) {
        if (this.pending.length === 0) {
          if (b === 0x1b) this.pending.push(b); else out.push(b);
          continue;
        }
        if (this.pending.length === 1) {
          if (b === 0x5b) {
            this.pending.push(b);  // CSI
          } else {
            this.flush(out);
            if (b === 0x1b) this.pending.push(b); else out.push(b);
          }
          continue;
        }
        this.pending.push(b);
        if (b >= 0x40 && b <= 0x7e) {
          this.finish(out);
        } else if (b < 0x20 || b > 0x7e || this.pending.length > 64) {
          this.flush(out);  // not a sequence the marker changes: xterm.js deals with it
        }
      }
      return Uint8Array.from(out);
    }

    flush(out) {
      for (const b of this.pending) out.push(b);
      this.pending = [];
    }

    finish(out) {
      const sequence = String.fromCharCode(...this.pending);
      this.pending = [];
      for (let i = 0; i < sequence.length; i++) out.push(sequence.charCodeAt(i));
      const match = /^\x1b\[([0-9;]*)m$/.exec(sequence);
      if (!match) return;
      const wasBlinking = this.blink;
      const params = match[1].split(';');
      for (let i = 0; i < params.length; i++) {
        const p = Number(params[i] || '0');
        if (p === 38 || p === 48 || p === 58) {
          // An extended colour: 5;N or 2;R;G;B, whose numbers are not attributes.
          i += params[i + 1] === '5' ? 2 : params[i + 1] === '2' ? 4 : 0;
        } else if (p === 0) {
          this.fg = this.bg = -1;
          this.bold = this.blink = false;
        } else if (p === 1) {
          this.bold = true;
        } else if (p === 22) {
          this.bold = false;
        } else if (p === 5 || p === 6) {
          this.blink = true;
        } else if (p === 25) {
          this.blink = false;
        } else if (p >= 30 && p <= 37) {
          this.fg = p - 30;
        } else if (p >= 90 && p <= 97) {
          this.fg = p - 90 + 8;
        } else if (p === 39) {
          this.fg = -1;
        } else if (p >= 40 && p <= 47) {
          this.bg = p - 40;
        } else if (p === 49) {
          this.bg = -1;
        }
      }
      let text = '';
      if (this.blink) {
        let fg = this.fg < 0 ? 7 : this.fg;
        if (this.bold && fg < 8) fg += 8;
        text = '\x1b[38;5;' + (BLINK_BASE + 8 * fg + (this.bg < 0 ? 0 : this.bg)) + 'm';
        this.seen = true;
      } else if (wasBlinking) {
        text = this.fg < 0 ? '\x1b[39m' : this.fg < 8 ? '\x1b[3' + this.fg + 'm' : '\x1b[9' + (this.fg - 8) + 'm';
      }
      for (let i = 0; i < text.length; i++) out.push(text.charCodeAt(i));
    }
  }

  // The blinking colours' two phases: the foreground shown, then the background.
  const PALETTE = [THEME.black, THEME.red, THEME.green, THEME.yellow, THEME.blue, THEME.magenta,
    THEME.cyan, THEME.white, THEME.brightBlack, THEME.brightRed, THEME.brightGreen,
    THEME.brightYellow, THEME.brightBlue, THEME.brightMagenta, THEME.brightCyan, THEME.brightWhite];
  const BLINK_BASE = 16;
  const BLINK_SHOWN = [];
  const BLINK_HIDDEN = [];
  for (let fg = 0; fg < 16; fg++) {
    for (let bg = 0; bg < 8; bg++) {
      BLINK_SHOWN.push(PALETTE[fg]);
      BLINK_HIDDEN.push(PALETTE[bg]);
    }
  }
  const BLINK_HALF_PERIOD_MS = 535;  // the PC's text blinks about twice a second

  // Why the websocket closed, as the bridge says it (bridge.h).
  const CLOSE_FULL = 4001;
  const CLOSE_NO_DOOR = 4002;
  const CLOSE_CALL_ENDED = 4003;

  const frame = document.getElementById('frame');
  const screen = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const againButton = document.getElementById('notice-again');
  const keyBar = document.getElementById('keys');
  const turnHint = document.getElementById('turn');

  const page = { terminal: null, state: 'connecting', socket: null };
  window.morvekPage = page;

  function showNotice(text, offerAgain) {
    noticeText.textContent = text;
    againButton.hidden = !offerAgain;
    notice.hidden = false;
  }

  // The room for the screen: the window less the hint and the touch keys under it.
  function room() {
    const page = document.documentElement;
    // On a phone held upright the 80 columns get under 6 pixels each: a hint says to turn it.
    turnHint.hidden = !(page.clientHeight > page.clientWidth && page.clientWidth / COLUMNS < 6);
    const below = (keyBar.offsetHeight ? keyBar.offsetHeight + 8 : 0) +
      (turnHint.hidden ? 0 : turnHint.offsetHeight + 10);
    return { width: page.clientWidth, height: Math.max(page.clientHeight - below, 1) };
  }

  // Scales the whole 80 x 25 screen to the window, keeping its proportions.
  function fit() {
    const term = page.terminal;
    const inner = screen.querySelector('.xterm-screen');
    if (!term || !inner) return;
    // A WebGL canvas that does not have the screen's pixels would draw a corner of the screen
    // only (seen in emulated phones): xterm.js's own renderer then draws instead.
    for (const canvas of inner.querySelectorAll('canvas:not(.xterm-link-layer)')) {
      if (page.dropWebgl && canvas.clientWidth > 0 &&
          Math.abs(canvas.width - canvas.clientWidth * window.devicePixelRatio) > 2) {
        page.dropWebgl();
      }
    }
    const width = inner.offsetWidth;
    const height = inner.offsetHeight;
    if (!width || !height) return;
    const space = room();
    const scale = Math.min(space.width / width, space.height / height);
    screen.style.transform = 'scale(' + scale + ')';
    // Rounded up, so that the frame never cuts off the last column or row.
    frame.style.width = Math.min(Math.ceil(width * scale), space.width) + 'px';
    frame.style.height = Math.min(Math.ceil(height * scale), space.height) + 'px';
  }
  // Whether the terminal's screen shows text matching `pattern` (the door's own refusal).
  function screenShows(term, pattern) {
    const buffer = term.buffer.active;
    for (let y = 0; y < term.rows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (line && pattern.test(line.translateToString(true))) return true;
    }
    return false;
  }

  // What the notice says when the websocket has closed with `code`.
  function closingNotice(term, opened, code) {
    if (code === CLOSE_FULL) return 'Every line to the game is in use. Please call again later.';
    if (code === CLOSE_NO_DOOR) return 'The game could not be reached. Please call again later.';
    if (!opened) return 'The game\'s server could not be reached.';
    if (code === CLOSE_CALL_ENDED) {
      return screenShows(term, /in use, please call again later\.$/)
        ? 'Every node is in use. Please call again later.' : 'The call has ended.';
    }
    return 'The connection to the game was lost.';
  }

  // Switches the blinking colours while blinking text has been drawn.
  function startBlinking(term, marker) {
    let shown = true;
    setInterval(() => {
      if (!marker.seen) return;
      shown = !shown;
      term.options.theme = { ...THEME, extendedAnsi: shown ? BLINK_SHOWN : BLINK_HIDDEN };
    }, BLINK_HALF_PERIOD_MS);
  }

  function connect(term) {
    const url = new URL('websocket', window.location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    url.hash = '';
    url.search = '';
    const socket = new WebSocket(url.href, ['binary']);
    socket.binaryType = 'arraybuffer';
    page.socket = socket;
    const marker = new BlinkMarker();
    startBlinking(term, marker);
    const encoder = new TextEncoder();
    let opened = false;

    socket.addEventListener('open', () => {
      opened = true;
      page.state = 'open';
      notice.hidden = true;
      term.options.disableStdin = false;
      term.focus();
    });
    socket.addEventListener('message', (event) => {
      const bytes = typeof event.data === 'string'
        ? encoder.encode(event.data) : new Uint8Array(event.data);
      term.write(marker.feed(bytes));
    });
    socket.addEventListener('close', (event) => {
      // What the door sent last is drawn before the screen is read for the notice.
      term.write('', () => {
        page.state = 'closed';
        term.options.disableStdin = true;
        term.blur();
        showNotice(closingNotice(term, opened, event.code), true);
      });
    });

    const send = (text) => {
      if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(text));
    };
    term.onData(send);
    term.onBinary((data) => {
      if (socket.readyState === WebSocket.OPEN) {
        socket.send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff));
      }
    });
    keyBar.addEventListener('pointerdown', (event) => {
      const button = event.target.closest('button');
      if (!button) return;
      event.preventDefault();  // keep the focus (and a phone's keyboard) where it is
      const key = button.dataset.key;
      if (key === 'keyboard') {
        term.focus();
      } else if (CURSOR_KEYS[key]) {
        send((term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + CURSOR_KEYS[key]);
      } else if (PLAIN_KEYS[key]) {
        send(PLAIN_KEYS[key]);
      }
    });
  }

  function start() {
    const term = new Terminal({
      cols: COLUMNS,
      rows: ROWS,
      fontFamily: FONT,
      fontSize: FONT_SIZE,
      lineHeight: 1,
      letterSpacing: 0,
      fontWeight: 'normal',
      fontWeightBold: 'normal',  // bold is the bright colours, as on the PC screen
      drawBoldTextInBrightColors: true,
      minimumContrastRatio: 1,
      scrollback: 0,
      cursorBlink: true,
      cursorStyle: 'underline',
      theme: { ...THEME, extendedAnsi: BLINK_SHOWN },
      disableStdin: true,
      altClickMovesCursor: false,
      rightClickSelectsWord: false,
    });
    page.terminal = term;
    term.open(screen);
    // The WebGL renderer draws the block and line glyphs itself, filling their cells without
    // seams; without WebGL the page keeps xterm.js's own renderer.
    page.renderer = 'dom';
    if (window.WebglAddon) {
      try {
        const webgl = new window.WebglAddon.WebglAddon();
        page.dropWebgl = () => {
          page.dropWebgl = null;
          webgl.dispose();
          page.renderer = 'dom';
        };
        webgl.onContextLoss(() => page.dropWebgl && page.dropWebgl());
        term.loadAddon(webgl);
        page.renderer = 'webgl';
      } catch (error) {
        page.renderer = 'dom';
      }
    }
    fit();
    window.addEventListener('resize', fit);
    againButton.addEventListener('click', () => window.location.reload());
    connect(term);
  }

  // The terminal measures its cells with the font, so it opens once the font is loaded.
  document.fonts.load(FONT_SIZE + 'px ' + FONT, '\u2588\u2593A').then(start, start);
})();
