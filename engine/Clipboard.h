#pragma once
#include <functional>
#include <string>

namespace eng {

// The system's clipboard: SDL's on the desktop, the page's in a browser.
class Clipboard {
  public:
    // False when there is none to put it on (no window yet, a page without the right).
    static bool SetText(const std::string& text);
    // Tests take the text here instead; returns the sink before.
    using Sink = std::function<bool(const std::string&)>;
    static Sink SetSink(Sink sink);
};

}  // namespace eng
