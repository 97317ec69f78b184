/*
 * Replaces the global operator new and delete with malloc and free, and compares each deleted
 * pointer with the watched slots, flagging a match before the memory is given back.
 */
#include "watched_frees.h"

#include <cstdlib>
#include <new>

namespace watch {
std::atomic<void*> address[slots];
std::atomic<bool> freed[slots];
}  // namespace watch

namespace {

// Runs on any thread (the audio thread allocates too).
void note_free(void* p) {
    if (!p) return;
    for (int i = 0; i < watch::slots; ++i) {
        if (watch::address[i].load(std::memory_order_relaxed) == p) watch::freed[i].store(true, std::memory_order_relaxed);
    }
}

}  // namespace

// malloc(0) may return null, which would pass for exhaustion here, so size 0 asks for one byte.
void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    note_free(p);
    std::free(p);
}
