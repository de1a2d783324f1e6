/*
 * Passes frames between two threads under one mutex and one condition variable. A pixel buffer
 * goes from Push to Pop, comes back through Done into spare_, and returns to the game with a later
 * Push.
 */
#include "sdk/FrameQueue.h"

#include <utility>

namespace sdk {

bool FrameQueue::Push(eng::FramePixels& frame, int64_t index) {
    bool kept = true;
    {
        std::lock_guard<std::mutex> lock(m_);
        Item item;
        item.index = index;
        // With capacity 2 and frames 5 and 6 waiting, pushing 7 drops 5 and leaves 6 and 7.
        // Capacity is at least 1, so a full queue has a front.
        if (items_.size() >= capacity_) {
            item.pixels = std::move(items_.front().pixels);  // its buffer is reused
            items_.pop_front();
            ++dropped_;
            kept = false;
        } else if (!spare_.empty()) {
            item.pixels = std::move(spare_.back());
            spare_.pop_back();
        }
        std::swap(item.pixels, frame);
        items_.push_back(std::move(item));
    }
    // Pop and WaitIdle wait on the same variable; waking just one thread could wake the wrong one.
    cv_.notify_all();
    return kept;
}

bool FrameQueue::Pop(Item& out) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    // Set under the lock that empties the queue, so WaitIdle cannot take a frame still being
    // encoded for done. It is a single flag: call Done before the next Pop.
    busy_ = true;
    return true;
}

void FrameQueue::Done(Item& item) {
    {
        std::lock_guard<std::mutex> lock(m_);
        spare_.push_back(std::move(item.pixels));
        item.pixels = {};
        busy_ = false;
    }
    cv_.notify_all();
}

void FrameQueue::Close() {
    {
        std::lock_guard<std::mutex> lock(m_);
        closed_ = true;
    }
    cv_.notify_all();
}

void FrameQueue::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return items_.empty() && !busy_; });
}

size_t FrameQueue::waiting() const {
    std::lock_guard<std::mutex> lock(m_);
    return items_.size();
}

int64_t FrameQueue::dropped() const {
    std::lock_guard<std::mutex> lock(m_);
    return dropped_;
}

}  // namespace sdk
