// SPDX-License-Identifier: MIT
// The web page played in headless Chromium with real key events and taps,
// held to the native program: the first screens pixel for pixel against its
// headless screenshots, a short game's trace against a headless run of the
// same keys at the same ticks, the record's bytes, and the record after a
// reload; a whole game by taps on a phone-sized touch screen; the keys after
// a click on each control; a sound device that stalls or never starts; two
// pages saving records; storage refused; the page offline and a new build.
//
// Usage: node browser_test.mjs SITE_DIR PROGRAM ASSETS_DIR OUTPUT_DIR
// (run.sh builds the site first; puppeteer-core comes from the setup step).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import zlib from 'node:zlib';
import { checks, launch, serve, sleep } from './harness.mjs';
import { decodePng } from './png.mjs';

const [site, program, assets, output] = process.argv.slice(2);
fs.mkdirSync(output, { recursive: true });

const check = checks();

function samePicture(dataUrl, pngFile, name) {
  const browserBytes = Buffer.from(dataUrl.split(',')[1], 'base64');
  fs.writeFileSync(path.join(output, `${name}-browser.png`), browserBytes);
  const a = decodePng(browserBytes), b = decodePng(fs.readFileSync(pngFile));
  if (a.width !== b.width || a.height !== b.height)
    return `${a.width}x${a.height} against ${b.width}x${b.height}`;
  let differing = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2])
      differing++;
  return differing ? `${differing} pixels differ (see ${name}-browser.png)` : '';
}

// ---- The native program, headless ----
function native(name, script, dataDir, extra = []) {
  const keys = path.join(output, `${name}.keys`), trace = path.join(output, `${name}.jsonl`);
  fs.writeFileSync(keys, script);
  execFileSync(program, ['--headless', '--keys', keys, '--assets', assets, '--data-dir', dataDir,
    '--trace', trace, ...extra], { cwd: output, stdio: 'inherit' });
  return fs.readFileSync(trace, 'utf8').split('\n').filter((l) => l);
}
// A key of the trace as a key script names it.
function scriptKey(name) {
  if (name.length === 1 && name !== '#' && name !== '"' && name !== ' ') return name;
  if (name.length === 1) return JSON.stringify(name);
  return name;
}

// ---- The page, served as tools/web.sh serve serves it ----
function get(url, encoding) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (response) => {
      const parts = [];
      response.on('data', (d) => parts.push(d));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}
const server = await serve(site);
const url = server.url;

const browser = await launch(output);
const consoleErrors = [];
// A page of its own browser context (its own storage), its errors noted.
async function openPage(view = null, before = null) {
  const context = await browser.createBrowserContext();
  const p = await context.newPage();
  p.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  p.on('pageerror', (e) => consoleErrors.push(e.message));
  if (view) await p.emulate(view);
  if (before) await p.evaluateOnNewDocument(before);
  return p;
}
const phone = { viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36' };

const traceOf = (p) => p.evaluate(() => glyphLeaps.trace());
async function until(p, what, test, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const raw = await traceOf(p);
    const lines = raw.map((l) => { try { return JSON.parse(l); } catch (e) { fs.writeFileSync(path.join(output, 'bad-trace.txt'), raw.join('\n')); throw new Error(`bad trace line ${JSON.stringify(l)}`); } });
    const waiting = await p.evaluate(() => glyphLeaps.waitingForKey());
    if (test(lines, waiting)) return lines;
    if (Date.now() > end) {
      fs.writeFileSync(path.join(output, 'timed-out-trace.jsonl'), raw.join('\n') + '\n');
      const frame = await p.evaluate(() => GlyphPage.audioFrame());
      throw new Error(`timed out waiting for ${what} (sound device at frame ${frame})`);
    }
    await sleep(20);
  }
}
const pictureOf = (p) => p.evaluate(() => glyphLeaps.picture());
const keyEvents = (lines) => lines.filter((e) => e.ev === 'key');
const passes = (lines) => lines.filter((e) => e.ev === 'pass').length;

// The line over the last picture once the game is over: wholly below the
// game's text row 20 ("PLAY AGAIN? Y/N", pixel rows 152-159), within the
// picture's width, and not cut off. An empty string when it is.
function endLineFaults(p) {
  return p.evaluate(() => {
    const line = document.getElementById('overlay'), c = document.getElementById('canvas');
    const l = line.getBoundingClientRect(), r = c.getBoundingClientRect();
    const faults = [];
    if (line.hidden) faults.push('no line');
    if (l.top < r.top + r.height * 160 / 200 - 0.5) faults.push(`its top at ${((l.top - r.top) / r.height * 200).toFixed(1)} of 200`);
    if (l.left < r.left - 0.5 || l.right > r.right + 0.5) faults.push('wider than the picture');
    if (line.scrollWidth > line.clientWidth + 1) faults.push('cut off');
    return faults.join(', ');
  });
}

