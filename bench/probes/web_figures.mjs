// SPDX-License-Identifier: MIT
// The web page's figures (docs/performance.md): download size, the first
// picture, and Chromium's CPU for the game at a key wait (beside about:blank
// and the bare canvas page, web_bare/, at rest; and with the gamepad
// listeners on) and during play (beside the bare page changing once a
// tick), in windows of 1280 x 800 and 1920 x 1080.
// Usage: node web_figures.mjs SITE_DIR BARE_DIR [SECONDS] [RUNS] [SIZES]
// (SIZES: for example 1280x800,1920x1080, the default)
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

// puppeteer-core as the setup step installs it for the browser test.
const require = createRequire(new URL('../../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [site, bare] = process.argv.slice(2);
const seconds = Number(process.argv[4] || 10), runs = Number(process.argv[5] || 3);
const sizes = (process.argv[6] || '1280x800,1920x1080').split(',')
  .map((s) => s.split('x').map(Number)).map(([width, height]) => ({ width, height }));
const tickMs = 65536 / 1193180 * 1000;

// Every file the page loads or caches, as the build's .gz and .br have them.
const files = ['index.html', 'glyph-leaps.js', 'glyph-leaps.wasm', 'manifest.webmanifest',
  'service_worker.js', 'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];
for (const suffix of ['.gz', '.br']) {
  const each = files.filter((f) => fs.existsSync(path.join(site, f + suffix)))
    .map((f) => [f, fs.statSync(path.join(site, f + suffix)).size]);
  if (each.length === 0) continue;
  const all = each.reduce((sum, [, size]) => sum + size, 0);
  console.log(`download, ${suffix}: ${each.map(([f, size]) => `${f} ${size} B`).join(', ')}; ` +
    `all ${all} B (${(all / 1000).toFixed(1)} KB; no data file: the shapes are packed in)`);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
function serve(dir) {
  const server = http.createServer((request, response) => {
    let file = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (file.endsWith('/')) file += 'index.html';
    fs.readFile(path.join(dir, path.normalize(file)), (error, body) => {
      if (error) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}
const gameServer = await serve(site), yardstick = await serve(bare);
const gameUrl = `http://127.0.0.1:${gameServer.address().port}/`;
const bareUrl = `http://127.0.0.1:${yardstick.address().port}/`;

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--window-size=1920,1080', `--user-data-dir=${fs.mkdtempSync(path.join(os.tmpdir(), 'glyph-chromium-'))}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// CPU seconds of each process of this Chromium (browser, renderers, GPU,
// utility, audio), as Chromium itself counts them.
let cdp = null;
async function chromiumCpu() {
  cdp = cdp || await browser.target().createCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return new Map(processInfo.map((p) => [`${p.type}:${p.id}`, p.cpuTime]));
}
// Processes that ended meanwhile are left out; new ones count from 0.
// `byType` gathers the CPU seconds by kind of process.
async function cpuShare(ms, byType = null) {
  const before = await chromiumCpu(), start = Date.now();
  await sleep(ms);
  let used = 0;
  for (const [id, value] of await chromiumCpu()) {
    used += value - (before.get(id) || 0);
    if (byType) {
      const type = id.slice(0, id.lastIndexOf(':'));
      byType[type] = (byType[type] || 0) + value - (before.get(id) || 0);
    }
  }
  return used / ((Date.now() - start) / 1000);
}
const kinds = (byType, s) => Object.entries(byType).filter(([, cpu]) => cpu / s >= 0.0005)
  .sort((a, b) => b[1] - a[1]).map(([type, cpu]) => `${type} ${pct(cpu / s)}`).join(', ');
const pct = (x) => `${(x * 100).toFixed(1)} %`;

// The game: its first picture, a key wait at the title, then play, with the
// sound on or (F10) off.
async function game(muted, size, pads = false) {
  const page = await browser.newPage();
  await page.setViewport(size);
  // The page's own control for the gamepad listeners, remembered as it
  // keeps it; the sound on (the page remembers F10 too).
  await page.goto(gameUrl + '?nooffline');
  await page.evaluate((on) => {
    localStorage.setItem('glyph-leaps/gamepad', on ? '1' : '0');
    localStorage.setItem('glyph-leaps/muted', '0');
  }, pads);
  await page.goto(gameUrl + '?trace&nooffline');
  const first = await page.evaluate(() => glyphLeaps.ready);
  await page.keyboard.press('KeyC');
  await page.keyboard.press('Digit1');
  if (muted) await page.keyboard.press('F10');
  await sleep(500);
  await page.evaluate(() => {
    window.counts = { frames: 0, wakes: 0 };
    const draw = window.requestAnimationFrame;
    window.requestAnimationFrame = (f) => { window.counts.frames++; return draw(f); };
    const sleepOf = GlyphPage.sleep;
    GlyphPage.sleep = (ms) => { window.counts.wakes++; return sleepOf(ms); };
  });
  const keyWait = await cpuShare(seconds * 1000);
  const atKeyWait = await page.evaluate(() => window.counts);
  if (pads) {
    await page.close();
    return { keyWait };
  }
  await page.evaluate(() => { window.counts.frames = 0; });
  await page.keyboard.press('KeyN');
  // Play: a jump now and then keeps the figures and the sound busy.
  const start = Date.now(), byType = {};
  let cpu = 0, ms = 0;
  while (ms < seconds * 1000) {
    await page.keyboard.press(['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp'][Math.floor(ms / 700) % 4]);
    cpu += (await cpuShare(700, byType)) * 0.7;
    ms += 700;
    if (await page.evaluate(() => glyphLeaps.waitingForKey())) break;
  }
  const pictures = await page.evaluate(() => window.counts.frames) / ((Date.now() - start) / 1000);
  await page.close();
  return { first, keyWait, atKeyWait, play: cpu / (ms / 1000), pictures, ms, byType };
}
// The yardstick at rest (every 0) or changing; with `sound` it also keeps a
// sound device playing a quiet tone (started by a key, as browsers want).
async function barePage(every, ms, size, sound = false, byType = null) {
  const page = await browser.newPage();
  await page.setViewport(size);
  await page.goto(bareUrl + '?every=' + every.toFixed(1) + (sound ? '&sound' : ''));
  if (sound) await page.keyboard.press('Space');
  await sleep(500);
  const share = await cpuShare(ms, byType);
  await page.close();
  return share;
}

async function blank(ms, size) {
  const page = await browser.newPage();
  await page.setViewport(size);
  await page.goto('about:blank');
  await sleep(500);
  const share = await cpuShare(ms);
  await page.close();
  return share;
}

// A first load, not counted: Chromium starts the services a page needs.
await game(true, sizes[0], true);
const firsts = [];
for (const size of sizes) {
  console.log(`== ${size.width} x ${size.height}`);
  for (let run = 0; run < runs; run++) {
    const sound = await game(false, size);
    const blankWait = await blank(seconds * 1000, size);
    const bareRest = await barePage(0, seconds * 1000, size);
    const bareTypes = {}, soundTypes = {};
    const bareTick = await barePage(tickMs, sound.ms, size, false, bareTypes);
    const bareSound = await barePage(tickMs, sound.ms, size, true, soundTypes);
    const muted = await game(true, size);
    const bareTick2 = await barePage(tickMs, muted.ms, size);
    const pads = await game(true, size, true);
    firsts.push(sound.first, muted.first);
    console.log(`run ${run + 1}: key wait: game ${pct(sound.keyWait)} ` +
      `(${sound.atKeyWait.frames} frames, ${sound.atKeyWait.wakes} wakes in ${seconds} s), ` +
      `about:blank ${pct(blankWait)}, ratio ${(sound.keyWait / blankWait).toFixed(2)}; ` +
      `bare page at rest ${pct(bareRest)}; with the gamepad listeners ${pct(pads.keyWait)}`);
    console.log(`  play: game with sound ${pct(sound.play)} ` +
      `(${sound.pictures.toFixed(1)} pictures a second, ${sound.ms / 1000} s), bare page changing ` +
      `once a tick ${pct(bareTick)}, ratio ${(sound.play / bareTick).toFixed(2)}; ` +
      `game with the sound off ${pct(muted.play)}, bare page ${pct(bareTick2)}, ` +
      `ratio ${(muted.play / bareTick2).toFixed(2)}; bare page also playing a quiet tone ` +
      `${pct(bareSound)}, game with sound against it ${(sound.play / bareSound).toFixed(2)}`);
    console.log(`  by process, game with sound: ${kinds(sound.byType, sound.ms / 1000)}`);
    console.log(`  bare page: ${kinds(bareTypes, sound.ms / 1000)}`);
    console.log(`  bare page playing a quiet tone: ${kinds(soundTypes, sound.ms / 1000)}`);
  }
}
firsts.sort((a, b) => a - b);
console.log(`first picture after the start of the page load: ${firsts.map((f) => f.toFixed(0)).join(', ')} ms`);
await browser.close();
gameServer.close();
yardstick.close();
