// Keeps one build of the page for playing offline. Each build has a cache of its own,
// filled whole before it takes over; the page's files are named after their build, so a
// page never loads files of another one.
"use strict";
const BUILD = "b-@BUILD@";
const CACHE = "ringmerge-" + BUILD;
const FILES = [
  "./",
  "index.html",
  "manifest.webmanifest",
  "icons/icon-32.png",
  "icons/icon-180.png",
  "icons/icon-192.png",
  "icons/icon-512.png",
  BUILD + "/ringmerge.js",
  BUILD + "/ringmerge.wasm",
  BUILD + "/ringmerge.data",
];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches.open(CACHE)
      .then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: "reload" }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(
        keys.filter((k) => k.startsWith("ringmerge-") && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (req.method !== "GET" || new URL(req.url).origin !== self.location.origin) return;
  if (req.mode === "navigate") {
    // The newest page when the server answers, so a new build is played at the next visit.
    event.respondWith(
      fetch(req, { cache: "no-cache" })
        .catch(() => caches.open(CACHE).then((c) => c.match("index.html"))));
    return;
  }
  event.respondWith(
    caches.open(CACHE)
      .then((c) => c.match(req, { ignoreSearch: true }))
      .then((hit) => hit || fetch(req)));
});
