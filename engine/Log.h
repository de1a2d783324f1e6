#pragma once
#include <functional>
#include <string>

namespace eng {

// The debug log: plain lines to stderr and, once opened, to a file.
class Log {
  public:
    static void Line(const std::string& text);
    static bool OpenFile(const std::string& path);  // appends; false when it cannot open
    static void CloseFile();
    static void SetQuiet(bool quiet);  // no stderr copy (tests)
    // Tests capture lines here; returns the previous sink.
    using Sink = std::function<void(const std::string&)>;
    static Sink SetSink(Sink s);
};

inline const char* BoolText(bool b) {
    return b ? "True" : "False";
}

}  // namespace eng
