#include "engine/Url.h"

#include <emscripten.h>

#include <mutex>

#include "engine/Log.h"

namespace eng {

namespace {

std::mutex gMutex;
UrlOpener gOpener;

void OpenInBrowser(const std::string& url) {
    // Only links a page may open: a "javascript:" link would run in our page.
    const bool ok = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 ||
                    url.rfind("mailto:", 0) == 0;
    if (!ok) {
        Log::Line("Cannot open link: not a link");
        return;
    }
    const int opened = EM_ASM_INT(
        {
            const w = window.open(UTF8ToString($0), "_blank", "noopener");
            return w || UTF8ToString($0).startsWith("mailto:") ? 1 : 0;
        },
        url.c_str());
    if (!opened) Log::Line("Cannot open link: the browser blocked the new tab");
}

}  // namespace

void OpenURL(const std::string& url) {
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        opener = gOpener;
    }
    if (opener)
        opener(url);
    else
        OpenInBrowser(url);
}

UrlOpener SetUrlOpener(UrlOpener opener) {
    std::lock_guard<std::mutex> lock(gMutex);
    UrlOpener previous = std::move(gOpener);
    gOpener = std::move(opener);
    return previous;
}

}  // namespace eng