// A short game from the title on: one block filled, then off the pyramid
// from the top of every board until the game is over; the record under a
// name. `jump` and `answer` press a key or tap its control, `typeName` the name.
// `stopAt` 'question' or 'name' ends it there, at that key wait.
async function shortGame(p, { jump: press, answer, typeName, afterFill = async () => {}, stopAt = '' }) {
  // A jump a little after a pass began, away from the ticks at which the
  // game polls: a key in the very tick of a poll may come before it in the
  // page and after it in the native run.
  const jump = async (code) => {
    const n = passes(await until(p, 'play', () => true));
    await until(p, 'the next pass', (l) => passes(l) > n, 5000);
    await sleep(25);
    await press(code);
  };
  await answer('N');
  await until(p, 'the first pass', (l) => l.some((e) => e.ev === 'pass'));
  await jump('ArrowRight');
  let lines = await until(p, 'the first fill', (l) => l.some((e) => e.ev === 'fill'));
  await afterFill();
  let boards = lines.filter((e) => e.ev === 'board').length;
  await jump('ArrowUp');
  for (;;) {
    lines = await until(p, 'a board or the end of the game',
      (l) => l.some((e) => e.ev === 'gameover') || l.filter((e) => e.ev === 'board').length > boards);
    if (lines.some((e) => e.ev === 'gameover')) break;
    boards = lines.filter((e) => e.ev === 'board').length;
    const n = passes(lines);
    await until(p, 'a pass on the new board', (l) => passes(l) > n + 1);
    await jump('ArrowUp');
  }
  // Keys pressed in the tick a screen began would find the type-ahead
  // emptied by that screen in the native run, where they all come at once.
  await until(p, 'the replay question', (l, w) => w);
  if (stopAt === 'question') return;
  await sleep(150);
  await answer('N');
  await until(p, 'the name', (l, w) => w && keyEvents(l).some((e) => e.op === 'wait' && e.key === 'N'));
  await sleep(150);
  if (stopAt === 'name') return;
  await typeName();
  return until(p, 'the end', (l) => l.some((e) => e.ev === 'end'));
}

// The game's trace against the native program's for the same keys at the same ticks.
function sameAsNative(name, lines, browserTrace, gameDir) {
  // Passes are two clock ticks apart on Master, board after board.
  let gaps = 0;
  const wrong = [];
  for (let i = 1; i < lines.length; i++) {
    if (lines[i].ev !== 'pass') continue;
    const before = lines.slice(0, i).reverse().find((e) => e.ev === 'pass');
    if (!before || before.n !== lines[i].n - 1) continue;
    const between = lines.slice(lines.indexOf(before) + 1, i).filter((e) => !['tone', 'key', 'fill', 'urn'].includes(e.ev));
    if (between.length) continue;
    gaps++;
    if (lines[i].t - before.t !== 2) wrong.push(`${before.t}->${lines[i].t}`);
  }
  check(gaps >= 10 && wrong.length === 0, `${name}: ${gaps} passes each 2 ticks after the one before`, wrong.join(' '));
  const script = keyEvents(lines).map((e) => `${e.t} ${scriptKey(e.key)}`);
  fs.rmSync(gameDir, { recursive: true, force: true });
  const nativeTrace = native(name, script.join('\n') + '\n', gameDir);
  const kinds = ['fill', 'fall', 'caught', 'board', 'gameover', 'highscore'];
  const pick = (t) => t.map((l) => JSON.parse(l)).filter((e) => kinds.includes(e.ev)).map((e) => JSON.stringify(e));
  fs.writeFileSync(path.join(output, `${name}-browser.jsonl`), browserTrace.join('\n') + '\n');
  const a = pick(browserTrace), b = pick(nativeTrace);
  check(JSON.stringify(a) === JSON.stringify(b), `${name}: fills, falls, catches, boards, game over and record as natively`,
    `browser ${a.join(' ')} | native ${b.join(' ')}`);
  // A tune queued after real work (the record saved, a screen drawn) may fall
  // in the next tick in the browser, where that work takes time: tones are
  // compared without their tick.
  const whole = (t) => t.map((l) => JSON.parse(l)).filter((e) => e.ev !== 'end')
    .map((e) => JSON.stringify(e.ev === 'tone' ? { ...e, t: undefined } : e));
  check(JSON.stringify(whole(browserTrace)) === JSON.stringify(whole(nativeTrace)),
    `${name}: the whole trace as natively (passes, keys, and the tones)`, `see ${name}-browser.jsonl and ${name}.jsonl`);
  return a;
}
const storedRecord = (p) => p.evaluate(() => localStorage.getItem('glyph-leaps/SCORE.DAT'));
const keyboardGame = (p, name) => ({
  jump: (code) => p.keyboard.press(code),
  answer: (key) => p.keyboard.press('Key' + key),
  typeName: () => p.keyboard.type(name).then(() => p.keyboard.press('Enter')),
});
// Brought to the front, a page has the focus again; keys reach its game once
// the game has taken that in (the Paused overlay gone), not before.
async function toFront(p) {
  await p.bringToFront();
  await p.waitForFunction(() => document.getElementById('overlay').hidden, { timeout: 10000 });
}
async function atTitle(p, query = '') {
  await p.goto(url + '?trace' + query);
  await p.evaluate(() => glyphLeaps.ready);
  await p.keyboard.press('KeyC');
  await p.keyboard.press('Digit1');
  await until(p, 'the title', (l, w) => keyEvents(l).length === 2 && w);
}

