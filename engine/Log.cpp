/*
 * Writes debug lines and turns outside text into a form that fits on one. Line sends each text to
 * stderr unless quiet, to the log file if open and to the sink if set. These share one mutex with
 * the functions that change them, so lines from several threads don't mix. Quote and Safe touch no
 * shared state and take no lock; callers run text through them before passing the result to Line.
 */
#include "engine/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

namespace eng {
namespace {
std::mutex gMutex;
FILE* gFile = nullptr;
bool gQuiet = false;
Log::Sink gSink;

// Length of the character at i when it may go into a log line as it is: printable ASCII
// other than quote and backslash, or well-formed UTF-8 that is not a C1 control (some
// terminals act on those). 0 when it must be escaped.
size_t PrintableUtf8(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t c = at(i);
    if (c < 0x80) return c >= 0x20 && c < 0x7f && c != '\\' && c != '\'' ? 1 : 0;
    // The lead byte's high bits give the length, so a stray continuation byte or 0xff gets 0 here
    // and is escaped.
    const size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    uint32_t cp = c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xc0) != 0x80) return 0;
        cp = cp << 6 | (at(i + k) & 0x3f);
    }
    // Indexed by length: C2 85 decodes to 0x85, below 0xa0, so that C1 control is refused.
    static const uint32_t kLeast[] = {0, 0, 0xa0, 0x800, 0x10000};  // no overlong form, no C1
    if (cp < kLeast[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
    return n;
}

}  // namespace

void Log::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gQuiet) std::fprintf(stderr, "%s\n", text.c_str());
    if (gFile) {
        std::fprintf(gFile, "%s\n", text.c_str());
        std::fflush(gFile);
    }
    // Runs with the mutex held, so a sink must not call Line or SetSink: std::mutex is not
    // recursive.
    if (gSink) gSink(text);
}

bool Log::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The old file is closed first, so a failed open leaves no log file at all.
    if (gFile) std::fclose(gFile);
    gFile = std::fopen(path.c_str(), "a");
    return gFile != nullptr;
}

void Log::CloseFile() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) std::fclose(gFile);
    gFile = nullptr;
}

bool Log::SetQuiet(bool quiet) {
    std::lock_guard<std::mutex> lock(gMutex);
    return std::exchange(gQuiet, quiet);
}

std::string Log::Quote(std::string_view text, size_t maxBytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "'";
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = PrintableUtf8(text, i);
        // The limit counts input bytes, not output: an escaped byte counts as one though it may
        // grow to four characters. With maxBytes 4, three letters and a three-byte character stop
        // after the letters, as 3 + 3 > 4.
        if (i + std::max<size_t>(n, 1) > maxBytes) break;  // never cut a character in two
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        const uint8_t c = uint8_t(text[i++]);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
            case '\'':
                out += '\\';
                out += char(c);
                break;
            default:
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
        }
    }
    out += '\'';
    if (i < text.size()) out += "...";
    return out;
}

std::string Log::Safe(std::string_view text, size_t maxBytes) {
    bool plain = text.size() <= maxBytes;
    for (size_t i = 0; plain && i < text.size();) {
        const size_t n = PrintableUtf8(text, i);
        // A zero length ends the loop, which could not advance otherwise. Empty text stays plain
        // and comes back without quotes.
        plain = n > 0;
        i += n;
    }
    return plain ? std::string(text) : Quote(text, maxBytes);
}

Log::Sink Log::SetSink(Sink s) {
    std::lock_guard<std::mutex> lock(gMutex);
    Sink old = std::move(gSink);
    gSink = std::move(s);
    return old;
}

}  // namespace eng
