#pragma once
// What the platform the game was built for can do, for the few places that must know.
namespace eng {

// Whether threads of our own may run: the browser build has none (no shared memory), so
// work that would go to a worker is done at once there.
#ifdef __EMSCRIPTEN__
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

}  // namespace eng
