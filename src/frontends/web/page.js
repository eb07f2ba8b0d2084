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
    padAxis: 8, padConnected: 9, audio: 10 };
  const recordKey = 'glyph-leaps/SCORE.DAT';
  const volumeKey = 'glyph-leaps/volume';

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
  let box, canvas, context, overlay, source, sourceContext, middle, middleContext, image;
  let drawPending = false, readyResolve, firstPictureAt = 0;
  const ready = new Promise((resolve) => { readyResolve = resolve; });

  function findElements() {
    box = document.getElementById('screen');
    canvas = document.getElementById('canvas');
    overlay = document.getElementById('overlay');
    context = canvas.getContext('2d', { alpha: false });
    source = document.createElement('canvas');
    sourceContext = source.getContext('2d');
    middle = document.createElement('canvas');
    middleContext = middle.getContext('2d');
  }

  // What of the picture is not yet drawn into the canvas: each row's
  // columns [first, end) (end 0: none), or all of it, as after a change of
  // the canvas's size.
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
  function draw() {
    drawPending = false;
    if (!image) return;
    if (source.width !== image.width || source.height !== image.height) {
      source.width = image.width;
      source.height = image.height;
      drawAll = true;
    }
    // The 4:3 shape of the monitor, as large as the box allows, in device pixels.
    const ratio = window.devicePixelRatio || 1;
    const rect = box.getBoundingClientRect();
    const outW = Math.max(1, Math.round(rect.width * ratio));
    const outH = Math.max(1, Math.round(rect.height * ratio));
    let w = outW, h = Math.floor(outW * 3 / 4);
    if (h > outH) { h = outH; w = Math.floor(outH * 4 / 3); }
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      canvas.style.width = w / ratio + 'px';
      canvas.style.height = h / ratio + 'px';
      drawAll = true;
    }
    // Sharp bilinear: whole-multiple blocks, then a filtered stretch of less
    // than one block; none when the blocks fill the shape exactly.
    const pw = source.width, ph = source.height;
    const kx = Math.max(1, Math.floor(w / pw)), ky = Math.max(1, Math.floor(h / ph));
    const sw = pw * kx, sh = ph * ky, exact = sw === w && sh === h;
    if (!exact && (middle.width !== sw || middle.height !== sh)) {
      middle.width = sw;
      middle.height = sh;
      drawAll = true;
    }
    const parts = rectangles(pw, ph);
    context.imageSmoothingEnabled = !exact;
    context.imageSmoothingQuality = 'low';
    middleContext.imageSmoothingEnabled = false;
    const sx = w / sw, sy = h / sh; // canvas pixels a block
    for (const part of parts) {
      const x0 = part[0], y0 = part[1], cols = part[2], rows = part[3];
      sourceContext.putImageData(image, 0, 0, x0, y0, cols, rows);
      if (exact) {
        context.drawImage(source, x0, y0, cols, rows, x0 * kx, y0 * ky, cols * kx, rows * ky);
        continue;
      }
      middleContext.drawImage(source, x0, y0, cols, rows, x0 * kx, y0 * ky, cols * kx, rows * ky);
      // The whole stretch, clipped to the canvas pixels whose filter reaches
      // these blocks: the same pixels as drawing it all, for a part of the work.
      const left = Math.max(0, Math.floor(x0 * kx * sx) - 1);
      const right = Math.min(w, Math.ceil((x0 + cols) * kx * sx) + 1);
      const top = Math.max(0, Math.floor(y0 * ky * sy) - 1);
      const bottom = Math.min(h, Math.ceil((y0 + rows) * ky * sy) + 1);
      context.save();
      context.beginPath();
      context.rect(left, top, right - left, bottom - top);
      context.clip();
      context.drawImage(middle, 0, 0, w, h);
      context.restore();
    }
    toDraw.fill(0);
    drawAll = false;
    if (!firstPictureAt) {
      firstPictureAt = performance.now();
      readyResolve(firstPictureAt);
    }
  }

  // ---- The overlay: start, pause, end ----
  let state = 'start';
  const texts = { start: 'Click or press a key to start', paused: 'Paused',
    end: 'Click or press a key to play again' };
  page.show = function (what) {
    state = ['start', 'paused', 'playing', 'end'][what];
    overlay.textContent = texts[state] || '';
    overlay.hidden = !texts[state];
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
  page.setAudioRunning = function (running) {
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
      // Storage switched off: the record lasts as long as the page.
    }
  };

  // ---- Keys, focus, gamepads ----
  let started = false, blurred = false, hidden = document.visibilityState === 'hidden';
  let muted = false, focusSent = true;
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
    else box.requestFullscreen().catch(() => {});
  }
  function setMuted(on) {
    muted = on;
    muteButton.textContent = muted ? 'Sound off (F10)' : 'Sound on (F10)';
    push(ev.mute, muted ? 1 : 0);
  }
  // Keys the browser keeps for itself: reloading, closing, tabs, its tools.
  function browsersOwn(e) {
    if (e.metaKey) return true;
    if (e.code === 'F5' || e.code === 'F12') return true;
    if (e.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyQ', 'Tab', 'PageUp', 'PageDown']
      .includes(e.code)) return true;
    return e.ctrlKey && e.shiftKey && ['KeyI', 'KeyJ'].includes(e.code);
  }
  function onControl(e) {
    const t = e.target;
    return t && (t.tagName === 'INPUT' || t.tagName === 'BUTTON' || t.tagName === 'A');
  }
  function keyDown(e) {
    if (onControl(e) && !modifierCodes.has(e.code)) return;
    blurred = false;
    updateFocus();
    if (state === 'end') { e.preventDefault(); location.reload(); return; }
    if (!started) {
      if (browsersOwn(e) || modifierCodes.has(e.code)) return;
      e.preventDefault();
      start();
      return;
    }
    if (e.code === 'F11') { e.preventDefault(); toggleFullscreen(); return; }
    if (e.code === 'F10') { e.preventDefault(); if (!e.repeat) setMuted(!muted); return; }
    const position = positions[e.code];
    if (position === undefined || browsersOwn(e)) return;
    e.preventDefault();
    if (e.repeat) return; // the keyboard's repeat is the game's own
    // The layout's character for a key of the main block, as the window
    // takes it: AltGr is told apart, as some browsers also report Ctrl and Alt with it.
    let character = 0;
    if (characterCodes.test(e.code) && [...e.key].length === 1) character = e.key.codePointAt(0);
    const altGr = e.getModifierState && e.getModifierState('AltGraph') ? 1 : 0;
    push(ev.keyDown, position, character | (altGr << 24));
  }
  function keyUp(e) {
    const position = positions[e.code];
    if (position === undefined) return;
    if (!onControl(e)) e.preventDefault();
    push(ev.keyUp, position);
  }
  let padState = null;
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
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const any = pads.some((p) => p && p.connected);
    if (!any) padState = null;
    push(ev.padConnected, any ? 1 : 0);
  }

  let muteButton;
  function setUp() {
    findElements();
    muteButton = document.getElementById('mute');
    const volume = document.getElementById('volume');
    const stored = Number(localStorageGet(volumeKey));
    if (stored >= 0 && stored <= 100 && localStorageGet(volumeKey) !== null) volume.value = stored;
    push(ev.volume, Number(volume.value));
    volume.addEventListener('input', () => {
      push(ev.volume, Number(volume.value));
      try { localStorage.setItem(volumeKey, volume.value); } catch (e) { /* not kept */ }
    });
    muteButton.addEventListener('click', () => { start(); setMuted(!muted); });
    document.getElementById('fullscreen').addEventListener('click', () => { start(); toggleFullscreen(); });
    box.addEventListener('pointerdown', () => {
      blurred = false;
      updateFocus();
      if (state === 'end') location.reload();
      else start();
    });
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('blur', () => { blurred = true; updateFocus(); });
    window.addEventListener('focus', () => { blurred = false; updateFocus(); });
    document.addEventListener('visibilitychange', () => {
      hidden = document.visibilityState === 'hidden';
      updateFocus();
    });
    window.addEventListener('gamepadconnected', padsChanged);
    window.addEventListener('gamepaddisconnected', padsChanged);
    window.addEventListener('resize', requestDraw);
    document.addEventListener('fullscreenchange', requestDraw);
    if (hidden) { focusSent = true; updateFocus(); }
  }
  function localStorageGet(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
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
  };

  setUp();
  return page;
})();
