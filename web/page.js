// page.js - the page's own thread: loads the program (its threads run in web workers), draws
// the newest frame on the canvas at a whole-number scale, hands the keys (typed and pasted) to
// the program, gives the screen's news to screen readers, shows its error boxes as a dialog and
// its end. Never blocks: the program waits, the page does not.
'use strict';

(function () {
  const page = {
    state: 'loading', // "loading" | "running" | "ended" | "unsupported"
    exitCode: null,   // the program's exit code once ended
    scale: 1,         // device pixels per VGA pixel, each way
    frames: 0,        // frames drawn on the canvas
    looks: 0,         // times the page looked for a new frame to draw
    wokenAt: 0,       // performance.now() when capture's last publication woke the page
    drawn: { at: 0, wokenAt: 0 }, // the last draw's time and the wake-up it followed
    boxOpen: false,   // an error box waits for its answer
    openBox: null,    // called by the program's worker (through the page's thread)
    announce: null,   // the same: news of the screen's text for screen readers
    announced: 0,     // news given to the live region
    pasted: 0,        // keys of pastes handed to the program
  };
  window.hallwayDash = page;

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const box = document.getElementById('box');
  const screenText = document.getElementById('screen-text');
  let program = null;       // the Emscripten module
  let keyNames = new Map(); // browser key name -> index in the program's key names

  // ------------------------------------------------------------------------------------------
  // Frames
  // ------------------------------------------------------------------------------------------

  function memory() {
    return program.wasmMemory ? program.wasmMemory.buffer : program.HEAPU8.buffer;
  }

  // The largest whole number of device pixels per VGA pixel at which the frame fits the stage.
  function fittingScale(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const across = Math.floor(stage.clientWidth * ratio / width);
    const down = Math.floor(stage.clientHeight * ratio / height);
    return Math.max(1, Math.min(across, down));
  }

  // Shows the canvas, which holds the frame one pixel per pixel, at the frame's size times the
  // scale in device pixels, placed on whole device pixels (a half-pixel offset would blur it);
  // the browser scales it without smoothing (image-rendering: pixelated), so each VGA pixel
  // is a whole block of device pixels.
  function present() {
    if (canvas.width === 0) return;
    const ratio = window.devicePixelRatio || 1;
    const scale = fittingScale(canvas.width, canvas.height);
    const width = canvas.width * scale;
    const height = canvas.height * scale;
    const left = Math.max(0, Math.floor((stage.clientWidth * ratio - width) / 2));
    const top = Math.max(0, Math.floor((stage.clientHeight * ratio - height) / 2));
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.position = 'absolute';
    canvas.style.left = left / ratio + 'px';
    canvas.style.top = top / ratio + 'px';
    page.scale = scale;
  }

  let image = null; // the canvas's pixels as RGBA bytes, kept while the frame size stays

  // Puts the rectangles of the program's copy of the canvas that the last frame changed (count
  // of them, from _web_frame_take) on the canvas. The copy is already RGBA: only the changed
  // rows are copied out of the shared memory (an ImageData cannot be shared) and drawn.
  // Returns true when the frame's size changed, so that the canvas must be placed again.
  function draw(count) {
    const width = program._web_canvas_width();
    const height = program._web_canvas_height();
    const from = new Uint8Array(memory(), program._web_canvas_pixels(), width * height * 4);
    const resized = canvas.width !== width || canvas.height !== height;
    if (resized) {
      canvas.width = width;
      canvas.height = height;
    }
    const context = canvas.getContext('2d', { alpha: false });
    if (!image || image.width !== width || image.height !== height)
      image = context.createImageData(width, height);
    const heap = new Int32Array(memory());
    for (let i = 0; i < count; i++) {
      const at = program._web_canvas_change(i) >> 2;
      const x = heap[at], y = heap[at + 1], w = heap[at + 2], h = heap[at + 3];
      for (let row = y; row < y + h; row++) {
        const left = (row * width + x) * 4;
        image.data.set(from.subarray(left, left + w * 4), left);
      }
      context.putImageData(image, 0, 0, x, y, w, h);
    }
    return resized;
  }

  // Draws the newest frame, then waits without blocking for capture to publish the next one: a
  // screen that stands still costs the browser nothing. Woken, a visible page draws at once
  // (the browser shows the canvas at its next frame; waiting for an animation frame first
  // would add most of one), a hidden one at its next animation frame, which the browser gives
  // a hidden tab only once it is shown again: a hidden page draws nothing, and capture, finding
  // no room in its ring, skips frames meanwhile. While paused, and where the browser lacks
  // Atomics.waitAsync, it looks at every animation frame (the end of a pause publishes nothing).
  function animate() {
    if (page.state !== 'running') return;
    const word = new Int32Array(memory(), program._web_frame_word_address(), 1);
    const published = Atomics.load(word, 0);
    const count = program._web_frame_take();
    if (count > 0) {
      if (draw(count)) present();
      page.frames++;
      page.drawn = { at: performance.now(), wokenAt: page.wokenAt };
    }
    page.looks++;
    const wait = count >= 0 && Atomics.waitAsync ? Atomics.waitAsync(word, 0, published) : null;
    if (!wait || !wait.async) { // paused, no waitAsync, or published meanwhile
      window.requestAnimationFrame(animate);
      return;
    }
    wait.value.then(() => {
      page.wokenAt = performance.now();
      if (document.hidden) window.requestAnimationFrame(animate); else animate();
    });
  }

  window.addEventListener('resize', present);

  // ------------------------------------------------------------------------------------------
  // Keys
  // ------------------------------------------------------------------------------------------

  const EVENT_CHARACTER = 1, EVENT_NAMED_KEY = 2, EVENT_FOCUS_LOST = 3, EVENT_CLOSE = 4;
  const EVENT_PASTED_KEY = 5;
  const typed = new Map(); // physical key code -> [kind, value] it pressed, for its release
  const held = new Set();  // physical codes of the keys held down
  let locks = 0;           // Scroll, Caps and Num Lock as the last key event reported them

  // The keys the browser keeps for itself: the page takes them too, but leaves the browser
  // its own action (closing the tab, reloading, full screen, its tools).
  function browserKeeps(e) {
    if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12') return true;
    const letter = e.key.length === 1 ? e.key.toLowerCase() : '';
    return e.ctrlKey && (letter === 'w' || letter === 't' || letter === 'n' || e.key === 'Tab');
  }

  function lockBits() {
    const bit = (code, b) => (held.has(code) ? b : 0);
    return locks | bit('ScrollLock', 8) | bit('ShiftLeft', 16) | bit('ShiftRight', 32) |
      bit('ControlLeft', 64) | bit('ControlRight', 128) | bit('AltLeft', 256) |
      bit('AltRight', 512);
  }

  // Events the program's ring had no room for yet, oldest first (a long paste): they go as it
  // makes room, in order, so that nothing typed overtakes them.
  const outgoing = [];
  let flushTimer = null;

  function flush() {
    while (outgoing.length > 0 && page.state === 'running') {
      const e = outgoing[0];
      if (!program._web_page_event(e[0], e[1], e[2], e[3], e[4])) {
        if (flushTimer === null) flushTimer = setTimeout(() => { flushTimer = null; flush(); }, 20);
        return;
      }
      outgoing.shift();
    }
  }

  function send(kind, a, b, modifiers) {
    if (!program || page.state !== 'running') return;
    outgoing.push([kind, a, b, modifiers, lockBits()]);
    flush();
  }

  // Ctrl+V (Cmd+V) and Shift+Insert are the browser's paste: no key of the program, and the
  // browser must go on to paste (the paste event below), as a terminal pastes without a key.
  function pastes(e) {
    const letter = e.key.length === 1 ? e.key.toLowerCase() : '';
    return ((e.ctrlKey || e.metaKey) && !e.altKey && letter === 'v') ||
      (e.shiftKey && !e.ctrlKey && e.key === 'Insert');
  }

  // What a key press stands for: a named key (by its key, else by its physical code, so that
  // the sides of Shift, Ctrl and Alt count) or a character of one byte; null for neither.
  function meaning(e) {
    if (e.key === 'AltGraph') return null; // it chooses characters, as Shift does, and is no Alt
    const key = e.code === 'Pause' && e.ctrlKey ? 'Cancel' : e.key;
    if (keyNames.has(key)) return [EVENT_NAMED_KEY, keyNames.get(key)];
    if (keyNames.has(e.code)) return [EVENT_NAMED_KEY, keyNames.get(e.code)];
    const points = Array.from(key);
    if (points.length === 1) {
      const c = points[0].codePointAt(0);
      if (c >= 1 && c <= 255) return [EVENT_CHARACTER, c];
    }
    return null;
  }

  function onKey(e, pressed) {
    if (page.state !== 'running' || page.boxOpen) return;
    if (pastes(e)) return;
    if (e.getModifierState) {
      locks = (e.getModifierState('ScrollLock') ? 1 : 0) |
        (e.getModifierState('CapsLock') ? 2 : 0) | (e.getModifierState('NumLock') ? 4 : 0);
    }
    if (e.key !== 'AltGraph') {
      if (pressed) held.add(e.code); else held.delete(e.code);
    }
    // A character typed with AltGr (which some systems report as Ctrl and Alt) is that
    // character, not a Ctrl or Alt key.
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey && !altGraph ? 2 : 0) |
      (e.altKey && !altGraph ? 4 : 0);
    if (pressed && e.key === 'Enter' && e.altKey && !e.repeat) toggleFullScreen();
    let what;
    if (pressed) {
      what = typed.get(e.code) || meaning(e);
      if (what) typed.set(e.code, what);
    } else {
      what = typed.get(e.code);
      typed.delete(e.code);
    }
    if (what) {
      const modifierKey = /^(Shift|Control|Alt)/.test(e.code);
      if (!(pressed && e.repeat && modifierKey)) send(what[0], what[1], pressed ? 1 : 0, modifiers);
    } else {
      send(0, 0, 0, modifiers); // nothing to press: the lock state alone is noted
    }
    if (!browserKeeps(e)) e.preventDefault();
  }

  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  // The keys held go elsewhere once the page loses the keyboard: let go of them all.
  window.addEventListener('blur', () => {
    typed.clear();
    held.clear();
    send(EVENT_FOCUS_LOST, 0, 0, 0);
  });
  // Closing the tab ends the program as closing the window does.
  window.addEventListener('pagehide', () => send(EVENT_CLOSE, 0, 0, 0));
  canvas.addEventListener('mousedown', () => canvas.focus());

  // ------------------------------------------------------------------------------------------
  // Pasting
  // ------------------------------------------------------------------------------------------

  // The pasted text as the keys that type it: characters of one byte as typed, every line end
  // (CR LF, CR or LF) as Enter, tabs as Tab; other control characters and characters beyond
  // 255 are left out, as no key types them.
  function pastedKeys(text) {
    const keys = [];
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      const c = ch === '\n' ? 13 : ch.codePointAt(0);
      if (c === 13 || c === 9 || (c >= 32 && c <= 255 && c !== 127)) keys.push(c);
    }
    return keys;
  }

  // The program's worker gives the keys one at a time, each line once the program waits for
  // the next (the same rule as the terminal's): every key of the paste reaches the game.
  document.addEventListener('paste', (e) => {
    if (page.state !== 'running' || page.boxOpen || !e.clipboardData) return;
    e.preventDefault();
    for (const c of pastedKeys(e.clipboardData.getData('text/plain'))) {
      send(EVENT_PASTED_KEY, c, 1, 0);
      page.pasted++;
    }
  });

  // ------------------------------------------------------------------------------------------
  // Screen readers
  // ------------------------------------------------------------------------------------------

  const ANNOUNCEMENTS_KEPT = 20; // older news leaves the live region

  // The worker's news of the screen (a new screen, a reply, the prompt after it; never the
  // countdown alone), added to the polite live region, which screen readers read out when they
  // are idle.
  page.announce = function (text) {
    const news = document.createElement('p');
    news.textContent = text;
    screenText.appendChild(news);
    while (screenText.childElementCount > ANNOUNCEMENTS_KEPT) screenText.firstElementChild.remove();
    page.announced++;
  };

  // ------------------------------------------------------------------------------------------
  // Full screen
  // ------------------------------------------------------------------------------------------

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }
  document.getElementById('full-screen').addEventListener('click', toggleFullScreen);

  // ------------------------------------------------------------------------------------------
  // Error boxes
  // ------------------------------------------------------------------------------------------

  const BOX_YESNO = 0x4, RESULT_OK = 1, RESULT_YES = 6, RESULT_NO = 7;
  let boxAnswer = null; // answers the open box with a BOX_RESULT_*

  // Shows the program's box; answering stores the result in the word at answerAddress and
  // wakes the worker waiting on it. Enter gives the default answer, Y and N answer a Yes/No
  // box, Escape an OK box; a Yes/No box has no cancel answer, as in the window.
  page.openBox = function (text, caption, style, answerAddress) {
    const yesNo = (style & BOX_YESNO) !== 0;
    const buttons = yesNo ? [['Yes', RESULT_YES], ['No', RESULT_NO]] : [['OK', RESULT_OK]];
    document.getElementById('box-caption').textContent = caption;
    document.getElementById('box-text').textContent = text;
    const row = document.getElementById('box-buttons');
    row.replaceChildren();
    boxAnswer = (result) => {
      boxAnswer = null;
      const word = new Int32Array(memory(), answerAddress, 1);
      Atomics.store(word, 0, result);
      Atomics.notify(word, 0);
      box.close();
      page.boxOpen = false;
      canvas.focus();
    };
    for (const [label, result] of buttons) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.addEventListener('click', () => boxAnswer && boxAnswer(result));
      row.appendChild(button);
    }
    box.dataset.yesNo = yesNo ? '1' : '';
    page.boxOpen = true;
    box.showModal();
    row.firstChild.focus();
  };

  box.addEventListener('keydown', (e) => {
    if (!boxAnswer) return;
    const yesNo = box.dataset.yesNo === '1';
    const key = e.key.toLowerCase();
    let result = 0;
    if (e.key === 'Enter') result = yesNo ? RESULT_YES : RESULT_OK;
    else if (yesNo && key === 'y') result = RESULT_YES;
    else if (yesNo && key === 'n') result = RESULT_NO;
    else if (e.key === 'Escape' && !yesNo) result = RESULT_OK;
    if (e.key !== 'Tab') e.preventDefault();
    e.stopPropagation();
    if (result !== 0) boxAnswer(result);
  });
  box.addEventListener('cancel', (e) => e.preventDefault()); // Escape answers, or does nothing

  // ------------------------------------------------------------------------------------------
  // Start and end
  // ------------------------------------------------------------------------------------------

  function ended(code) {
    if (page.state === 'ended') return;
    page.state = 'ended';
    page.exitCode = code;
    status.textContent = 'The program ended with code ' + code + '.';
  }

  function readKeyNames() {
    const names = new Map();
    let at = program._web_key_name_list();
    const bytes = new Uint8Array(memory());
    for (let index = 0; bytes[at] !== 0; index++) {
      let name = '';
      while (bytes[at] !== 0) name += String.fromCharCode(bytes[at++]);
      at++;
      names.set(name, index);
    }
    return names;
  }

  function unsupported() {
    page.state = 'unsupported';
    document.getElementById('unsupported').hidden = false;
    canvas.hidden = true;
    status.textContent = 'The game cannot run here: see the message above.';
  }

  if (!window.crossOriginIsolated || typeof SharedArrayBuffer === 'undefined') {
    unsupported();
    return;
  }
  const script = document.createElement('script');
  script.src = 'hallway-dash.js';
  script.onload = () => {
    createHallwayDash({
      onExit: ended,
      quit: ended, // the end is shown on the page; nothing to throw
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    }).then((module) => {
      program = module;
      keyNames = readKeyNames();
      if (page.state === 'loading') {
        page.state = 'running';
        status.textContent = 'Running.';
        canvas.focus();
        window.requestAnimationFrame(animate);
      }
    });
  };
  script.onerror = () => {
    status.textContent = 'The game could not be loaded (' + script.src + ' is missing).';
  };
  document.head.appendChild(script);
})();
