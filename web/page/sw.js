// Keeps one build of the page for playing offline. Each build has a cache of its own,
// filled whole before it takes over; the page's files are named after their build, so a
// page never loads files of another one. Caches are named after this copy's scope, so two
// copies of the game on one host never drop each other's.
"use strict";
const BUILD = "b-@BUILD@";
const PREFIX = "ringmerge " + self.registration.scope + " ";
const CACHE = PREFIX + BUILD;
// The page decides which build plays, so it always comes from the server itself: a host
// that lets browsers cache it would otherwise keep the old build one visit longer.
const PAGE = ["index.html"];
// Asked again of the server, which may answer "not changed".
const SHARED = [
  "manifest.webmanifest",
  "icons/icon-32.png",
  "icons/icon-180.png",
  "icons/icon-192.png",
  "icons/icon-512.png",
];
// Named after their content: the copy the page itself just loaded will do.
const BUILT = [BUILD + "/ringmerge.js", BUILD + "/ringmerge.wasm", BUILD + "/ringmerge.data"];

self.addEventListener("install", (event) => {
  const requests = [
    ...PAGE.map((f) => new Request(f, { cache: "no-store" })),
    ...SHARED.map((f) => new Request(f, { cache: "no-cache" })),
    ...BUILT.map((f) => new Request(f)),
  ];
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  // Older builds of this copy, and caches of the days before they were named by scope.
  const stale = (k) => (k.startsWith(PREFIX) && k !== CACHE) || k.startsWith("ringmerge-b-");
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter(stale).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const req = event.request;
  if (new URL(req.url).origin !== self.location.origin) return;
  // The page asks its own address whether a leaderboard serves it; offline the answer is no,
  // not a failed request.
  if (req.method === "HEAD") {
    event.respondWith(fetch(req, { cache: "no-store" }).catch(() => new Response(null)));
    return;
  }
  if (req.method !== "GET") return;
  if (req.mode === "navigate") {
    event.respondWith(
      fetch(req, { cache: "no-store" })
        .catch(() => caches.open(CACHE).then((c) => c.match("index.html"))));
    return;
  }
  event.respondWith(
    caches.open(CACHE)
      .then((c) => c.match(req, { ignoreSearch: true }))
      .then((hit) => hit || fetch(req)));
});
