// SPDX-License-Identifier: MIT
// The web page's figures (docs/performance.md): download size, the first
// picture, and Chromium's CPU for the game at a key wait and during play
// beside the bare canvas page (web_bare/) at rest and changing once a tick.
// Usage: node web_figures.mjs SITE_DIR BARE_DIR [SECONDS] [RUNS]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [site, bare] = process.argv.slice(2);
const seconds = Number(process.argv[4] || 10), runs = Number(process.argv[5] || 3);
const tickMs = 65536 / 1193180 * 1000;

const gzip = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
const sizes = { js: gzip('glyph-leaps.js'), wasm: gzip('glyph-leaps.wasm'), html: gzip('index.html') };
console.log(`download, gzip -9: glyph-leaps.js ${sizes.js} B, glyph-leaps.wasm ${sizes.wasm} B, ` +
  `index.html ${sizes.html} B; all ${sizes.js + sizes.wasm + sizes.html} B ` +
  `(${((sizes.js + sizes.wasm + sizes.html) / 1024).toFixed(1)} KiB; no data file: the shapes are packed in)`);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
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
  `--user-data-dir=${fs.mkdtempSync(path.join(os.tmpdir(), 'glyph-chromium-'))}`];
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
async function game(muted) {
  const page = await browser.newPage();
  await page.goto(gameUrl + '?trace');
  const first = await page.evaluate(() => glyphLeaps.ready);
  await page.keyboard.press('Space');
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
async function barePage(every, ms, sound = false, byType = null) {
  const page = await browser.newPage();
  await page.goto(bareUrl + '?every=' + every.toFixed(1) + (sound ? '&sound' : ''));
  if (sound) await page.keyboard.press('Space');
  await sleep(500);
  const share = await cpuShare(ms, byType);
  await page.close();
  return share;
}

const firsts = [];
for (let run = 0; run < runs; run++) {
  const sound = await game(false);
  const bareRest = await barePage(0, seconds * 1000);
  const bareTypes = {}, soundTypes = {};
  const bareTick = await barePage(tickMs, sound.ms, false, bareTypes);
  const bareSound = await barePage(tickMs, sound.ms, true, soundTypes);
  const muted = await game(true);
  const bareTick2 = await barePage(tickMs, muted.ms);
  firsts.push(sound.first, muted.first);
  console.log(`run ${run + 1}: key wait: game ${pct(sound.keyWait)} ` +
    `(${sound.atKeyWait.frames} frames, ${sound.atKeyWait.wakes} wakes in ${seconds} s), ` +
    `bare page at rest ${pct(bareRest)}; play: game with sound ${pct(sound.play)} ` +
    `(${sound.pictures.toFixed(1)} pictures a second, ${sound.ms / 1000} s), bare page changing ` +
    `once a tick ${pct(bareTick)}, ratio ${(sound.play / bareTick).toFixed(2)}; ` +
    `game with the sound off ${pct(muted.play)}, bare page ${pct(bareTick2)}, ` +
    `ratio ${(muted.play / bareTick2).toFixed(2)}; bare page also playing a quiet tone ` +
    `${pct(bareSound)}, game with sound against it ${(sound.play / bareSound).toFixed(2)}`);
  console.log(`  by process, game with sound: ${kinds(sound.byType, sound.ms / 1000)}`);
  console.log(`  bare page: ${kinds(bareTypes, sound.ms / 1000)}`);
  console.log(`  bare page playing a quiet tone: ${kinds(soundTypes, sound.ms / 1000)}`);
}
firsts.sort((a, b) => a - b);
console.log(`first picture after the start of the page load: ${firsts.map((f) => f.toFixed(0)).join(', ')} ms`);
await browser.close();
gameServer.close();
yardstick.close();
