// SPDX-License-Identifier: MIT
// The web page played in headless Chromium with real key events, held to the
// native program: the first screens pixel for pixel against its headless
// screenshots, a short game's trace against a headless run of the same keys
// at the same ticks, the record's bytes, and the record after a reload.
//
// Usage: node browser_test.mjs SITE_DIR PROGRAM ASSETS_DIR OUTPUT_DIR
// (run.sh builds the site and installs puppeteer-core first).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [site, program, assets, output] = process.argv.slice(2);
fs.mkdirSync(output, { recursive: true });

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) { passed++; console.log(`ok   ${what}`); }
  else { failed++; console.log(`FAIL ${what}${detail ? ': ' + detail : ''}`); }
}

// ---- PNG pictures: 8-bit RGB or RGBA, not interlaced (what both sides write) ----
function decodePng(bytes) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG depth or interlace');
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, rgb = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i];
      const c = i >= channels ? previous[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++)
      line.copy(rgb, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = line;
  }
  return { width, height, rgb };
}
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

// ---- The page ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  let file = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  if (file.endsWith('/')) file += 'index.html';
  fs.readFile(path.join(site, path.normalize(file)), (error, body) => {
    if (error) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--autoplay-policy=no-user-gesture-required',
  `--user-data-dir=${fs.mkdtempSync(path.join(os.tmpdir(), 'glyph-chromium-'))}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
const consoleErrors = [];
const page = await browser.newPage();
page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
page.on('pageerror', (e) => consoleErrors.push(e.message));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const trace = () => page.evaluate(() => glyphLeaps.trace());
async function until(what, test, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const raw = await trace();
    const lines = raw.map((l) => { try { return JSON.parse(l); } catch (e) { fs.writeFileSync(path.join(output, 'bad-trace.txt'), raw.join('\n')); throw new Error(`bad trace line ${JSON.stringify(l)}`); } });
    const waiting = await page.evaluate(() => glyphLeaps.waitingForKey());
    if (test(lines, waiting)) return lines;
    if (Date.now() > end) {
      fs.writeFileSync(path.join(output, 'timed-out-trace.jsonl'), raw.join('\n') + '\n');
      const frame = await page.evaluate(() => GlyphPage.audioFrame());
      throw new Error(`timed out waiting for ${what} (sound device at frame ${frame})`);
    }
    await sleep(20);
  }
}
const picture = () => page.evaluate(() => glyphLeaps.picture());
const keyEvents = (lines) => lines.filter((e) => e.ev === 'key');

try {
  // The first screens against the native program's.
  const refDir = path.join(output, 'ref-data');
  fs.rmSync(refDir, { recursive: true, force: true });
  native('screens', '0 shot:monitor.png C\n1 shot:skill.png 1\n2 shot:title.png N\n', refDir);

  await page.goto(url + '?trace');
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  const first = await page.evaluate(() => glyphLeaps.ready);
  console.log(`first picture ${first.toFixed(0)} ms after the page began to load`);
  check(await page.evaluate(() => glyphLeaps.waitingForKey()), 'the monitor question waits for a key');
  check(!samePicture(await picture(), path.join(output, 'monitor.png'), 'monitor'),
    'monitor question as the native screenshot', samePicture(await picture(), path.join(output, 'monitor.png'), 'monitor'));

  await page.keyboard.press('Space'); // the start: it only wakes the page
  await page.keyboard.press('KeyC');
  await until('the skill question', (l, w) => keyEvents(l).length === 1 && w);
  let diff = samePicture(await picture(), path.join(output, 'skill.png'), 'skill');
  check(!diff, 'skill question as the native screenshot', diff);

  await page.keyboard.press('Digit1');
  await until('the title', (l, w) => keyEvents(l).length === 2 && w);
  diff = samePicture(await picture(), path.join(output, 'title.png'), 'title');
  check(!diff, 'title screen as the native screenshot', diff);

  // A short game: one block filled, then off the pyramid from the top of
  // every board until the game is over; a new record under the name WEB.
  await page.keyboard.press('KeyN');
  await until('the first pass', (l) => l.some((e) => e.ev === 'pass'));
  await page.keyboard.press('ArrowRight');
  let lines = await until('the first fill', (l) => l.some((e) => e.ev === 'fill'));
  // The page losing the focus pauses the game: overlay, clock stopped (the
  // passes after it keep their two ticks), nothing moves until it is back.
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await sleep(100);
  const passesAtPause = (await trace()).length;
  await sleep(500);
  const overlay = await page.evaluate(() => document.getElementById('overlay').textContent);
  const passesAfter = (await trace()).length;
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  check(overlay === 'Paused' && passesAfter === passesAtPause, 'the game stands still while the page has no focus',
    `overlay "${overlay}", ${passesAfter - passesAtPause} trace lines meanwhile`);
  let boards = lines.filter((e) => e.ev === 'board').length;
  await page.keyboard.press('ArrowUp');
  for (;;) {
    lines = await until('a board or the end of the game',
      (l) => l.some((e) => e.ev === 'gameover') || l.filter((e) => e.ev === 'board').length > boards);
    if (lines.some((e) => e.ev === 'gameover')) break;
    boards = lines.filter((e) => e.ev === 'board').length;
    const passes = lines.filter((e) => e.ev === 'pass').length;
    await until('a pass on the new board', (l) => l.filter((e) => e.ev === 'pass').length > passes + 1);
    await page.keyboard.press('ArrowUp');
  }
  // Keys pressed in the tick a screen began would find the type-ahead
  // emptied by that screen in the native run, where they all come at once.
  await until('the replay question', (l, w) => w);
  await sleep(150);
  await page.keyboard.press('KeyN');
  await until('the name', (l, w) => w && keyEvents(l).some((e) => e.op === 'wait' && e.key === 'N'));
  await sleep(150);
  await page.keyboard.type('WEB');
  // The key at Z's place on a German keyboard: the layout's character counts.
  const cdp = await page.target().createCDPSession();
  for (const type of ['keyDown', 'keyUp'])
    await cdp.send('Input.dispatchKeyEvent', { type, code: 'KeyZ', key: 'y', text: type === 'keyDown' ? 'y' : undefined,
      windowsVirtualKeyCode: 89 });
  await page.keyboard.press('Enter');
  lines = await until('the end', (l) => l.some((e) => e.ev === 'end'));
  const browserTrace = (await trace());

  // Passes are two clock ticks apart on Master, board after board.
  let gaps = 0, wrong = [];
  for (let i = 1; i < lines.length; i++) {
    if (lines[i].ev !== 'pass') continue;
    const before = lines.slice(0, i).reverse().find((e) => e.ev === 'pass');
    if (!before || before.n !== lines[i].n - 1) continue;
    const between = lines.slice(lines.indexOf(before) + 1, i).filter((e) => !['tone', 'key', 'fill', 'urn'].includes(e.ev));
    if (between.length) continue;
    gaps++;
    if (lines[i].t - before.t !== 2) wrong.push(`${before.t}->${lines[i].t}`);
  }
  check(gaps >= 10 && wrong.length === 0, `${gaps} passes each 2 ticks after the one before`, wrong.join(' '));

  // The same keys at the same ticks on the native program: the same game.
  const script = [];
  for (const e of keyEvents(lines)) script.push(`${e.t} ${scriptKey(e.key)}`);
  const gameDir = path.join(output, 'game-data');
  fs.rmSync(gameDir, { recursive: true, force: true });
  const nativeTrace = native('game', script.join('\n') + '\n', gameDir);
  const kinds = ['fill', 'fall', 'caught', 'board', 'gameover', 'highscore'];
  const pick = (t) => t.map((l) => JSON.parse(l)).filter((e) => kinds.includes(e.ev)).map((e) => JSON.stringify(e));
  fs.writeFileSync(path.join(output, 'game-browser.jsonl'), browserTrace.join('\n') + '\n');
  const a = pick(browserTrace), b = pick(nativeTrace);
  check(a.some((e) => e.includes('"name":"WEBY"')), 'the name typed with a German Y key reads WEBY',
    a.filter((e) => e.includes('highscore')).join(' '));
  check(JSON.stringify(a) === JSON.stringify(b), 'fills, falls, catches, boards, game over and record as natively',
    `browser ${a.join(' ')} | native ${b.join(' ')}`);
  // A tune queued after real work (the record saved, a screen drawn) may fall
  // in the next tick in the browser, where that work takes time: tones are
  // compared without their tick.
  const whole = (t) => t.map((l) => JSON.parse(l)).filter((e) => e.ev !== 'end')
    .map((e) => JSON.stringify(e.ev === 'tone' ? { ...e, t: undefined } : e));
  check(JSON.stringify(whole(browserTrace)) === JSON.stringify(whole(nativeTrace)),
    'the whole trace as natively (passes, keys, and the tones)', 'see game-browser.jsonl and game.jsonl');

  // The record: the same bytes as the native SCORE.DAT, and on the title after a reload.
  const stored = await page.evaluate(() => localStorage.getItem('glyph-leaps/SCORE.DAT'));
  const nativeRecord = fs.readFileSync(path.join(gameDir, 'SCORE.DAT'));
  check(stored !== null && Buffer.from(stored, 'base64').equals(nativeRecord),
    'the record in the browser holds the native SCORE.DAT bytes', String(stored));

  native('title-record', '0 C 1\n1 shot:title-record.png N\n', gameDir);
  await page.reload();
  await page.evaluate(() => glyphLeaps.ready);
  await page.keyboard.press('Space');
  await page.keyboard.press('KeyC');
  await page.keyboard.press('Digit1');
  await until('the title after the reload', (l, w) => keyEvents(l).length === 2 && w);
  diff = samePicture(await picture(), path.join(output, 'title-record.png'), 'title-record');
  check(!diff, 'the record on the title after a reload', diff);

  // Muted at once, before the sound device has come up: the device sleeps
  // (it costs the browser an audio thread even in silence).
  const mutedPage = await browser.newPage();
  const webAudio = await mutedPage.createCDPSession();
  const states = new Map();
  const note = (e) => states.set(e.context.contextId, e.context.contextState);
  webAudio.on('WebAudio.contextCreated', note);
  webAudio.on('WebAudio.contextChanged', note);
  await webAudio.send('WebAudio.enable');
  await mutedPage.goto(url);
  await mutedPage.evaluate(() => glyphLeaps.ready);
  await mutedPage.keyboard.press('Space');
  await mutedPage.keyboard.press('F10');
  const asleepBy = Date.now() + 5000;
  while (Date.now() < asleepBy && !(states.size && [...states.values()].every((s) => s === 'suspended')))
    await sleep(50);
  check(states.size === 1 && [...states.values()][0] === 'suspended',
    'muted before the sound device came up, the device sleeps', JSON.stringify([...states.values()]));
  await mutedPage.close();

  check(consoleErrors.length === 0, 'nothing logged as an error', consoleErrors.join(' | '));
} catch (e) {
  check(false, 'the browser test ran to its end', e.stack);
} finally {
  await browser.close();
  server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
