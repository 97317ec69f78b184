// Notes when one of a few watched addresses is freed, so a test can tell a
// destroyed object from a live one without touching freed memory. The
// program's operator new and delete are replaced for this (watched_frees.cpp).
#pragma once

#include <atomic>

namespace watch {
inline constexpr int slots = 8;
extern std::atomic<void*> address[slots];
extern std::atomic<bool> freed[slots];
}  // namespace watch
