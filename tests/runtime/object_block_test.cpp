// The per-thread block pool that classes with many short-lived objects use
// for their memory.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "runtime/object.h"
#include "tracked.h"

namespace {

using Names = std::vector<std::string>;

bool aligned_for_new(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0;
}

// Sizes at both ends of the kept steps and beyond the largest one.
constexpr std::size_t sizes[] = {1, 15, 16, 17, 32, 48, 255, 256, 257, 4096};

TEST(ObjectBlocks, EverySizeGetsAnAlignedBlockOfItsFullSize) {
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        void* block = allocate_object_block(size);
        ASSERT_TRUE(aligned_for_new(block));
        EXPECT_GE(malloc_usable_size(block), size);
        std::memset(block, 0xA5, size);
        free_object_block(block, size);
    }
}

// A block given back for one size may come out again for any size of the
// same step of 16 bytes, so it must hold the largest of them.
TEST(ObjectBlocks, AReusedBlockHoldsEverySizeOfItsStep) {
    const struct {
        std::size_t freed, requested;
    } cases[] = {{1, 16}, {17, 32}, {33, 48}, {241, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freed);
        free_object_block(allocate_object_block(c.freed), c.freed);
        void* block = allocate_object_block(c.requested);
        EXPECT_GE(malloc_usable_size(block), c.requested);
        std::memset(block, 0x5A, c.requested);
        free_object_block(block, c.requested);
    }
}

// More blocks than a thread keeps spare, all live at once: none may be handed
// out twice, before or after a round through the free lists.
TEST(ObjectBlocks, LiveBlocksAreDistinct) {
    constexpr std::size_t size = 48;
    constexpr int count = 3000;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<void*> blocks;
        std::set<void*> distinct;
        for (int i = 0; i < count; ++i) {
            void* block = allocate_object_block(size);
            std::memset(block, i & 0xFF, size);
            blocks.push_back(block);
            distinct.insert(block);
        }
        EXPECT_EQ(distinct.size(), blocks.size());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[size - 1], i & 0xFF) << i;
        }
        for (void* block : blocks) free_object_block(block, size);
    }
}

TEST(ObjectBlocks, NullIsIgnored) { free_object_block(nullptr, 16); }

// A class that takes its memory from the pool, as the script engine's
// argument records do.
class PooledTracked : public Tracked {
public:
    using Tracked::Tracked;
    static void* operator new(std::size_t size) { return allocate_object_block(size); }
    static void operator delete(void* block, std::size_t size) noexcept { free_object_block(block, size); }
};

class PooledThrows : public Object {
public:
    PooledThrows() { throw std::bad_alloc(); }
    static void* operator new(std::size_t size) { return allocate_object_block(size); }
    static void operator delete(void* block, std::size_t size) noexcept { free_object_block(block, size); }
    char payload[100];
};

class PooledObjects : public testing::Test {
protected:
    void TearDown() override { flush_pending(base); }
    Int base = pending_mark();
    Names destroyed;
};

TEST_F(PooledObjects, LiveAndDieByTheFlushLikeAnyObject) {
    Ref<PooledTracked> held = new PooledTracked(destroyed, "held");
    new PooledTracked(destroyed, "dropped");
    flush_pending(base);
    EXPECT_EQ(destroyed, Names{"dropped"});

    // The block of the destroyed one may be reused; the held one is intact.
    new PooledTracked(destroyed, "next");
    held = NullObject;
    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"dropped", "held", "next"}));
}

TEST_F(PooledObjects, AConstructorThatThrowsGivesItsBlockBack) {
    EXPECT_THROW(new PooledThrows(), std::bad_alloc);
    EXPECT_EQ(pending_mark(), base);
}

// Made on one thread and flushed on another, whose spare blocks go back to
// the global allocator when it ends; the first thread goes on making objects.
TEST_F(PooledObjects, AnotherThreadMayFlushThem) {
    for (int i = 0; i < 2000; ++i) new PooledTracked(destroyed, "made here");
    std::thread flusher([this] { flush_pending(base); });
    flusher.join();
    EXPECT_EQ(destroyed.size(), 2000u);

    for (int i = 0; i < 10; ++i) new PooledTracked(destroyed, "made after");
    flush_pending(base);
    EXPECT_EQ(destroyed.size(), 2010u);
}

}  // namespace
