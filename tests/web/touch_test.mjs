// SPDX-License-Identifier: MIT
// The page on touch screens from a small phone to a large tablet, in both
// orientations, in headless Chromium with touch emulated: the picture, the
// jumps, the answers and the buttons never cover one another, all lie on
// the screen and are at least 44 x 44 CSS pixels; no pinch or swipe zooms
// or scrolls the page while it plays; the help leaves a question's answers;
// the storage notice is on screen.
//
// Usage: node touch_test.mjs SITE_DIR OUTPUT_DIR
import fs from 'node:fs';
import path from 'node:path';

import { checks, launch, serve, sleep } from './harness.mjs';

const [site, output] = process.argv.slice(2);
fs.rmSync(output, { recursive: true, force: true });
fs.mkdirSync(output, { recursive: true });
const check = checks();

// Phones and tablets, landscape; each is walked in portrait too.
const landscapes = [[568, 320], [640, 360], [667, 375], [736, 414], [812, 375], [844, 390],
  [915, 412], [1024, 768], [1180, 820], [1366, 1024]];
const sizes = [...landscapes, ...landscapes.map(([w, h]) => [h, w])];
const view = (width, height) => ({ width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
const userAgent = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36';

const server = await serve(site);
const browser = await launch(output);
const errors = [];
async function openPage(width, height, before = null) {
  const context = await browser.createBrowserContext();
  const p = await context.newPage();
  p.on('pageerror', (e) => errors.push(e.message));
  await p.emulate({ viewport: view(width, height), userAgent });
  if (before) await p.evaluateOnNewDocument(before);
  await p.goto(server.url + '?nooffline');
  await p.evaluate(() => glyphLeaps.ready);
  return p;
}
// Two frames: the layout of a new size, and the picture fitted to it.
const settle = (p) => p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
async function tap(p, selector) {
  const end = Date.now() + 10000;
  for (;;) {
    const handle = await p.$(selector);
    if (handle && await handle.isVisible()) { await handle.tap(); return; }
    if (Date.now() > end) throw new Error(`nothing to tap at ${selector}`);
    await sleep(20);
  }
}
const question = (p, kind) => p.waitForFunction((k) => glyphLeaps.question() === k, { timeout: 10000 }, kind);

// The boxes of the picture and of every control shown, what covers what,
// what leaves the screen and what is too small for a thumb.
async function faults(p) {
  return p.evaluate(() => {
    const shown = (e) => e.offsetParent !== null && getComputedStyle(e).visibility !== 'hidden';
    const name = (e) => e.id || e.dataset.code || e.dataset.key || e.textContent.trim();
    const boxes = [];
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    boxes.push({ name: 'picture', r: canvas, target: false });
    for (const e of document.querySelectorAll('#touch button, #touch input'))
      if (shown(e)) boxes.push({ name: name(e), r: e.getBoundingClientRect(), target: true });
    const found = [];
    const w = innerWidth, h = innerHeight, slack = 0.5;
    for (const b of boxes) {
      if (b.r.left < -slack || b.r.top < -slack || b.r.right > w + slack || b.r.bottom > h + slack)
        found.push(`${b.name} off the screen`);
      if (b.target && (b.r.width < 44 - slack || b.r.height < 44 - slack))
        found.push(`${b.name} ${Math.round(b.r.width)}x${Math.round(b.r.height)}`);
    }
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i].r, b = boxes[j].r;
        const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
        const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (x > slack && y > slack) found.push(`${boxes[i].name} over ${boxes[j].name}`);
      }
    const doc = document.scrollingElement;
    if (doc.scrollHeight > h + 1 || doc.scrollWidth > w + 1) found.push('the page scrolls');
    // The picture as large as the layout can give it: at least half the
    // width of a picture that filled the screen.
    if (canvas.width < Math.min(w, h * 4 / 3) / 2) found.push(`picture only ${Math.round(canvas.width)} wide`);
    return { found, count: boxes.length };
  });
}
async function walk(p, what) {
  const bad = [];
  for (const [w, h] of sizes) {
    await p.setViewport(view(w, h));
    await settle(p);
    const { found, count } = await faults(p);
    if (count < 3) found.push(`only ${count - 1} controls shown`);
    if (found.length) {
      bad.push(`${w}x${h}: ${found.join(', ')}`);
      await p.screenshot({ path: path.join(output, `${what.replace(/\W+/g, '-')}-${w}x${h}.png`) });
    }
  }
  check(bad.length === 0, `${what}: at every size the picture and the controls never overlap, all on screen and large enough`,
    bad.join('; '));
}

