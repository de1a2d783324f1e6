/*
 * Reads the system clock, which may be set back, so results can go down between calls.
 */
#include "server/Clock.h"

#include <chrono>

namespace srv {

int64_t WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace srv
