// SPDX-License-Identifier: MIT
// The page around the game: the canvas, the overlay, keys and gamepads, the
// sound device and the browser's storage. The game's side (web_page.cpp)
// calls in through GlyphPage and takes the queued events in its waits.
var GlyphPage = (function () {
  'use strict';

  // KeyboardEvent.code to key positions, numbered as USB keyboards number
  // their keys: the numbering of the shared key table (pc/keys/key_feed.h).
  const positions = {
    Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, IntlHash: 50, Semicolon: 51, Quote: 52,
    Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57, F11: 68, F12: 69,
    ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
    PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
    NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
    Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100, ControlLeft: 224, ShiftLeft: 225,
    AltLeft: 226, ControlRight: 228, ShiftRight: 229, AltRight: 230,
  };
  for (let i = 0; i < 26; i++) positions['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 9; i++) positions['Digit' + i] = 29 + i;
  positions.Digit0 = 39;
  for (let i = 1; i <= 10; i++) positions['F' + i] = 57 + i;
  for (let i = 1; i <= 9; i++) positions['Numpad' + i] = 88 + i;
  // The keys whose character the player's layout decides; the rest go by position.
  const characterCodes =
    /^(Key[A-Z]|Digit\d|Minus|Equal|BracketLeft|BracketRight|Backslash|IntlHash|Semicolon|Quote|Backquote|Comma|Period|Slash|IntlBackslash|Space)$/;
  const modifierCodes = new Set(['ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight',
    'AltLeft', 'AltRight']);

  // The standard gamepad's buttons as the shared pad mapping numbers them
  // (pc/keys/pad_feed.h): A B X Y, shoulders, back, start, sticks, D-pad, guide.
  const padButtons = { 0: 0, 1: 1, 2: 2, 3: 3, 4: 9, 5: 10, 8: 4, 9: 6, 10: 7, 11: 8,
    12: 11, 13: 12, 14: 13, 15: 14, 16: 5 };
  const stickDeadzone = 13107 / 32767;

  const ev = { keyDown: 1, keyUp: 2, focus: 3, started: 4, volume: 5, mute: 6, padButton: 7,
    padAxis: 8, padConnected: 9, audio: 10, record: 11, speed: 12 };
  const recordKey = 'glyph-leaps/SCORE.DAT';
  const volumeKey = 'glyph-leaps/volume';
  const mutedKey = 'glyph-leaps/muted';
  const padKey = 'glyph-leaps/gamepad';
  const probeKey = 'glyph-leaps/probe';

  const params = new URLSearchParams(location.search);
  const page = {
    tracing: params.has('trace'),
    waitingForKey: false,
  };

  const events = [];
  let wakeUp = null;
  function push(type, a, b) {
    events.push(type, a | 0, b | 0);
    if (wakeUp) wakeUp();
  }
  page.takeEvent = function (at) {
    if (events.length === 0) return 0;
    const type = events.shift();
    HEAP32[at] = events.shift();
    HEAP32[at + 1] = events.shift();
    return type;
  };
  page.sleep = function (ms) {
    return new Promise((resolve) => {
      if (events.length) { resolve(); return; }
      let timer = 0;
      const done = () => { clearTimeout(timer); wakeUp = null; resolve(); };
      if (ms >= 0) timer = setTimeout(done, ms);
      wakeUp = done;
    });
  };

  // ---- The picture ----
  let box, canvas, context, overlay, image;
  let drawPending = false, readyResolve, firstPictureAt = 0;
  const ready = new Promise((resolve) => { readyResolve = resolve; });

  function findElements() {
    box = document.getElementById('screen');
    canvas = document.getElementById('canvas');
    overlay = document.getElementById('overlay');
    context = canvas.getContext('2d', { alpha: false });
  }

  // What of the picture is not yet drawn into the canvas: each row's
  // columns [first, end) (end 0: none), or all of it.
  let toDraw = null, drawAll = true;
  page.present = function (rgba, width, height, changed) {
    if (!image || image.width !== width || image.height !== height) {
      image = new ImageData(width, height);
      toDraw = new Int32Array(height * 2);
      drawAll = true;
    }
    const stride = width * 4;
    for (let y = 0; y < height; y++) {
      const first = HEAP32[changed + 2 * y], end = HEAP32[changed + 2 * y + 1];
      if (end <= first) continue;
      image.data.set(HEAPU8.subarray(rgba + y * stride + first * 4, rgba + y * stride + end * 4),
        y * stride + first * 4);
      if (toDraw[2 * y + 1] === 0) { toDraw[2 * y] = first; toDraw[2 * y + 1] = end; }
      else {
        toDraw[2 * y] = Math.min(toDraw[2 * y], first);
        toDraw[2 * y + 1] = Math.max(toDraw[2 * y + 1], end);
      }
    }
    requestDraw();
  };
  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }
  // The parts to draw as rectangles [x, y, width, height]: rows closer than
  // a few apart go together, each rectangle as wide as its rows' changes.
  function rectangles(width, height) {
    if (drawAll) return [[0, 0, width, height]];
    const all = [];
    let r = null;
    for (let y = 0; y < height; y++) {
      const first = toDraw[2 * y], end = toDraw[2 * y + 1];
      if (end === 0) continue;
      if (r && y - (r[1] + r[3]) < 4) {
        const right = Math.max(r[0] + r[2], end);
        r[0] = Math.min(r[0], first);
        r[2] = right - r[0];
        r[3] = y + 1 - r[1];
      } else {
        r = [first, y, end - first, 1];
        all.push(r);
      }
    }
    return all;
  }
  // The canvas holds the picture at its own size; the compositor scales it
  // to the 4:3 shape of the monitor, so what the page draws a frame does
  // not grow with the window. On a screen of large pixels the columns are
  // whole multiples, so that every one is as wide as the next.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const rect = box.getBoundingClientRect();
    let w = Math.min(rect.width, rect.height * 4 / 3) * ratio;
    if (ratio < 2 && w >= 320) w = Math.floor(w / 320) * 320;
    w = Math.max(1, Math.floor(w));
    const h = Math.max(1, Math.round(w * 3 / 4));
    canvas.style.width = w / ratio + 'px';
    canvas.style.height = h / ratio + 'px';
    // Where the picture lies in its box, for the line at its foot.
    const style = overlay.style;
    style.setProperty('--picture-left', (rect.width - w / ratio) / 2 + 'px');
    style.setProperty('--picture-top', (rect.height - h / ratio) / 2 + 'px');
    style.setProperty('--picture-width', w / ratio + 'px');
    style.setProperty('--picture-height', h / ratio + 'px');
  }
  function draw() {
    drawPending = false;
    if (!image) return;
    if (canvas.width !== image.width || canvas.height !== image.height) {
      canvas.width = image.width;
      canvas.height = image.height;
      drawAll = true;
    }
    for (const part of rectangles(image.width, image.height))
      context.putImageData(image, 0, 0, part[0], part[1], part[2], part[3]);
    toDraw.fill(0);
    drawAll = false;
    if (!firstPictureAt) {
      firstPictureAt = performance.now();
      readyResolve(firstPictureAt);
    }
  }

  // ---- The overlay: start, pause, end ----
  let state = 'start';
  page.show = function (what) {
    state = ['start', 'paused', 'playing', 'end'][what];
    const tap = touchMode ? 'Tap' : 'Click';
    const texts = { start: `${tap} or press a key to start`,
      paused: keyPaused ? `Paused: press Pause or ${tap.toLowerCase()} here to play on`
        : `Paused: ${tap.toLowerCase()} here to play on`,
      end: `${tap} or press a key to play again` };
    overlay.textContent = texts[state] || '';
    overlay.hidden = !texts[state];
    // Once the game is over its last picture stays, the line at its foot.
    overlay.classList.toggle('end', state === 'end');
    keepAwake(state === 'playing');
    updateTouch();
  };

  // The screen is kept on while the game plays (where the browser can).
  let wakeLock = null, wantAwake = false;
  function keepAwake(on) {
    wantAwake = on;
    if (!navigator.wakeLock) return;
    if (on && !wakeLock && document.visibilityState === 'visible') {
      wakeLock = navigator.wakeLock.request('screen').then((lock) => {
        lock.addEventListener('release', () => { wakeLock = null; });
        if (!wantAwake) lock.release();
        return lock;
      }, () => { wakeLock = null; return null; });
    } else if (!on && wakeLock) {
      wakeLock.then((lock) => lock && lock.release());
      wakeLock = null;
    }
  }

  // The question the game waits on (web_questions.h, numbered as there):
  // its answers for a touch screen, or the name typed with the phone's own keyboard.
  const answersOf = [null, [[' ', 'Go on']], [['C', 'C: colour'], ['B', 'B: black and white']],
    [['1', '1: Master'], ['2', '2: Expert'], ['3', '3: Beginner']],
    [['Y', 'Y: instructions'], ['N', 'N: play']], [['Y', 'Y: play again'], ['N', 'N: stop']],
    'name'];
  // A question's answers stay a moment after its key wait: the line editor
  // waits again after every key, and a reply comes at once.
  let question = 0, questionTimer = 0;
  page.setWaitingForKey = function (waiting, kind) {
    page.waitingForKey = waiting;
    clearTimeout(questionTimer);
    if (waiting) {
      question = kind;
      updateTouch();
      if (kind === 5) offerToHall(true);
    } else {
      questionTimer = setTimeout(() => { question = 0; updateTouch(); }, 300);
    }
  };

  // ---- Sound ----
  // Without cross-origin isolation the worklet cannot read the game's memory:
  // blocks rendered a little ahead are posted to it, each stamped with the
  // device frame it starts at, so late ones are dropped rather than delayed.
  const workletSource = `
    class GlyphSpeaker extends AudioWorkletProcessor {
      constructor() {
        super();
        this.blocks = [];
        this.port.onmessage = (e) => this.blocks.push(e.data);
      }
      process(inputs, outputs) {
        return playBlocks(this.blocks, outputs[0][0], currentFrame);
      }
    }
    ${playBlocks.toString()}
    registerProcessor('glyph-speaker', GlyphSpeaker);`;
  function playBlocks(blocks, out, first) {
    out.fill(0);
    const last = first + out.length;
    while (blocks.length) {
      const b = blocks[0], end = b.frame + b.samples.length;
      if (end <= first) { blocks.shift(); continue; }
      if (b.frame >= last) break;
      const from = Math.max(first, b.frame), to = Math.min(last, end);
      out.set(b.samples.subarray(from - b.frame, to - b.frame), from - first);
      if (end > last) break;
      blocks.shift();
    }
    return true;
  }
  let audio = null, node = null, fallbackBlocks = null;
  function startAudio() {
    let context;
    try {
      // Device buffers of 20 ms: with 'interactive' (10 ms in Chromium) its
      // audio threads wake twice as often for nothing the player hears; the
      // speaker's 30 ms ahead cover a buffer.
      context = new AudioContext({ latencyHint: 0.02 });
    } catch (e) {
      return; // no sound device: the game plays silently
    }
    const begin = () => { audio = context; push(ev.audio, context.sampleRate); };
    if (context.audioWorklet && window.isSecureContext) {
      const url = URL.createObjectURL(new Blob([workletSource], { type: 'text/javascript' }));
      context.audioWorklet.addModule(url).then(() => {
        node = new AudioWorkletNode(context, 'glyph-speaker',
          { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
        node.connect(context.destination);
        begin();
      }, () => useScriptProcessor(context, begin));
    } else {
      useScriptProcessor(context, begin);
    }
  }
  function useScriptProcessor(context, begin) {
    fallbackBlocks = [];
    node = context.createScriptProcessor(1024, 0, 1);
    node.onaudioprocess = (e) => playBlocks(fallbackBlocks, e.outputBuffer.getChannelData(0),
      Math.round(e.playbackTime * context.sampleRate));
    node.connect(context.destination);
    begin();
  }
  page.audioFrame = function () { return audio ? audio.currentTime * audio.sampleRate : 0; };
  // Suspending and resuming take a while: each waits for the one before.
  let audioChange = Promise.resolve();
  let audioWanted = false;
  page.setAudioRunning = function (running) {
    audioWanted = running;
    if (!audio) return;
    audioChange = audioChange.then(() => (running ? audio.resume() : audio.suspend()))
      .catch(() => {});
  };
  page.playSamples = function (samples, count, frame) {
    if (!audio) return;
    const data = new Float32Array(count);
    const from = samples >> 1;
    for (let i = 0; i < count; i++) data[i] = HEAP16[from + i] / 32768;
    const block = { frame: Math.round(frame), samples: data };
    if (fallbackBlocks) fallbackBlocks.push(block);
    else node.port.postMessage(block, [data.buffer]);
  };

  // ---- The record, kept in the browser's storage ----
  page.loadRecord = function () {
    try {
      const text = localStorage.getItem(recordKey);
      if (!text) return new Uint8Array(0);
      return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    } catch (e) {
      return new Uint8Array(0);
    }
  };
  page.storeRecord = function (bytes) {
    try {
      localStorage.setItem(recordKey, btoa(String.fromCharCode.apply(null, bytes)));
    } catch (e) {
      storageRefused(); // the record lasts as long as the page
    }
  };
  // A beaten record not yet saved (the game at PLAY AGAIN? or in the name
  // entry) is never lost with the tab: leaving asks first, and a tab that
  // goes all the same keeps it at once with the name typed so far.
  function recordUnsaved() {
    try { return typeof _glyph_record_unsaved === 'function' && _glyph_record_unsaved() !== 0; } catch (e) { return false; }
  }
  window.addEventListener('beforeunload', (e) => {
    if (!recordUnsaved()) return;
    e.preventDefault();
    e.returnValue = '';
  });
  window.addEventListener('pagehide', () => {
    if (recordUnsaved()) _glyph_keep_record();
  });
  function storageRefused() {
    document.getElementById('notice').hidden = false;
  }
  function localStorageGet(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  function localStorageSet(key, value) {
    try { localStorage.setItem(key, value); } catch (e) { /* not kept: the notice says so */ }
  }

  // ---- Keys, focus, gamepads ----
  let started = false, blurred = false, hidden = document.visibilityState === 'hidden';
  let muted = false, focusSent = true, keyPaused = false;
  function start() {
    if (started) return;
    started = true;
    page.show(2);
    push(ev.started);
    startAudio();
  }
  function updateFocus() {
    const on = !blurred && !hidden;
    if (on === focusSent) return;
    focusSent = on;
    push(ev.focus, on ? 1 : 0);
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else (touchMode ? document.documentElement : box).requestFullscreen().catch(() => {});
  }
  function setMuted(on) {
    muted = on;
    for (const b of muteButtons) b.textContent = (muted ? 'Sound off' : 'Sound on') + (b.id === 'mute' ? ' (F10)' : '');
    localStorageSet(mutedKey, muted ? '1' : '0');
    push(ev.mute, muted ? 1 : 0);
  }
  // The Pause key as the keyboard's (without Ctrl it pauses and plays on).
  function pressPause() {
    keyPaused = !keyPaused;
    push(ev.keyDown, positions.Pause, 0);
    push(ev.keyUp, positions.Pause);
  }
  // Keys the browser keeps for itself: reloading, closing, tabs, its tools.
  function browsersOwn(e) {
    if (e.metaKey) return true;
    if (e.code === 'F5' || e.code === 'F12') return true;
    if (e.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyQ', 'Tab', 'PageUp', 'PageDown']
      .includes(e.code)) return true;
    return e.ctrlKey && e.shiftKey && ['KeyI', 'KeyJ'].includes(e.code);
  }
  // The controls that take keys of their own: the field the name is typed
  // in, and the name sent to the hall with a game.
  function inNameField(e) { return e.target === nameField || e.target === hall.name; }
  function keyDown(e) {
    if (e.target === hall.name) {
      if (e.code === 'Enter' || e.code === 'NumpadEnter') { e.preventDefault(); sendToHall(); }
      return;
    }
    if (inNameField(e)) {
      if (e.code === 'Enter' || e.code === 'NumpadEnter') { e.preventDefault(); endName(); }
      return;
    }
    // A button or the slider clicked last keeps no key: the game has them all.
    const t = e.target;
    if (t && t !== document.body && typeof t.blur === 'function' && t.closest('#app, #notice'))
      t.blur();
    if (!modifierCodes.has(e.code) && !browsersOwn(e)) useKeyboard();
    blurred = false;
    updateFocus();
    if (helpShown) {
      if (!modifierCodes.has(e.code) && !browsersOwn(e)) { e.preventDefault(); showHelp(false); }
      return;
    }
    if (e.code === 'F1') { e.preventDefault(); showHelp(true); return; }
    if (state === 'end') {
      if (browsersOwn(e) || modifierCodes.has(e.code)) return;
      e.preventDefault();
      playAgain();
      return;
    }
    if (e.code === 'F11') { e.preventDefault(); toggleFullscreen(); return; }
    if (e.code === 'F10') { e.preventDefault(); start(); if (!e.repeat) setMuted(!muted); return; }
    const position = positions[e.code];
    if (position === undefined || browsersOwn(e)) return;
    e.preventDefault();
    if (e.repeat) return; // the keyboard's repeat is the game's own
    // The key that starts the page is the game's too: its question is on view.
    if (!modifierCodes.has(e.code)) start();
    if (e.code === 'Pause' && !e.ctrlKey) keyPaused = !keyPaused;
    // The layout's character for a key of the main block, as the window
    // takes it: AltGr is told apart, as some browsers also report Ctrl and Alt with it.
    let character = 0;
    if (characterCodes.test(e.code) && [...e.key].length === 1) character = e.key.codePointAt(0);
    const altGr = e.getModifierState && e.getModifierState('AltGraph') ? 1 : 0;
    push(ev.keyDown, position, character | (altGr << 24));
  }
  function keyUp(e) {
    if (inNameField(e)) return;
    const position = positions[e.code];
    if (position === undefined) return;
    e.preventDefault();
    push(ev.keyUp, position);
  }
  function playAgain() {
    location.reload();
  }

  // ---- Gamepads: listened for only once the player asks (Chromium reads
  // the pads 60 times a second while a page listens) ----
  let padState = null, padWanted = false;
  page.pollPads = function () {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const pad = pads.find((p) => p && p.connected);
    if (!pad) return;
    const now = { buttons: pad.buttons.map((b) => b.pressed),
      axes: [0, 1].map((i) => {
        const v = pad.axes[i] || 0;
        return v > stickDeadzone ? 1 : v < -stickDeadzone ? -1 : 0;
      }) };
    now.buttons.forEach((pressed, i) => {
      if (padButtons[i] !== undefined && pressed !== (padState ? padState.buttons[i] : false))
        push(ev.padButton, padButtons[i], pressed ? 1 : 0);
    });
    now.axes.forEach((d, i) => {
      if (d !== (padState ? padState.axes[i] : 0)) push(ev.padAxis, i, d * 32767);
    });
    padState = now;
  };
  function padsChanged() {
    const pads = padWanted && navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const any = pads.some((p) => p && p.connected);
    if (!any) padState = null;
    push(ev.padConnected, any ? 1 : 0);
  }
  function wantPads(on) {
    if (on === padWanted) return;
    padWanted = on;
    const listen = on ? window.addEventListener : window.removeEventListener;
    listen.call(window, 'gamepadconnected', padsChanged);
    listen.call(window, 'gamepaddisconnected', padsChanged);
    padsChanged();
    localStorageSet(padKey, on ? '1' : '0');
    document.getElementById('gamepad').textContent = on ? 'Gamepad on' : 'Use a gamepad';
  }

  // ---- Help: the keys over the picture, the game paused meanwhile ----
  let helpShown = false, helpPaused = false;
  function showHelp(on) {
    if (on === helpShown) return;
    helpShown = on;
    document.getElementById('help').hidden = !on;
    overlay.style.visibility = on ? 'hidden' : '';
    if (on && state === 'playing' && !keyPaused) { helpPaused = true; pressPause(); }
    if (!on && helpPaused) { helpPaused = false; if (keyPaused) pressPause(); }
    updateTouch();
  }

  // ---- Touch: the jumps and the answers within thumb reach, shown only on a
  // touch screen until a keyboard is used ----
  let touchMode = false, keyboardUsed = false, nameField = null, shownAnswers = null;
  function useKeyboard() {
    keyboardUsed = true;
    setTouchMode(false);
  }
  function setTouchMode(on) {
    if (on === touchMode) return;
    touchMode = on;
    document.documentElement.classList.toggle('touch', on);
    document.getElementById('touch').hidden = !on;
    page.show(['start', 'paused', 'playing', 'end'].indexOf(state));
    requestDraw();
    fit();
  }
  // A key of the main block, as pressed without Shift: a letter takes the
  // case of the game's Caps Lock, as the keyboard's would.
  function tapKey(character) {
    const code = character === ' ' ? 'Space' : /\d/.test(character) ? 'Digit' + character
      : /[a-z]/i.test(character) ? 'Key' + character.toUpperCase() : 'Backquote';
    start();
    push(ev.keyDown, positions[code], character.toLowerCase().codePointAt(0));
    push(ev.keyUp, positions[code]);
  }
  // The name field mirrors the line typed so far: what it gains is typed,
  // what it loses is taken back with Backspace (a phone's keyboard sends no
  // key events a page can read).
  let typed = '';
  function nameInput() {
    const value = nameField.value;
    let same = 0;
    while (same < typed.length && same < value.length && typed[same] === value[same]) same++;
    for (let i = same; i < typed.length; i++) {
      push(ev.keyDown, positions.Backspace, 0);
      push(ev.keyUp, positions.Backspace);
    }
    for (const c of value.slice(same)) {
      if (c.codePointAt(0) < 32 || c.codePointAt(0) > 126) continue;
      tapKey(c);
    }
    typed = value;
  }
  function endName() {
    push(ev.keyDown, positions.Enter, 0);
    push(ev.keyUp, positions.Enter);
    nameField.value = '';
    typed = '';
    nameField.blur();
  }
  function updateTouch() {
    if (!touchMode) return;
    const waiting = state === 'start' || state === 'end' ? question || 1 : question;
    // The help pauses the game but leaves its question: the answers stay.
    const answers = state === 'paused' && !helpShown ? null : waiting ? answersOf[waiting] : null;
    document.getElementById('left').hidden = !!answers;
    document.getElementById('right').hidden = !!answers;
    const panel = document.getElementById('answers');
    panel.hidden = !answers;
    if (answers === shownAnswers) return;
    shownAnswers = answers;
    panel.textContent = '';
    if (answers === 'name') {
      nameField.value = '';
      typed = '';
      panel.append(nameField);
      const done = document.createElement('button');
      done.type = 'button';
      done.textContent = 'Done';
      done.addEventListener('click', endName);
      panel.append(done);
    } else if (answers) {
      for (const answer of answers) {
        const key = answer[0], text = answer[1];
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = text;
        b.dataset.key = key;
        b.addEventListener('click', () => {
          showHelp(false);
          if (state === 'end') playAgain();
          else tapKey(key);
        });
        panel.append(b);
      }
    }
  }
  function setUpTouch() {
    nameField = document.createElement('input');
    Object.assign(nameField, { id: 'name', type: 'text', maxLength: 255, autocomplete: 'off',
      spellcheck: false, enterKeyHint: 'done', placeholder: 'Your name' });
    nameField.setAttribute('autocapitalize', 'characters');
    nameField.setAttribute('aria-label', 'your name');
    nameField.addEventListener('input', nameInput);
    for (const pad of document.querySelectorAll('.pad')) {
      const position = positions[pad.dataset.code];
      let held = null;
      pad.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        if (held !== null) return;
        held = e.pointerId;
        pad.setPointerCapture(e.pointerId);
        pad.classList.add('held');
        start();
        push(ev.keyDown, position, 0);
      });
      const up = (e) => {
        if (held !== e.pointerId) return;
        held = null;
        pad.classList.remove('held');
        push(ev.keyUp, position);
      };
      pad.addEventListener('pointerup', up);
      pad.addEventListener('pointercancel', up);
      pad.addEventListener('lostpointercapture', up);
    }
    document.getElementById('touch-pause').addEventListener('click', () => { start(); pressPause(); });
    document.getElementById('touch-mute').addEventListener('click', () => { start(); setMuted(!muted); });
    document.getElementById('touch-help').addEventListener('click', () => showHelp(!helpShown));
    // No menu, selection or zoom on a long press or a double tap.
    document.addEventListener('contextmenu', (e) => { if (touchMode) e.preventDefault(); });
    document.addEventListener('dblclick', (e) => { if (touchMode) e.preventDefault(); });
    // Safari's own pinch, which it starts whatever touch-action says.
    document.addEventListener('gesturestart', (e) => { if (touchMode) e.preventDefault(); });
    // The storage notice stays over the game until it is tapped away.
    const notice = document.getElementById('notice');
    notice.addEventListener('click', () => { if (touchMode) notice.hidden = true; });
    const touchScreen = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
    if (touchScreen) setTouchMode(true);
  }

  let muteButtons;
  function setUp() {
    findElements();
    muteButtons = [document.getElementById('mute'), document.getElementById('touch-mute')];
    try {
      localStorage.setItem(probeKey, '1');
      localStorage.removeItem(probeKey);
    } catch (e) {
      storageRefused();
    }
    const volume = document.getElementById('volume');
    const stored = localStorageGet(volumeKey);
    if (stored !== null && Number(stored) >= 0 && Number(stored) <= 100) volume.value = Number(stored);
    push(ev.volume, Number(volume.value));
    volume.addEventListener('input', () => {
      push(ev.volume, Number(volume.value));
      localStorageSet(volumeKey, volume.value);
    });
    volume.addEventListener('change', () => volume.blur());
    if (localStorageGet(mutedKey) === '1') setMuted(true);
    const button = (id, action) => document.getElementById(id).addEventListener('click', (e) => {
      e.currentTarget.blur();
      action();
    });
    button('mute', () => { start(); setMuted(!muted); });
    button('pause', () => { start(); pressPause(); });
    button('fullscreen', () => { start(); toggleFullscreen(); });
    button('gamepad', () => wantPads(!padWanted));
    button('help-open', () => showHelp(!helpShown));
    button('help-close', () => showHelp(false));
    document.getElementById('how-link').addEventListener('click', (e) => {
      // On a touch screen the page does not scroll: the text opens over the game.
      if (touchMode) { e.preventDefault(); document.documentElement.classList.add('how'); }
      else showHelp(false);
    });
    button('how-close', () => {
      document.documentElement.classList.remove('how');
      showHelp(false);
    });
    if (localStorageGet(padKey) === '1') wantPads(true);
    overlay.addEventListener('click', () => {
      if (state === 'paused' && keyPaused && !blurred && !hidden) pressPause();
    });
    box.addEventListener('pointerdown', (e) => {
      if (e.target.closest('#help')) return;
      blurred = false;
      updateFocus();
      if (state === 'end') playAgain();
      else start();
    });
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('blur', () => { blurred = true; updateFocus(); });
    window.addEventListener('focus', () => { blurred = false; updateFocus(); });
    document.addEventListener('visibilitychange', () => {
      hidden = document.visibilityState === 'hidden';
      updateFocus();
      if (!hidden) keepAwake(wantAwake);
    });
    // Another tab of this page saved a record: the game takes it in.
    window.addEventListener('storage', (e) => { if (e.key === recordKey) push(ev.record); });
    // A touch lets the sound device start (a press alone does not count).
    window.addEventListener('pointerup', () => {
      if (audio && audioWanted && audio.state === 'suspended') page.setAudioRunning(true);
    });
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    setUpTouch();
    if (page.watching) setUpWatching();
    fit();
    if (hidden) { focusSent = true; updateFocus(); }
    if ('serviceWorker' in navigator && window.isSecureContext && !params.has('nooffline'))
      window.addEventListener('load', () => navigator.serviceWorker.register('service_worker.js')
        .catch(() => {}));
  }

  // ---- A line under the picture, for the game and the hall ----
  let noteLine = null;
  page.note = function (text) {
    if (!noteLine) {
      noteLine = document.createElement('p');
      noteLine.id = 'note';
      noteLine.setAttribute('role', 'status');
      noteLine.style.cssText = 'margin: 0.3em auto; text-align: center; color: #5ff;';
      document.getElementById('controls').after(noteLine);
    }
    noteLine.textContent = text;
  };

  // ---- Watching a game from the hall: ?watch=URL of its recording ----
  // The recording is fetched before the game starts, into the folder the
  // game looks in (web_page.h), with the record it was played beside.
  const watchUrl = params.get('watch');
  page.watching = !!watchUrl;
  if (watchUrl) {
    Module.preRun = [].concat(Module.preRun || [], [() => {
      addRunDependency('watch');
      let startRecord = null;
      fetch(watchUrl).then((answer) => {
        if (!answer.ok) throw new Error(`the hall answered ${answer.status}`);
        startRecord = answer.headers.get('X-Glyph-Start-Record');
        return answer.arrayBuffer();
      }).then((bytes) => {
        FS.mkdir('/watch');
        FS.writeFile('/watch/game.rec', new Uint8Array(bytes));
        if (startRecord && Number(startRecord) > 0)
          FS.writeFile('/watch/SCORE.DAT', `${Number(startRecord)},""\r\n\x1a`);
      }).catch((e) => {
        page.note(`The game to watch cannot be fetched (${e.message}): the page plays instead.`);
      }).finally(() => removeRunDependency('watch'));
    }]);
  }
  // Pause, and the pace: the clock goes twice or four times as fast.
  function setUpWatching() {
    const controls = document.getElementById('controls');
    const label = document.createElement('span');
    label.textContent = 'Watching a recorded game:';
    controls.prepend(label);
    let last = label;
    for (const times of [1, 2, 4]) {
      const b = document.createElement('button');
      b.type = 'button';
      b.id = `speed-${times}`;
      b.textContent = `x${times}`;
      b.setAttribute('aria-pressed', times === 1 ? 'true' : 'false');
      b.addEventListener('click', (e) => {
        e.currentTarget.blur();
        start();
        push(ev.speed, times);
        for (const other of controls.querySelectorAll('[id^="speed-"]'))
          other.setAttribute('aria-pressed', other === b ? 'true' : 'false');
      });
      last.after(b);
      last = b;
    }
  }

  // ---- Sending a game to the hall: after each GAME OVER, when the page
  // knows a hall (?hall=URL, or the one it was built with) ----
  const hall = { form: null, name: null, button: null, sent: 0 };
  function hallUrl() {
    const url = params.get('hall') || UTF8ToString(_glyph_hall_url());
    return url.replace(/\/+$/, '');
  }
  function offerToHall(on) {
    if (page.watching || !hallUrl()) return;
    if (!hall.form) {
      hall.form = document.createElement('span');
      hall.name = document.createElement('input');
      hall.name.id = 'hall-name';
      hall.name.maxLength = 32;
      hall.name.placeholder = 'your name';
      hall.name.setAttribute('aria-label', 'Your name in the hall of fame');
      hall.button = document.createElement('button');
      hall.button.id = 'hall-send';
      hall.button.type = 'button';
      hall.button.textContent = 'Send this game to the hall';
      hall.button.addEventListener('click', sendToHall);
      hall.form.append(hall.name, ' ', hall.button);
      document.getElementById('controls').append(hall.form);
    }
    hall.form.hidden = !on;
  }
  // A name's claim at a hall: the secret the hall gave its first game, kept
  // for that hall and name and sent with every later game under the name.
  const claimKey = (url, name) => `glyph-leaps/claim ${url} ${name}`;
  const isClaim = (token) => typeof token === 'string' && /^[A-Za-z0-9_-]{16,128}$/.test(token);
  // A hall's answers are a few hundred bytes: one that goes on past 64 KiB,
  // or a submission past 20 s, is given up.
  const hallMostBytes = 64 * 1024;
  const hallDeadlineMs = 20000;
  async function hallFetch(url, options, deadline) {
    const answer = await fetch(url, Object.assign({}, options, { signal: deadline.signal }));
    const reader = answer.body ? answer.body.getReader() : null;
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = reader ? await reader.read() : { done: true };
      if (done) break;
      size += value.length;
      if (size > hallMostBytes) {
        deadline.abort();
        throw new Error('too long');
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    const text = new TextDecoder().decode(bytes);
    let json = null;
    try { json = JSON.parse(text); } catch (e) { /* a text answer */ }
    return { status: answer.status, text, json };
  }
  function hallVerdict(answer, name, heldClaim) {
    const why = answer.json && typeof answer.json.error === 'string' ? answer.json.error : answer.text.trim();
    switch (answer.status) {
      case 401:
        return heldClaim ? `The hall refused this page's claim to the name ${name}: the game is not ranked.`
          : `The name ${name} belongs to another player: the game is not ranked.`;
      case 409: return `The name ${name} is too like one another player has claimed: the game is not ranked.`;
      case 410: return 'The hall removed this game: it is not ranked again.';
      default: return `The hall refused the game: ${why.slice(0, 200)}`;
    }
  }
  // The session's recording so far, verified by the hall; the game goes on
  // whatever the hall answers, or if it cannot be reached.
  async function sendToHall() {
    const url = hallUrl();
    const name = hall.name.value.trim();
    if (!name) { page.note('A name is needed for the hall.'); hall.name.focus(); return; }
    let bytes;
    try { bytes = FS.readFile('/session.rec'); } catch (e) { page.note('No recording of this game.'); return; }
    hall.button.disabled = true;
    page.note('Sending the game to the hall…');
    const deadline = new AbortController();
    const timer = setTimeout(() => deadline.abort(), hallDeadlineMs);
    const claim = localStorageGet(claimKey(url, name));
    const headers = { 'Content-Type': 'application/octet-stream' };
    if (isClaim(claim)) headers.Authorization = `Bearer ${claim}`;
    try {
      const answer = await hallFetch(`${url}/api/games?name=${encodeURIComponent(name)}`,
        { method: 'POST', headers, body: bytes }, deadline);
      const games = answer.json && Array.isArray(answer.json.games) ? answer.json.games : [];
      if ((answer.status !== 200 && answer.status !== 201) || !games.length) {
        page.note(games.length || answer.status >= 300 ? hallVerdict(answer, name, isClaim(claim))
          : 'The hall kept no game.');
        return;
      }
      let kept = '';
      if (answer.status === 201 && isClaim(answer.json.claim)) {
        localStorageSet(claimKey(url, name), answer.json.claim);
        if (localStorageGet(claimKey(url, name)) !== answer.json.claim)
          kept = ` This page cannot keep the claim to the name ${name}: its next game under it will be refused.`;
      }
      const game = games[games.length - 1];
      const ranking = await hallFetch(`${url}/api/scores?skill=${game.skill}&limit=100`, {}, deadline);
      const scores = ranking.json && Array.isArray(ranking.json.scores) ? ranking.json.scores : [];
      const rank = scores.findIndex((s) => s.id === game.id) + 1;
      page.note((answer.status === 201 ? 'The hall played it again: ' : 'The hall already ranks this game: ') +
        `${game.score} points, level ${game.level}` +
        (rank > 0 ? `, number ${rank} at skill ${game.skill}.` : '.') + kept);
    } catch (e) {
      page.note(e.message === 'too long' ? 'The hall\'s answer is too long: the game goes on.'
        : deadline.signal.aborted ? 'The hall did not answer in time: the game goes on.'
          : 'The hall cannot be reached: the game goes on.');
    } finally {
      clearTimeout(timer);
      hall.button.disabled = false;
      hall.sent++;
    }
  }

  // The page's test interface.
  window.glyphLeaps = {
    ready: ready,
    picture() {
      const at = _glyph_picture();
      if (!at) return null;
      const w = HEAP32[at >> 2], h = HEAP32[(at >> 2) + 1];
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const img = new ImageData(w, h);
      img.data.set(HEAPU8.subarray(at + 8, at + 8 + w * h * 4));
      c.getContext('2d').putImageData(img, 0, 0);
      return c.toDataURL('image/png');
    },
    trace() {
      return UTF8ToString(_glyph_trace()).split('\n').filter((l) => l.length);
    },
    waitingForKey() { return page.waitingForKey; },
    question() { return page.waitingForKey ? question : 0; },
    touch() { return touchMode; },
    note() { return noteLine ? noteLine.textContent : ''; },
    hallSent() { return hall.sent; },
  };

  setUp();
  return page;
})();
