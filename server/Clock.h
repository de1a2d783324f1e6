#pragma once

#include <cstdint>

namespace srv {

int64_t WallMs();  // UTC milliseconds since 1970

}  // namespace srv
