#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

// The debug log: plain lines to stderr and, once opened, to a file.
class Log {
  public:
    static void Line(const std::string& text);
    // A line the person at the terminal should see too: a failure, or progress at risk.
    static void Warn(const std::string& text);
    // Appends; false when it cannot open. With rotateAt, a file that reaches that many bytes
    // moves to path.1 (replacing the one before) and a new one starts, so the log stays
    // bounded however long the game runs.
    static bool OpenFile(const std::string& path, uint64_t rotateAt = 0);
    static void CloseFile();
    // False: stderr shows only warnings, the file being the record.
    static void SetLinesOnStderr(bool all);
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
