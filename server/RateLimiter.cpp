/*
 * Refills a key's bucket from the time since its last call, then spends one token or tells the
 * wait, with one mutex over the map.
 */
#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace srv {
namespace {
constexpr size_t kPruneAt = 100'000, kMostKeys = 1'000'000;
}  // namespace

int64_t RateLimiter::Take(const std::string& key, int64_t nowMs) {
    if (rate_ <= 0) return 0;  // no limit set
    std::lock_guard lock(mu_);
    if (buckets_.size() > pruneAt_) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double t = it->second.tokens + double(nowMs - it->second.atMs) * rate_;
            it = t >= burst_ ? buckets_.erase(it) : std::next(it);
        }
        if (buckets_.size() > kMostKeys) buckets_.clear();  // a flood of addresses: start over
        pruneAt_ = std::max(kPruneAt, buckets_.size() * 2);
    }
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, nowMs});
    Bucket& b = it->second;
    b.tokens = std::min(burst_, b.tokens + double(std::max<int64_t>(0, nowMs - b.atMs)) * rate_);
    // Never moves back, so a clock set back cannot earn the same time twice.
    b.atMs = std::max(b.atMs, nowMs);
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // At 600 a minute an empty bucket needs 100 ms, rounded up to 1 s, since 0 would mean allowed.
    return std::max<int64_t>(1, int64_t(std::ceil((1 - b.tokens) / rate_ / 1000.0)));
}

}  // namespace srv
