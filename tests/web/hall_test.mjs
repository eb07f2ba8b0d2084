// SPDX-License-Identifier: MIT
// The page with the hall of fame server, in headless Chromium: a game
// recorded by the native program, sent to a glyph-leaps-hall on 127.0.0.1
// (which serves the page under /play/), watched in the page at x4 and x1
// with the native replay's trace and last picture; a game played in the
// page and sent from it, ranked at the score the page's trace shows; the
// claims of names at a hall of the test's own; and the page with its hall
// down, whose game goes on.
//
// Usage: node hall_test.mjs SITE_DIR PROGRAM HALL_PROGRAM ASSETS_DIR OUTPUT_DIR
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { decodePng } from './png.mjs';

const [site, program, hallProgram, assets, output] = process.argv.slice(2);
fs.rmSync(output, { recursive: true, force: true });
fs.mkdirSync(output, { recursive: true });

let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) { passed++; console.log(`ok   ${what}`); }
  else { failed++; console.log(`FAIL ${what}${detail ? ': ' + detail : ''}`); }
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The native game: two games, a record and its name, recorded ----
let keys = '0 C\n1 1\n3 Y\n5 SPACE\n6 DOWN\n';
for (let t = 7; t <= 300; t++) keys += `${t} UP\n`;
keys += '401 Y\n403 "ANN" ENTER\n';
for (let t = 405; t <= 700; t++) keys += `${t} UP\n`;
keys += '800 N\n';
fs.writeFileSync(path.join(output, 'game.keys'), keys);
const run = (args) => execFileSync(program, ['--headless', '--assets', assets, ...args],
  { cwd: output, stdio: 'inherit' });
fs.mkdirSync(path.join(output, 'record'));
run(['--keys', 'game.keys', '--record', 'game.rec', '--data-dir', 'record']);
fs.mkdirSync(path.join(output, 'replay'));
run(['--replay', 'game.rec', '--data-dir', 'replay', '--trace', 'native.jsonl', '--screenshot', 'native-end.png']);
const nativeTrace = fs.readFileSync(path.join(output, 'native.jsonl'), 'utf8').split('\n').filter((l) => l);

// ---- The hall ----
const hall = spawn(hallProgram, ['--listen', '127.0.0.1:0', '--database', path.join(output, 'hall.sqlite'),
  '--assets', assets, '--web-dir', site, '--scratch', output],
  { stdio: ['ignore', fs.openSync(path.join(output, 'hall.log'), 'w'), 'pipe'] });
