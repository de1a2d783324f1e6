#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Object.h"

namespace eng {

// Subscribers run in subscription order. Unsubscribing (even from inside a
// dispatch) is safe; a subscriber bound to an owner object is skipped once
// that object is destroyed, and dropped at the next dispatch, or by a later
// subscription, so that events living on do not collect dead closures.
template <class... A>
class Event {
  public:
    using Token = uint64_t;

    Token Subscribe(std::function<void(A...)> fn, ObjectRef owner = {}) {
        if (subs_.size() >= sweepAt_) {  // amortised: the list at least doubles in between
            for (auto& s : subs_)
                if (!s.owner.IsNone() && !s.owner.Get()) s.removed = true;
            Compact();
            sweepAt_ = std::max<size_t>(kFirstSweep, 2 * subs_.size());
        }
        subs_.push_back({++next_, std::move(fn), owner, false});
        return next_;
    }
    void Unsubscribe(Token t) {
        for (auto& s : subs_)
            if (s.token == t) s.removed = true;
        Compact();
    }
    void Invoke(A... args) {
        ++depth_;
        const size_t n = subs_.size();  // subscribers added now wait for the next dispatch
        for (size_t i = 0; i < n; ++i) {
            if (subs_[i].removed) continue;
            if (!subs_[i].owner.IsNone() && !subs_[i].owner.Get()) {
                subs_[i].removed = true;
                continue;
            }
            auto fn = subs_[i].fn;  // the vector may grow during the call
            fn(args...);
        }
        --depth_;
        Compact();
    }
    size_t Count() const {
        size_t n = 0;
        for (auto& s : subs_)
            if (!s.removed && (s.owner.IsNone() || s.owner.Get())) ++n;
        return n;
    }
    void Clear() {
        for (auto& s : subs_) s.removed = true;
        Compact();
    }

  private:
    struct Sub {
        Token token;
        std::function<void(A...)> fn;
        ObjectRef owner;
        bool removed;
    };
    void Compact() {
        if (depth_ > 0) return;
        std::erase_if(subs_, [](const Sub& s) { return s.removed; });
    }
    static constexpr size_t kFirstSweep = 16;
    std::vector<Sub> subs_;
    size_t sweepAt_ = kFirstSweep;
    Token next_ = 0;
    int depth_ = 0;
};

}  // namespace eng
