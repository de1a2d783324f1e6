#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace srv {

// Token buckets by key (an address, a player): `perMinute` calls a minute on average, up to
// `burst` at once. Memory stays bounded: full buckets are the first to go.
class RateLimiter {
  public:
    RateLimiter(double perMinute, double burst) : rate_(perMinute / 60000.0), burst_(burst) {}
    // 0 when allowed; else the seconds to wait before the next call is.
    int64_t Take(const std::string& key, int64_t nowMs);

  private:
    struct Bucket {
        double tokens;
        int64_t atMs;
    };
    double rate_, burst_;  // tokens a millisecond, most tokens
    std::mutex mu_;
    std::unordered_map<std::string, Bucket> buckets_;
    size_t pruneAt_ = 100'000;
};

}  // namespace srv
