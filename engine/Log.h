#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

// The debug log: plain lines to stderr and, once opened, to a file.
class Log {
  public:
    static void Line(const std::string& text);
    static bool OpenFile(const std::string& path);  // appends; false when it cannot open
    static void CloseFile();
    static bool SetQuiet(bool quiet);  // no stderr copy (tests); returns the previous switch
    // Tests capture lines here; returns the previous sink.
    using Sink = std::function<void(const std::string&)>;
    static Sink SetSink(Sink s);

    // Text from outside the game (file contents, paths, names) for a log line: in single
    // quotes, control bytes, quotes, backslashes and bytes that are not UTF-8 escaped, cut
    // after maxBytes with "..." after the closing quote.
    static std::string Quote(std::string_view text, size_t maxBytes = 200);
    // Outside text that a line can show as it is (printable, short, no quotes) stays bare, so
    // plain names read naturally; anything else is quoted as above.
    static std::string Safe(std::string_view text, size_t maxBytes = 200);
};

inline const char* BoolText(bool b) {
    return b ? "True" : "False";
}

}  // namespace eng
