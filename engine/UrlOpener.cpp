/*
 * Sends links to a swappable process-wide opener, guarded by a mutex, or to the platform's.
 */
#include "engine/Url.h"

#include <mutex>

namespace eng {

namespace {
std::mutex gMutex;
UrlOpener gOpener;
}  // namespace

void OpenURL(const std::string& url) {
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Copied so it runs unlocked: an opener may itself call SetUrlOpener without deadlocking.
        opener = gOpener;
    }
    if (opener)
        opener(url);
    else
        OpenLinkOnPlatform(url);
}

UrlOpener SetUrlOpener(UrlOpener opener) {
    std::lock_guard<std::mutex> lock(gMutex);
    UrlOpener previous = std::move(gOpener);
    gOpener = std::move(opener);
    return previous;
}

}  // namespace eng