try {
  // ---- Served compressed, each file with its type ----
  for (const [file, type] of [['index.html', 'text/html'], ['glyph-leaps.wasm', 'application/wasm'],
    ['manifest.webmanifest', 'application/manifest+json']]) {
    const plain = fs.readFileSync(path.join(site, file));
    const br = await get(url + file, 'gzip, deflate, br'), gz = await get(url + file, 'gzip');
    const none = await get(url + file, '');
    check(br.headers['content-encoding'] === 'br' && zlib.brotliDecompressSync(br.body).equals(plain) &&
      gz.headers['content-encoding'] === 'gzip' && zlib.gunzipSync(gz.body).equals(plain) &&
      none.headers['content-encoding'] === undefined && none.body.equals(plain) &&
      [br, gz, none].every((r) => r.headers['content-type'].startsWith(type) && r.headers.vary === 'Accept-Encoding'),
      `${file} served as brotli, gzip or plain as asked, as ${type}`,
      `${br.headers['content-encoding']} ${gz.headers['content-encoding']} ${none.headers['content-encoding']} ${none.headers['content-type']}`);
  }
  check((await get(url + '../tools/web.sh')).status === 404 && (await get(url + 'native/CMakeCache.txt')).status === 404,
    'nothing but the page is served');

  // ---- The first screens against the native program's ----
  const refDir = path.join(output, 'ref-data');
  fs.rmSync(refDir, { recursive: true, force: true });
  native('screens', '0 shot:monitor.png C\n1 shot:skill.png 1\n2 shot:title.png N\n', refDir);

  const page = await openPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url + '?trace');
  const first = await page.evaluate(() => glyphLeaps.ready);
  console.log(`first picture ${first.toFixed(0)} ms after the page began to load`);
  check(await page.evaluate(() => glyphLeaps.waitingForKey()), 'the monitor question waits for a key');
  let diff = samePicture(await pictureOf(page), path.join(output, 'monitor.png'), 'monitor');
  check(!diff, 'monitor question as the native screenshot', diff);
  check(!(await page.evaluate(() => glyphLeaps.touch())), 'a desktop page shows no touch controls');

  await page.keyboard.press('KeyC'); // the first key starts the page and answers
  await until(page, 'the skill question', (l, w) => keyEvents(l).length === 1 && w);
  diff = samePicture(await pictureOf(page), path.join(output, 'skill.png'), 'skill');
  check(!diff, 'the first key answers the monitor question; skill question as the native screenshot', diff);

  await page.keyboard.press('Digit1');
  await until(page, 'the title', (l, w) => keyEvents(l).length === 2 && w);
  diff = samePicture(await pictureOf(page), path.join(output, 'title.png'), 'title');
  check(!diff, 'title screen as the native screenshot', diff);

  const cdp = await page.target().createCDPSession();
  let lines = await shortGame(page, { ...keyboardGame(page, 'WEB'),
    // The page losing the focus pauses the game: overlay, clock stopped (the
    // passes after it keep their two ticks), nothing moves until it is back.
    afterFill: async () => {
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await sleep(100);
      const atPause = (await traceOf(page)).length;
      await sleep(500);
      const overlay = await page.evaluate(() => document.getElementById('overlay').textContent);
      const after = (await traceOf(page)).length;
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      check(overlay.startsWith('Paused') && overlay.includes('click here to play on') && after === atPause,
        'the game stands still while the page has no focus, the overlay says how to go on',
        `overlay "${overlay}", ${after - atPause} trace lines meanwhile`);
    },
    typeName: async () => {
      await page.keyboard.type('WEB');
      // The key at Z's place on a German keyboard: the layout's character counts.
      for (const type of ['keyDown', 'keyUp'])
        await cdp.send('Input.dispatchKeyEvent', { type, code: 'KeyZ', key: 'y', text: type === 'keyDown' ? 'y' : undefined,
          windowsVirtualKeyCode: 89 });
      await page.keyboard.press('Enter');
    } });
  const gameDir = path.join(output, 'game-data');
  const events = sameAsNative('game', lines, await traceOf(page), gameDir);
  check(events.some((e) => e.includes('"name":"WEBY"')), 'the name typed with a German Y key reads WEBY',
    events.filter((e) => e.includes('highscore')).join(' '));

  // The end: the last picture stays (not the black text screen) with the line.
  const endPixels = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] || d[i + 1] || d[i + 2]) lit++;
    return { lit, width: c.width, text: document.getElementById('overlay').textContent };
  });
  check(endPixels.width === 320 && endPixels.lit > 1000 && endPixels.text === 'Click or press a key to play again',
    'after the game the last picture stays, with the line to play again', JSON.stringify(endPixels));
  const endLine = await endLineFaults(page);
  check(!endLine, 'the line to play again lies under the game\'s "PLAY AGAIN? Y/N", whole', endLine);

  // The record: the same bytes as the native SCORE.DAT, and on the title after a reload.
  const stored = await storedRecord(page);
  const nativeRecord = fs.readFileSync(path.join(gameDir, 'SCORE.DAT'));
  check(stored !== null && Buffer.from(stored, 'base64').equals(nativeRecord),
    'the record in the browser holds the native SCORE.DAT bytes', String(stored));

  native('title-record', '0 C 1\n1 shot:title-record.png N\n', gameDir);
  await atTitle(page);
  diff = samePicture(await pictureOf(page), path.join(output, 'title-record.png'), 'title-record');
  check(!diff, 'the record on the title after a reload', diff);
  await page.close();

  // ---- A whole game by taps on a phone-sized touch screen ----
  const touch = await openPage(phone);
  await touch.goto(url + '?trace');
  await touch.evaluate(() => glyphLeaps.ready);
  check(await touch.evaluate(() => glyphLeaps.touch() && !document.getElementById('touch').hidden),
    'a touch screen shows the touch controls');
  const layout = await touch.evaluate(() => {
    const r = (id) => {
      const b = document.querySelector(id).getBoundingClientRect();
      return { top: b.top, bottom: b.bottom, width: b.width };
    };
    return { canvas: r('#canvas'), answers: r('#answers'), scrollable: document.scrollingElement.scrollHeight > innerHeight };
  });
  check(Math.round(layout.canvas.width) === 390 && layout.canvas.top < 1 && layout.answers.top >= layout.canvas.bottom - 1 &&
    !layout.scrollable, 'portrait: the picture at full width on top, the answers below, nothing to scroll',
    JSON.stringify(layout));
  const tapSelector = async (selector, what) => {
    const end = Date.now() + 10000;
    for (;;) {
      const handle = await touch.$(selector);
      if (handle && await handle.isVisible()) { await handle.tap(); return; }
      if (Date.now() > end) throw new Error(`no ${what} to tap (${selector})`);
      await sleep(20);
    }
  };
  const tapAnswer = (key) => tapSelector(`#answers button[data-key="${key}"]`, `answer ${key}`);
  await tapAnswer('C');
  await until(touch, 'the skill question', (l, w) => keyEvents(l).length === 1 && w);
  await touch.screenshot({ path: path.join(output, 'phone-question.png') });
  await tapAnswer('1');
  await until(touch, 'the title', (l, w) => keyEvents(l).length === 2 && w);
  await tapSelector('#touch-help', 'Help');
  await tapSelector('#how-link', 'How to play');
  const how = await touch.evaluate(() => {
    const m = document.getElementById('how').getBoundingClientRect();
    return m.height > 300 && m.top === 0;
  });
  await tapSelector('#how-close', 'the way back from How to play');
  check(how && await touch.$eval('#help', (h) => h.hidden) && await touch.$eval('#how', (m) => m.offsetHeight === 0),
    'on a touch screen Help opens How to play over the game, and back');
  lines = await shortGame(touch, {
    jump: (code) => tapSelector(`.pad[data-code="${code}"]`, `the pad ${code}`),
    answer: tapAnswer,
    typeName: async () => {
      await tapSelector('#name', 'the name field');
      // As a phone's keyboard types: text put in, no key events a page can read.
      for (const c of 'TAPX') await touch.keyboard.sendCharacter(c);
      await touch.keyboard.press('Backspace'); // the field takes it back, the line editor too
      await touch.keyboard.sendCharacter('s');
      await tapSelector('#answers button:not([data-key])', 'Done');
    },
    afterFill: () => touch.screenshot({ path: path.join(output, 'phone-play.png') }),
  });
  const touchEndLine = await endLineFaults(touch);
  check(!touchEndLine, 'on a phone too the line to play again lies under "PLAY AGAIN? Y/N"', touchEndLine);
  const touchDir = path.join(output, 'touch-data');
  const touchEvents = sameAsNative('touch', lines, await traceOf(touch), touchDir);
  check(touchEvents.some((e) => e.includes('"name":"TAPS"')), 'the name typed through the text field reads TAPS (Caps Lock is on)',
    touchEvents.filter((e) => e.includes('highscore')).join(' '));
  const touchRecord = await storedRecord(touch);
  check(touchRecord !== null && Buffer.from(touchRecord, 'base64').equals(fs.readFileSync(path.join(touchDir, 'SCORE.DAT'))),
    'the record of the game by taps holds the native SCORE.DAT bytes', String(touchRecord));
  await touch.browserContext().close();

  // ---- Pause, F1, and the keys after a click on each control ----
  const controls = await openPage({ viewport: { width: 1280, height: 800 } });
  await atTitle(controls);
  await controls.keyboard.press('F10');
  await controls.keyboard.press('KeyN');
  await until(controls, 'the first pass', (l) => passes(l) > 0);
  const overlayText = () => controls.evaluate(() => {
    const o = document.getElementById('overlay');
    return o.hidden ? '' : o.textContent;
  });
  const standsStill = async () => {
    await sleep(150);
    const at = (await traceOf(controls)).length;
    await sleep(400);
    return (await traceOf(controls)).length === at;
  };
  await controls.click('#pause');
  const pausedText = await overlayText();
  check(await standsStill() && pausedText === 'Paused: press Pause or click here to play on',
    'the Pause button pauses, and the overlay says how to go on', pausedText);
  await controls.keyboard.press('Pause');
  await sleep(150);
  check(await overlayText() === '' && !(await standsStill()), 'the Pause key plays on');
  await controls.keyboard.press('F1');
  check(await controls.$eval('#help', (h) => !h.hidden) && await standsStill(),
    'F1 shows the keys and the game waits meanwhile');
  await controls.keyboard.press('Escape');
  await sleep(150);
  check(await controls.$eval('#help', (h) => h.hidden) && await overlayText() === '' && !(await standsStill()),
    'Esc closes the keys and the game plays on');
  await controls.click('#help-open');
  check(await standsStill(), 'the Help button shows the keys and the game waits meanwhile');
  await controls.click('#help-close');
  // At the game's last question every key is read, one after the other.
  for (;;) {
    const lines = await until(controls, 'play', () => true);
    if (lines.some((e) => e.ev === 'gameover')) break;
    await controls.keyboard.press('ArrowUp');
    await sleep(400);
  }
  await until(controls, 'the replay question', (l, w) => w);
  async function reaches(what) {
    let got = true;
    for (const code of ['KeyQ', 'Space']) {
      const before = keyEvents(await until(controls, 'the question', () => true)).length;
      await controls.keyboard.press(code);
      got = got && await until(controls, `the key after ${what}`, (l) => keyEvents(l).length > before, 2000)
        .then(() => true, () => false);
    }
    check(got, `after ${what} the game has Q and Space`);
  }
  const muteText = () => controls.$eval('#mute', (b) => b.textContent);
  const mutedBefore = await muteText();
  await controls.click('#mute');
  await controls.click('#mute');
  await reaches('a click on the sound button');
  check(await muteText() === mutedBefore, 'Space after a click on the sound button leaves the sound as it was');
  await controls.click('#volume');
  const volumeClicked = await controls.$eval('#volume', (v) => v.value);
  for (const code of ['Home', 'End', 'ArrowLeft']) {
    await controls.keyboard.press(code);
    await sleep(150);
  }
  check(await controls.$eval('#volume', (v) => v.value) === volumeClicked,
    'Home, End and arrows after a click on the slider leave it alone');
  await reaches('a click on the volume slider');
  await controls.click('#gamepad');
  await reaches('a click on "Use a gamepad"');
  await controls.click('#gamepad');
  await controls.click('#fullscreen');
  await reaches('a click on the full screen button');
  await controls.keyboard.press('F11'); // back: the button is under the full screen
  await controls.waitForFunction(() => !document.fullscreenElement, { timeout: 3000 }).catch(() => {});
  await controls.click('#pause');
  await controls.click('#pause');
  await reaches('two clicks on the Pause button');
  await controls.click('#help-open');
  await controls.click('#help-close');
  await reaches('a click on Help and on its close button');
  await controls.browserContext().close();

  // ---- A sound device that stalls, and one that never starts ----
  async function audioServices() {
    const cdpBrowser = await browser.target().createCDPSession();
    const { processInfo } = await cdpBrowser.send('SystemInfo.getProcessInfo');
    await cdpBrowser.detach();
    return processInfo.map((p) => p.id).filter((id) => {
      try { return fs.readFileSync(`/proc/${id}/cmdline`, 'latin1').includes('audio.mojom.AudioService'); }
      catch (e) { return false; }
    });
  }
  const stalled = await openPage({ viewport: { width: 800, height: 600 } });
  await atTitle(stalled);
  await stalled.keyboard.press('KeyN');
  await until(stalled, 'the first pass', (l) => passes(l) > 0);
  await sleep(300);
  const services = await audioServices();
  if (services.length === 0) {
    check(false, 'the audio service of Chromium found, to stall it');
  } else {
    for (const ms of [300, 1000]) {
      const n = passes(await until(stalled, 'play', () => true));
      for (const id of services) process.kill(id, 'SIGSTOP');
      await sleep(ms);
      for (const id of services) process.kill(id, 'SIGCONT');
      // On: passes, or the game come to its last question meanwhile.
      const goesOn = await until(stalled, `play after a stall of ${ms} ms`,
        (l, w) => passes(l) > n + 20 || (w && l.some((e) => e.ev === 'gameover')), 5000).then(() => true, () => false);
      const frame = await stalled.evaluate(() => GlyphPage.audioFrame());
      await sleep(300);
      const moving = await stalled.evaluate(() => GlyphPage.audioFrame()) > frame;
      check(goesOn && moving, `after the sound device stalled for ${ms} ms the game goes on and the device plays again`,
        `passes went on: ${goesOn}, device moving: ${moving}`);
    }
  }
  await stalled.browserContext().close();
  const silent = await openPage({ viewport: { width: 800, height: 600 } }, () => {
    Object.defineProperty(BaseAudioContext.prototype, 'currentTime', { get() { return 0; } });
  });
  await atTitle(silent);
  await silent.keyboard.press('KeyN');
  const silentGoesOn = await until(silent, 'play with a sound device that never starts',
    (l, w) => passes(l) > 40 || (w && l.some((e) => e.ev === 'gameover')), 10000).then(() => true, () => false);
  check(silentGoesOn, 'with a sound device that never starts the game plays silently');
  await silent.browserContext().close();

  // ---- Two pages of the game: the higher record stays ----
  const tabB = await openPage({ viewport: { width: 800, height: 600 } });
  await atTitle(tabB);
  const tabA = await tabB.browserContext().newPage();
  await tabA.goto(url + '?nooffline');
  await toFront(tabB); // its game plays while the other page stays open
  const higher = Buffer.from('99999,"AAA"\r\n\x1a', 'latin1');
  // What the other page stores when its game saves a record, once this
  // page's game has left the title: it asks for a name against the record it
  // started with, and its save finds the higher one.
  await shortGame(tabB, { ...keyboardGame(tabB, 'BBB'), afterFill: async () => {
    await tabA.evaluate((b64) => localStorage.setItem('glyph-leaps/SCORE.DAT', b64), higher.toString('base64'));
    await tabA.close();
  } });
  await sleep(300);
  const kept = await storedRecord(tabB);
  check(kept !== null && Buffer.from(kept, 'base64').equals(higher),
    'a page whose game scored less than the record another page stored keeps the higher one',
    String(kept && Buffer.from(kept, 'base64').toString('latin1')));
  // The native program's title with a record in SCORE.DAT, as NAME.png.
  const nativeTitle = (name, record) => {
    const dir = path.join(output, `${name}-data`);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'SCORE.DAT'), record);
    native(name, `0 C 1\n1 shot:${name}.png N\n`, dir);
    return path.join(output, `${name}.png`);
  };
  const higherPng = nativeTitle('title-higher', higher);
  const tabC = await tabB.browserContext().newPage();
  tabC.on('pageerror', (e) => consoleErrors.push(e.message));
  await atTitle(tabC);
  diff = samePicture(await pictureOf(tabC), higherPng, 'title-higher');
  check(!diff, 'a new page shows the higher record on its title', diff);

  // A page at its title shows at once, on its canvas too, a higher record
  // another page stores: the title as the native program draws it with that
  // record, its line one character shorter than the one it replaces.
  const newer = Buffer.from('100000,"Z"\r\n\x1a', 'latin1');
  const newerPng = nativeTitle('title-newer', newer);
  const tabD = await tabB.browserContext().newPage();
  await tabD.goto(url + '?nooffline');
  await tabD.evaluate((b64) => localStorage.setItem('glyph-leaps/SCORE.DAT', b64), newer.toString('base64'));
  await tabD.close();
  const canvasOf = (p) => p.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
  let canvasDiff;
  for (const end = Date.now() + 5000; ;) {
    diff = samePicture(await pictureOf(tabC), newerPng, 'title-newer');
    canvasDiff = samePicture(await canvasOf(tabC), newerPng, 'title-newer-canvas');
    if ((!diff && !canvasDiff) || Date.now() > end) break;
    await sleep(50);
  }
  check(!diff && !canvasDiff, 'a page at its title shows at once the higher record another page stores',
    diff || `on the canvas: ${canvasDiff}`);
  const titleLines = await until(tabC, 'the title', () => true);
  check(keyEvents(titleLines).length === 2 && await tabC.evaluate(() => glyphLeaps.waitingForKey()),
    'the title goes on waiting for its key, and no key was read meanwhile', JSON.stringify(keyEvents(titleLines)));
  await tabB.browserContext().close();

  // ---- A tab closed with a beaten record unsaved keeps it ----
  for (const [at, typed] of [['question', ''], ['name', 'ZQ']]) {
    const tab = await openPage({ viewport: { width: 800, height: 600 } });
    await atTitle(tab);
    await shortGame(tab, { ...keyboardGame(tab, ''), stopAt: at });
    if (typed) {
      await tab.keyboard.type(typed);
      await until(tab, 'the letters typed', (l) => keyEvents(l).slice(-1)[0]?.key === typed.slice(-1));
    }
    const score = (await until(tab, 'the score', () => true)).find((e) => e.ev === 'gameover').score;
    const context = tab.browserContext();
    const asked = [];
    tab.on('dialog', (d) => { asked.push(d.type()); d.accept(); });
    const gone = new Promise((resolve) => tab.once('close', resolve));
    await tab.close({ runBeforeUnload: true });
    await gone;
    check(asked.join() === 'beforeunload', `closed at the ${at}: the browser asks before the tab goes`, asked.join());
    const fresh = await context.newPage();
    await fresh.goto(url + '?nooffline');
    await fresh.evaluate(() => glyphLeaps.ready);
    const kept = await storedRecord(fresh);
    const text = kept === null ? 'none' : Buffer.from(kept, 'base64').toString('latin1');
    check(text === `${score},"${typed}"\r\n\x1a`,
      `closed at the ${at}: a new page has the record under the name typed so far`, JSON.stringify(text));
    await context.close();
  }

  // ---- Storage refused: one line says the record cannot be kept ----
  const refused = await openPage(null, () => {
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('refused', 'SecurityError'); } });
  });
  await refused.goto(url + '?nooffline');
  await refused.evaluate(() => glyphLeaps.ready);
  const notice = await refused.$eval('#notice', (n) => (n.hidden ? '' : n.textContent));
  check(notice.includes('the record cannot be kept'), 'storage refused: the page says the record cannot be kept', notice);
  await refused.browserContext().close();

  // ---- A record the game cannot save: one line on the page says so ----
  const unsaved = await openPage({ viewport: { width: 800, height: 600 } });
  await atTitle(unsaved);
  // A folder where SCORE.DAT should go takes no record.
  await unsaved.evaluate(() => {
    try { Module.FS.unlink('/data/SCORE.DAT'); } catch (e) { /* none yet */ }
    Module.FS.mkdirTree('/data/SCORE.DAT/inside');
  });
  await shortGame(unsaved, keyboardGame(unsaved, 'DDD'));
  const unsavedNote = await unsaved.evaluate(() => glyphLeaps.note());
  check(unsavedNote.startsWith('The record could not be kept: '),
    'a record the game cannot save: the page says so in one line', unsavedNote);
  check(await storedRecord(unsaved) === null, 'a record the game cannot save: nothing stored');
  await unsaved.browserContext().close();

  // ---- Offline, at once, and a new build at the next start ----
  // A server of its own, which notes each request. In the browser's own
  // context: Chromium judges no page of a private one installable.
  const requests = path.join(output, 'offline-requests.txt');
  fs.rmSync(requests, { force: true });
  let own = await serve(site, 0, requests);
  const offline = await browser.newPage();
  offline.on('pageerror', (e) => consoleErrors.push(e.message));
  await offline.setViewport({ width: 800, height: 600 });
  await offline.goto(own.url);
  await offline.evaluate(() => glyphLeaps.ready);
  const cached = await offline.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return { names, files: (await cache.keys()).length };
  });
  // The first visit: each file over the network once, the install taking
  // what the page had just loaded.
  const asked = fs.readFileSync(requests, 'utf8').split('\n').filter((l) => l);
  // The browser fetches the icon again for itself (the tab's, the install's):
  // those are its own; every other request of the page and its service
  // worker counts.
  const paths = asked.filter((l) => !l.endsWith(' image')).map((l) => l.split(' ')[0]);
  const twice = paths.filter((f, i) => paths.indexOf(f) !== i);
  check(cached.files >= 7 && twice.length === 0, 'the first visit fetches each file once',
    `${cached.files} cached; asked ${asked.join(' ')}`);
  const manifest = await offline.evaluate(async () => (await fetch('manifest.webmanifest')).json());
  check(manifest.icons.some((i) => i.purpose === 'maskable') && ['fullscreen', 'standalone'].includes(manifest.display),
    'the manifest names the icons, a maskable one among them, and a standalone display');
  const offlineCdp = await offline.target().createCDPSession();
  const { installabilityErrors } = await offlineCdp.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0, 'Chromium finds the page installable', JSON.stringify(installabilityErrors));
  await own.stop();
  // A server that takes connections and never answers: the next start is
  // all from the cache, with nothing but the look for a new build asked of it.
  const unanswered = [];
  const sockets = new Set();
  const deaf = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('data', (d) => { const m = String(d).match(/^GET (\S+)/); if (m) unanswered.push(m[1]); });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => deaf.listen(own.port, '127.0.0.1', resolve));
  await offline.reload({ waitUntil: 'domcontentloaded' });
  await offline.evaluate(() => glyphLeaps.ready);
  await offline.keyboard.press('KeyC');
  const fromCache = await offline.waitForFunction(() => glyphLeaps.question() === 3, { timeout: 10000 })
    .then(() => true, () => false);
  check(fromCache && unanswered.every((f) => f.startsWith('/service_worker.js')),
    'with a server that never answers, a start plays from the cache at once', `asked ${unanswered.join(' ')}`);
  for (const socket of sockets) socket.destroy();
  await new Promise((resolve) => deaf.close(resolve));
  await offline.setOfflineMode(true);
  await offline.reload();
  await offline.evaluate(() => glyphLeaps.ready);
  await offline.keyboard.press('KeyC');
  const offlinePlays = await offline.waitForFunction(() => glyphLeaps.question() === 3, { timeout: 5000 })
    .then(() => true, () => false);
  check(cached.names.length === 1 && offlinePlays, 'offline, a reload starts the game from the cache',
    JSON.stringify(cached));
  // A new build on the same address: the start that finds it still plays
  // the old one from the cache while the new one is fetched; the start after
  // takes it, the old cache gone.
  const site2 = path.join(output, 'site2');
  fs.rmSync(site2, { recursive: true, force: true });
  fs.cpSync(site, site2, { recursive: true });
  for (const f of ['index.html', 'service_worker.js'])
    for (const suffix of ['.gz', '.br']) fs.rmSync(path.join(site2, f + suffix), { force: true });
  fs.writeFileSync(path.join(site2, 'index.html'), fs.readFileSync(path.join(site, 'index.html'), 'utf8')
    .replace('<title>', '<meta name="build" content="next">\n<title>'));
  fs.writeFileSync(path.join(site2, 'service_worker.js'), fs.readFileSync(path.join(site, 'service_worker.js'), 'utf8')
    .replace(/glyph-leaps-[0-9a-f]+/, 'glyph-leaps-next'));
  own = await serve(site2, own.port);
  await offline.setOfflineMode(false);
  await offline.reload();
  await offline.evaluate(() => glyphLeaps.ready);
  const buildOf = () => offline.evaluate(() => document.querySelector('meta[name=build]')?.content ?? 'old');
  const oldStart = await buildOf();
  const newCache = await offline.waitForFunction(async () => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === 'glyph-leaps-next';
  }, { timeout: 10000, polling: 100 }).then(() => true, () => false);
  await offline.reload();
  await offline.evaluate(() => glyphLeaps.ready);
  const newStart = await buildOf();
  check(oldStart === 'old' && newCache && newStart === 'next',
    'a new build is fetched in the background and taken at the start after, the old cache gone',
    `builds ${oldStart} then ${newStart}, caches ${JSON.stringify(await offline.evaluate(() => caches.keys()))}`);
  await offline.close();
  await own.stop();

  // Muted at once, before the sound device has come up: the device sleeps
  // (it costs the browser an audio thread even in silence).
  const mutedPage = await openPage();
  const webAudio = await mutedPage.createCDPSession();
  const states = new Map();
  const note = (e) => states.set(e.context.contextId, e.context.contextState);
  webAudio.on('WebAudio.contextCreated', note);
  webAudio.on('WebAudio.contextChanged', note);
  await webAudio.send('WebAudio.enable');
  await mutedPage.goto(url + '?nooffline');
  await mutedPage.evaluate(() => glyphLeaps.ready);
  await mutedPage.keyboard.press('Space');
  await mutedPage.keyboard.press('F10');
  const asleepBy = Date.now() + 5000;
  while (Date.now() < asleepBy && !(states.size && [...states.values()].every((s) => s === 'suspended')))
    await sleep(50);
  check(states.size === 1 && [...states.values()][0] === 'suspended',
    'muted before the sound device came up, the device sleeps', JSON.stringify([...states.values()]));
  // ... and stays muted after a reload.
  await mutedPage.reload();
  await mutedPage.evaluate(() => glyphLeaps.ready);
  check(await mutedPage.$eval('#mute', (b) => b.textContent) === 'Sound off (F10)', 'the sound stays off after a reload');
  await mutedPage.browserContext().close();

  check(consoleErrors.length === 0, 'nothing logged as an error', consoleErrors.join(' | '));
} catch (e) {
  check(false, 'the browser test ran to its end', e.stack);
} finally {
  await browser.close();
  await server.stop();
}
process.exit(check.summary());
