#pragma once
#include <functional>
#include <string>

namespace eng {

// Hands a link (web page, store page, "mailto:") to the desktop's opener, xdg-open, started
// directly with the link as its one argument: no shell sees it. Never waits for the opener.
// When it cannot start, one line goes to the debug log and nothing else happens.
void OpenURL(const std::string& url);

// Replaces how links are opened (tests record them); an empty function restores xdg-open.
// Returns the previous opener, empty when it was xdg-open.
using UrlOpener = std::function<void(const std::string&)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// The platform's own opener (xdg-open, or a new browser tab), which OpenURL uses unless
// another was set.
void OpenLinkOnPlatform(const std::string& url);

}  // namespace eng
