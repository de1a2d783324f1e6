#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/render/Renderer.h"

namespace sdk {

// Frames on their way from the game to an encoder thread. Pushing never waits: when the
// queue is full, its oldest frame is dropped. Buffers go round between the two sides, so
// a steady recording allocates nothing.
class FrameQueue {
  public:
    struct Item {
        eng::FramePixels pixels;
        int64_t index = 0;
    };

    explicit FrameQueue(size_t capacity) : capacity_(capacity ? capacity : 1) {}

    // Game side: takes the frame's pixels and leaves frame with a spare buffer. False when
    // an older frame was dropped to make room.
    bool Push(eng::FramePixels& frame, int64_t index);
    // Encoder side: waits for a frame; false once closed and empty. Hand the item back with
    // Done when it is encoded.
    bool Pop(Item& out);
    void Done(Item& item);
    // No more frames; Pop returns what is left, then false.
    void Close();
    // Waits until every frame pushed so far is done (tests, the end of a run).
    void WaitIdle();

    size_t waiting() const;
    int64_t dropped() const;

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> items_;
    std::vector<eng::FramePixels> spare_;
    size_t capacity_;
    int64_t dropped_ = 0;
    bool closed_ = false, busy_ = false;
};

}  // namespace sdk
