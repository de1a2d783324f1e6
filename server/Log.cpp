/*
 * Formats a millisecond count as a UTC timestamp and writes stamped lines to stderr, one whole
 * line at a time across threads.
 */
#include "server/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "server/Clock.h"

namespace srv {

std::string IsoTime(int64_t ms) {
    time_t secs = time_t(ms / 1000);
    // Division truncates toward zero, so -1 ms has to step back to second -1, with frac 999.
    if (ms < 0 && ms % 1000) --secs;
    int frac = int(((ms % 1000) + 1000) % 1000);
    tm t{};
    gmtime_r(&secs, &t);
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, frac);
    return buf;
}

void Log(const std::string& line) {
    static std::mutex mu;
    std::string out = IsoTime(WallMs()) + " " + line + "\n";
    std::lock_guard lock(mu);
    fwrite(out.data(), 1, out.size(), stderr);
    fflush(stderr);
}

}  // namespace srv
