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

  // Marks blinking text for the page's style sheet: every SGR sequence that turns blinking
  // on (5, 6) also turns on the overline (53), and one that turns it off (25) turns that off
  // (55); reset (0) clears both. Sequences may be split across websocket messages.
  class BlinkMarker {
    constructor() {
      this.pending = [];  // an escape sequence not yet complete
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
      const match = /^\x1b\[([0-9;]*)m$/.exec(sequence);
      if (!match) {
        for (let i = 0; i < sequence.length; i++) out.push(sequence.charCodeAt(i));
        return;
      }
      const params = match[1].split(';');
      const marked = [];
      for (let i = 0; i < params.length; i++) {
        const p = params[i];
        marked.push(p);
        if ((p === '38' || p === '48' || p === '58') && i + 1 < params.length) {
          // An extended colour: 5;N or 2;R;G;B, whose numbers are not attributes.
          const take = params[i + 1] === '5' ? 2 : params[i + 1] === '2' ? 4 : 0;
          for (let k = 0; k < take && i + 1 < params.length; k++) marked.push(params[++i]);
        } else if (p === '5' || p === '6' || p === '05' || p === '06') {
          marked.push('53');
        } else if (p === '25') {
          marked.push('55');
        }
      }
      const text = '\x1b[' + marked.join(';') + 'm';
      for (let i = 0; i < text.length; i++) out.push(text.charCodeAt(i));
    }
  }

  const frame = document.getElementById('frame');
  const screen = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const againButton = document.getElementById('notice-again');
  const keyBar = document.getElementById('keys');

  const page = { terminal: null, state: 'connecting', socket: null };
  window.morvekPage = page;

  function showNotice(text, offerAgain) {
    noticeText.textContent = text;
    againButton.hidden = !offerAgain;
    notice.hidden = false;
  }

  // Scales the whole 80 x 25 screen to the window, keeping its proportions.
  function fit() {
    const inner = screen.querySelector('.xterm-screen');
    if (!inner) return;
    const width = inner.offsetWidth;
    const height = inner.offsetHeight;
    if (!width || !height) return;
    const barHeight = keyBar.offsetHeight ? keyBar.offsetHeight + 8 : 0;
    const room = document.documentElement;
    const scale = Math.min(room.clientWidth / width,
                           Math.max(room.clientHeight - barHeight, 1) / height);
    screen.style.transform = 'scale(' + scale + ')';
    frame.style.width = Math.floor(width * scale) + 'px';
    frame.style.height = Math.floor(height * scale) + 'px';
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
    socket.addEventListener('close', () => {
      page.state = 'closed';
      term.options.disableStdin = true;
      term.blur();
      showNotice(opened ? 'The connection to the game has closed.'
        : 'The game could not be reached.', true);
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
      theme: THEME,
      disableStdin: true,
      altClickMovesCursor: false,
      rightClickSelectsWord: false,
    });
    page.terminal = term;
    term.open(screen);
    fit();
    window.addEventListener('resize', fit);
    againButton.addEventListener('click', () => window.location.reload());
    connect(term);
  }

  // The terminal measures its cells with the font, so it opens once the font is loaded.
  document.fonts.load(FONT_SIZE + 'px ' + FONT, '\u2588\u2593A').then(start, start);
})();
