#include "engine/Url.h"

#include <emscripten.h>

#include "engine/Log.h"

namespace eng {

namespace {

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

void OpenLinkOnPlatform(const std::string& url) {
    OpenInBrowser(url);
}

}  // namespace eng
