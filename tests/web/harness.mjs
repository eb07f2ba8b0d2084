// SPDX-License-Identifier: MIT
// What the browser tests share: their checks and summary, the page served
// as tools/web.sh serve serves it, and Debian's Chromium started headless
// with a profile of the test's own and without reaching for the network.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export function checks() {
  const counts = { passed: 0, failed: 0 };
  function check(ok, what, detail = '') {
    if (ok) { counts.passed++; console.log(`ok   ${what}`); }
    else { counts.failed++; console.log(`FAIL ${what}${detail ? ': ' + detail : ''}`); }
  }
  check.summary = () => {
    console.log(`${counts.passed} passed, ${counts.failed} failed`);
    return counts.failed ? 1 : 0;
  };
  return check;
}

const serveScript = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../tools/web_serve.py');
// The page's folder on a port of 127.0.0.1 (0: any free one); `log`, a file
// that takes the path of each request.
export async function serve(dir, port = 0, log = null) {
  const child = spawn('python3', [serveScript, dir, String(port), ...(log ? [log] : [])],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => { const m = String(d).match(/http:\/\/\S+\//); if (m) resolve(m[0]); });
    child.on('exit', (code) => reject(new Error(`web_serve.py ended (${code})`)));
  });
  const ended = new Promise((resolve) => child.on('exit', resolve));
  return { url, port: Number(new URL(url).port), stop: () => { child.kill(); return ended; } };
}

// Chromium, its profile in a new folder under `scratch`.
export function launch(scratch) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${fs.mkdtempSync(path.join(scratch, 'chromium-'))}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
