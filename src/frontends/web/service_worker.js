// SPDX-License-Identifier: MIT
// The page offline, and at once: every file of it is cached at install under
// this build's name (tools/web.sh puts the build's version in), and served
// from that cache before the network is asked, so a start never waits for a
// slow or silent server. The browser looks for a new service worker at each
// start; a new build's installs in the background and is taken at the start
// after.
'use strict';
const cacheName = 'glyph-leaps-@VERSION@';
const files = ['./', 'glyph-leaps.js', 'glyph-leaps.wasm', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'icon-maskable-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // The first install takes what this very visit has just loaded from the
    // browser's own cache, so each file comes over the network once; a new
    // build asks the server for every file again, never for an old copy.
    const names = await caches.keys();
    const update = names.some((n) => n.startsWith('glyph-leaps-') && n !== cacheName);
    const cache = await caches.open(cacheName);
    await cache.addAll(files.map((f) => new Request(f, { cache: update ? 'no-cache' : 'force-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('glyph-leaps-') && n !== cacheName)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  // index.html is the page the folder's own address gives.
  const key = url.pathname.endsWith('/index.html') ? new URL('./', url).href : request;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(key, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
