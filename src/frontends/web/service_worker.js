// SPDX-License-Identifier: MIT
// The page offline: every file of it is cached at install under this
// build's name (tools/web.sh puts the build's version in). Each file is
// asked of the server first, so a new build is taken at the next start,
// and served from the cache when the server cannot be reached.
'use strict';
const cacheName = 'glyph-leaps-@VERSION@';
const files = ['./', 'index.html', 'glyph-leaps.js', 'glyph-leaps.wasm', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];
// A server that answers nothing for this long counts as out of reach.
const patienceMs = 4000;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('glyph-leaps-') && n !== cacheName)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fromServer(request).catch(() => fromCache(request)));
});

function fromServer(request) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(reject, patienceMs);
    fetch(request, { cache: 'no-cache' }).then((response) => {
      clearTimeout(timer);
      if (!response.ok) { reject(); return; }
      const copy = response.clone();
      caches.open(cacheName).then((cache) => cache.put(request, copy)).catch(() => {});
      resolve(response);
    }, (error) => { clearTimeout(timer); reject(error); });
  });
}

function fromCache(request) {
  return caches.open(cacheName).then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || Response.error());
}
