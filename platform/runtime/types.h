// The runtime's number types. Every size, position, count and code in the
// platform's interfaces is one of these.
#pragma once

#include <cstdint>

using Int = std::int32_t;  // 32-bit signed: counts, handles, sizes, flags
using Float = float;       // 32-bit IEEE: pixel positions of text and images
using Double = double;     // 64-bit IEEE: script numbers, sine arguments