try {
  const p = await openPage(390, 844);
  await tap(p, '#answers button[data-key="C"]');
  await question(p, 3);
  await walk(p, 'the skill question');

  // The help at a question: the question's answers stay, not the jumps,
  // and an answer takes the game back from the help.
  await p.setViewport(view(390, 844));
  await tap(p, '#touch-help');
  const atHelp = await p.evaluate(() => ({
    answers: !document.getElementById('answers').hidden,
    pads: !document.getElementById('left').hidden || !document.getElementById('right').hidden,
  }));
  check(atHelp.answers && !atHelp.pads, 'the help open at a question leaves its answers, no jumps', JSON.stringify(atHelp));
  const helpTargets = await p.evaluate(() => ['help-close', 'how-link'].map((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return [id, Math.round(r.width), Math.round(r.height)];
  }));
  check(helpTargets.every(([, w, h]) => w >= 44 && h >= 44), 'the help\'s buttons are at least 44 x 44', JSON.stringify(helpTargets));
  await tap(p, '#answers button[data-key="1"]');
  await question(p, 4);
  check(await p.$eval('#help', (h) => h.hidden), 'an answer tapped under the help closes it and is taken');
  await tap(p, '#answers button[data-key="N"]');
  await p.waitForFunction(() => !document.getElementById('left').hidden, { timeout: 10000 });
  await tap(p, '#touch-pause');
  await p.waitForFunction(() => document.getElementById('overlay').textContent.startsWith('Paused'), { timeout: 10000 });
  await walk(p, 'play, paused');

  // Gestures while it plays: pinches on the picture, on a pad and between
  // the pads, two thumbs on two pads spreading apart, and a swipe.
  await p.setViewport(view(390, 844));
  await settle(p);
  const cdp = await p.createCDPSession();
  const centre = (selector) => p.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  const point = (x, y, id) => ({ x, y, id, radiusX: 5, radiusY: 5, force: 1 });
  async function pinch(a, b, spread) {
    const dx = (b[0] - a[0]) || 1, dy = (b[1] - a[1]), length = Math.hypot(dx, dy);
    const ux = dx / length, uy = dy / length;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point(...a, 1), point(...b, 2)] });
    for (let i = 1; i <= 10; i++) {
      const d = spread * i / 20;
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove',
        touchPoints: [point(a[0] - ux * d, a[1] - uy * d, 1), point(b[0] + ux * d, b[1] + uy * d, 2)] });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await sleep(200);
  }
  const picture = await centre('#canvas'), upLeft = await centre('.pad[data-code="ArrowLeft"]');
  const upRight = await centre('.pad[data-code="ArrowUp"]'), downLeft = await centre('.pad[data-code="ArrowDown"]');
  const between = [(upLeft[0] + upRight[0]) / 2, (upLeft[1] + downLeft[1]) / 2];
  const zoomed = [];
  const viewport = () => p.evaluate(() => ({ scale: visualViewport.scale, x: visualViewport.pageLeft, y: visualViewport.pageTop }));
  for (const [what, a, b, spread] of [
    ['a pinch on the picture', [picture[0] - 30, picture[1]], [picture[0] + 30, picture[1]], 200],
    ['a pinch on a pad', [upLeft[0] - 20, upLeft[1] - 20], [upLeft[0] + 20, upLeft[1] + 20], 150],
    ['a pinch between the pads', [between[0] - 10, between[1]], [between[0] + 10, between[1]], 150],
    ['two thumbs on two pads spreading 25 px', upLeft, upRight, 50]]) {
    await pinch(a, b, spread);
    const v = await viewport();
    if (v.scale !== 1 || v.x !== 0 || v.y !== 0) zoomed.push(`${what}: ${JSON.stringify(v)}`);
  }
  await cdp.send('Input.synthesizeScrollGesture', { x: picture[0], y: picture[1], yDistance: -300, gestureSourceType: 'touch' });
  const swiped = await viewport();
  if (swiped.scale !== 1 || swiped.y !== 0) zoomed.push(`a swipe: ${JSON.stringify(swiped)}`);
  check(zoomed.length === 0, 'no pinch or swipe zooms or scrolls the page while it plays', zoomed.join('; '));
  check(await p.$eval('.pad', (e) => getComputedStyle(e).touchAction) === 'none', 'the pads take every touch as their own');
  await p.browserContext().close();

  // Storage refused: the notice on screen, on a phone that cannot scroll.
  const refused = await openPage(390, 844, () => {
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('refused', 'SecurityError'); } });
  });
  const notice = await refused.$eval('#notice', (n) => {
    const r = n.getBoundingClientRect();
    return { shown: !n.hidden && r.height > 0, top: r.top, bottom: r.bottom, height: innerHeight };
  });
  check(notice.shown && notice.top >= 0 && notice.bottom <= notice.height,
    'storage refused: its notice is on the screen', JSON.stringify(notice));
  await refused.browserContext().close();
  check(errors.length === 0, 'nothing logged as an error', errors.join(' | '));
} catch (e) {
  check(false, 'the touch test ran to its end', e.stack);
} finally {
  await browser.close();
  await server.stop();
}
process.exit(check.summary());