const hallUrl = await new Promise((resolve, reject) => {
  hall.stderr.on('data', (d) => { const m = String(d).match(/http:\/\/127\.0\.0\.1:\d+/); if (m) resolve(m[0]); });
  hall.on('exit', (code) => reject(new Error(`glyph-leaps-hall ended (${code})`)));
});

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
  `--user-data-dir=${fs.mkdtempSync(path.join(output, 'chromium-'))}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
const errors = [];
async function openPage(url) {
  const context = await browser.createBrowserContext();
  const p = await context.newPage();
  p.on('pageerror', (e) => errors.push(e.message));
  await p.goto(url);
  await p.evaluate(() => glyphLeaps.ready);
  return p;
}
const traceOf = (p) => p.evaluate(() => glyphLeaps.trace());
async function until(p, what, test, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const lines = (await traceOf(p)).map((l) => JSON.parse(l));
    if (test(lines, await p.evaluate(() => glyphLeaps.waitingForKey()))) return lines;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}
async function noteSays(p, text, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const note = await p.evaluate(() => glyphLeaps.note());
    if (note.includes(text)) return note;
    if (Date.now() > end) return note;
    await sleep(50);
  }
}

try {
  // ---- Sent to the hall, and watched ----
  const sent = await fetch(`${hallUrl}/api/games?name=ANN`, { method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream' }, body: fs.readFileSync(path.join(output, 'game.rec')) });
  const result = await sent.json();
  check(sent.status === 201 && result.games.map((g) => g.score).join() === '200,0',
    'the hall verifies the native recording at its scores', JSON.stringify(result));
  const page = await (await fetch(`${hallUrl}/`)).text();
  const watchLink = page.match(/href="([^"]*\?watch=[^"]*)"/);
  check(!!watchLink, 'the hall page links each game to the watch page');

  const watch = await openPage(`${hallUrl}${watchLink[1].replace(/&amp;/g, '&')}&trace`);
  await watch.mouse.click(10, 10); // the page starts on a click
  await watch.click('#speed-4');
  await until(watch, 'the first game over at x4', (l) => l.some((e) => e.ev === 'gameover'));
  const x4At = Date.now();
  await watch.click('#speed-1');
  let lines = await until(watch, 'the end of the watched game', (l) => l.some((e) => e.ev === 'end'), 60000);
  const browserTrace = lines.map((e) => JSON.stringify(e));
  fs.writeFileSync(path.join(output, 'watch.jsonl'), browserTrace.join('\n') + '\n');
  // The page's clock ends each wait when the browser wakes it, a little late:
  // at x4 that is a tick now and then, so the ticks are left out there.
  const withoutTicks = (l) => l.map((line) => line.replace(/"t":\d+,/, '')).join('\n');
  check(withoutTicks(browserTrace) === withoutTicks(nativeTrace),
    'watched at x4 then x1, the game is the native replay\'s, event for event',
    `${browserTrace.length} lines against ${nativeTrace.length} (watch.jsonl, native.jsonl)`);
  check(Date.now() - x4At > 1000, 'x1 plays at the pace of the game');
  const picture = Buffer.from((await watch.evaluate(() => glyphLeaps.picture())).split(',')[1], 'base64');
  fs.writeFileSync(path.join(output, 'watch-end.png'), picture);
  const a = decodePng(picture), b = decodePng(fs.readFileSync(path.join(output, 'native-end.png')));
  check(a.width === b.width && a.height === b.height && a.rgb.equals(b.rgb),
    'the watched game\'s last picture is the native replay\'s');
  check(!(await watch.evaluate(() => localStorage.getItem('glyph-leaps/SCORE.DAT'))),
    'watching keeps the watched record out of the player\'s');
  await watch.browserContext().close();

  // ---- Played in the page and sent from it ----
  async function playToGameOver(p) {
    await p.keyboard.press('KeyC');
    await p.keyboard.press('Digit1');
    await until(p, 'the title', (l, w) => w && l.filter((e) => e.ev === 'key').length === 2);
    await p.keyboard.press('KeyN');
    await until(p, 'the first pass', (l) => l.some((e) => e.ev === 'pass'));
    for (;;) {
      const l = (await traceOf(p)).map((x) => JSON.parse(x));
      if (l.some((e) => e.ev === 'gameover')) break;
      await p.keyboard.press('ArrowUp');
      await sleep(150);
    }
    return until(p, 'the play-again question', (l, w) => w);
  }
  const player = await openPage(`${hallUrl}/play/index.html?trace&hall=${encodeURIComponent(hallUrl)}`);
  lines = await playToGameOver(player);
  const score = lines.find((e) => e.ev === 'gameover').score;
  await player.waitForSelector('#hall-name', { visible: true });
  await player.type('#hall-name', 'WEB Y');
  await player.click('#hall-send');
  const note = await noteSays(player, 'played it again');
  check(note.includes(`${score} points`) && note.includes('number '), 'the page shows the verified score and rank', note);
  const scores = await (await fetch(`${hallUrl}/api/scores?skill=1`)).json();
  check(scores.scores.some((s) => s.name === 'WEB Y' && s.score === score),
    'the game played in the page is in the hall at its score', JSON.stringify(scores));
  check(await player.evaluate(() => glyphLeaps.waitingForKey() && glyphLeaps.question() === 5),
    'typing the name answered nothing: the game still asks to play again');
  await player.browserContext().close();

  // ---- Claims, at a hall of the test's own on another port: the claim
  // a name's first game gets is kept per hall and name and sent with the
  // next; a claimed name, a removed game and an endless answer are lines ----
  const token = 'Tk_' + 'x'.repeat(40);
  const seen = [];
  const fake = http.createServer((request, response) => {
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Allow-Methods': 'GET, POST' };
    if (request.method === 'OPTIONS') { response.writeHead(204, cors); response.end(); return; }
    request.resume();
    const url = new URL(request.url, 'http://x');
    const name = url.searchParams.get('name');
    seen.push({ name, authorization: request.headers.authorization || '' });
    const json = (status, body) => { response.writeHead(status, { ...cors, 'Content-Type': 'application/json' }); response.end(JSON.stringify(body)); };
    if (url.pathname === '/api/scores') return json(200, { scores: [{ id: 7, score: 1 }] });
    if (name === 'TAKEN') return json(401, { error: 'the name belongs to someone else' });
    if (name === 'GONE') return json(410, { error: 'removed' });
    if (name === 'ENDLESS') {
      response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
      const more = () => { while (response.write('['.repeat(16384))) { /* until the buffer is full */ } };
      response.on('drain', more);
      more();
      request.on('close', () => response.destroy());
      return undefined;
    }
    const first = !seen.slice(0, -1).some((s) => s.name === name);
    return json(201, { games: [{ id: 7, name, score: 1, level: 1, skill: 1 }], ...(first ? { claim: token } : {}) });
  });
  await new Promise((resolve) => fake.listen(0, '127.0.0.1', resolve));
  const fakeUrl = `http://127.0.0.1:${fake.address().port}`;
  try {
    const claimer = await openPage(`${hallUrl}/play/index.html?trace&hall=${encodeURIComponent(fakeUrl)}`);
    await playToGameOver(claimer);
    await claimer.waitForSelector('#hall-name', { visible: true });
    const sendAs = async (who, text) => {
      const before = await claimer.evaluate(() => glyphLeaps.hallSent());
      await claimer.$eval('#hall-name', (field, value) => { field.value = value; }, who);
      await claimer.click('#hall-send');
      const end = Date.now() + 20000;
      while (await claimer.evaluate(() => glyphLeaps.hallSent()) === before && Date.now() < end) await sleep(50);
      const said = await claimer.evaluate(() => glyphLeaps.note());
      check(said.includes(text) && !said.includes(token), `sent as ${who}: "${text}"`, said);
    };
    await sendAs('ANN', 'played it again');
    await sendAs('ANN', 'played it again');
    await sendAs('BO', 'played it again');
    await sendAs('TAKEN', 'belongs to another player');
    await sendAs('GONE', 'removed this game');
    await sendAs('ENDLESS', 'too long');
    const auth = seen.filter((s) => s.name === 'ANN' || s.name === 'BO').map((s) => s.authorization);
    check(auth.join() === ['', `Bearer ${token}`, ''].join(), 'the claim of a name is sent with its next game only',
      JSON.stringify(auth));
    check(await claimer.evaluate((key) => localStorage.getItem(key), `glyph-leaps/claim ${fakeUrl} ANN`) === token,
      'the claim is kept for its hall and name');
    await claimer.browserContext().close();
  } finally {
    fake.close();
  }

  // ---- The hall down: the note says so, and the game goes on ----
  const alone = await openPage(`${hallUrl}/play/index.html?trace&hall=http://127.0.0.1:9`);
  await playToGameOver(alone);
  await alone.waitForSelector('#hall-name', { visible: true });
  await alone.type('#hall-name', 'NOBODY');
  await alone.click('#hall-send');
  check((await noteSays(alone, 'cannot be reached')).includes('cannot be reached'), 'a hall that cannot be reached is one line');
  const boards = (await traceOf(alone)).filter((l) => l.includes('"board"')).length;
  await alone.keyboard.press('KeyY');
  await until(alone, 'the next game', (l) => l.filter((e) => e.ev === 'board').length > boards);
  check(true, 'the game goes on after the hall could not be reached');
  await alone.browserContext().close();
  check(errors.length === 0, 'nothing thrown in the pages', errors.join(' | '));
} catch (e) {
  check(false, 'the hall\'s browser test ran to its end', e.stack);
} finally {
  await browser.close();
  hall.kill();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
