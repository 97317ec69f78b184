#include "runtime/object.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "runtime/string.h"

const ObjectClass Object::klass{"Object", nullptr};

namespace {

// The pending list. A plain vector: objects are pushed when made or when their
// count falls to zero and popped by flushes, newest first.
std::vector<Object*>& pending_list() {
    static std::vector<Object*>* list = new std::vector<Object*>();  // lives to exit
    return *list;
}

// The spare blocks of allocate_object_block. Sanitizer builds keep none.
#if defined(ORVALLINE_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr bool keep_spare_blocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool keep_spare_blocks = false;
#else
constexpr bool keep_spare_blocks = true;
#endif
#else
constexpr bool keep_spare_blocks = true;
#endif

constexpr std::size_t block_step = 16;  // a multiple of the default new alignment
constexpr std::size_t block_sizes = 16;
constexpr std::size_t largest_kept_block = block_step * block_sizes;
constexpr std::uint32_t spare_block_limit = 1024;

struct SpareBlock {
    SpareBlock* next;
};

enum class PoolState : unsigned char { unused, open, closed };

// Trivially destructible, so it stays usable while the thread ends.
struct BlockPool {
    SpareBlock* spare[block_sizes];
    std::uint32_t spare_count[block_sizes];
    PoolState state;
};

thread_local BlockPool block_pool{};

std::size_t block_index(std::size_t size) { return size == 0 ? 0 : (size - 1) / block_step; }

// Gives a thread's spare blocks back when the thread ends; frees after that go
// straight to the global allocator.
struct BlockPoolCloser {
    void open() { block_pool.state = PoolState::open; }
    ~BlockPoolCloser() {
        block_pool.state = PoolState::closed;
        for (std::size_t i = 0; i < block_sizes; ++i) {
            while (SpareBlock* block = block_pool.spare[i]) {
                block_pool.spare[i] = block->next;
                ::operator delete(block);
            }
            block_pool.spare_count[i] = 0;
        }
    }
};

thread_local BlockPoolCloser block_pool_closer;

}  // namespace

void* allocate_object_block(std::size_t size) {
    if (!keep_spare_blocks || size > largest_kept_block) return ::operator new(size);
    const std::size_t index = block_index(size);
    BlockPool& pool = block_pool;
    if (SpareBlock* block = pool.spare[index]) {
        pool.spare[index] = block->next;
        --pool.spare_count[index];
        return block;
    }
    // The full size of its step, so that any size of the step can reuse it.
    return ::operator new((index + 1) * block_step);
}

void free_object_block(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (keep_spare_blocks && size <= largest_kept_block) {
        BlockPool& pool = block_pool;
        if (pool.state == PoolState::unused) block_pool_closer.open();
        const std::size_t index = block_index(size);
        if (pool.state == PoolState::open && pool.spare_count[index] < spare_block_limit) {
            pool.spare[index] = new (block) SpareBlock{pool.spare[index]};
            ++pool.spare_count[index];
            return;
        }
    }
    ::operator delete(block);
}

Object::Object() {
    pending_ = true;
    pending_list().push_back(this);
}

Object::Object(StaticStorage) : static_(true) {}

Object::~Object() {
    // A flush unlists what it destroys. An object still listed here is dying
    // some other way, most often because its constructor threw. Unlist it so
    // no flush touches the freed memory; a hole (not an erase) keeps the marks
    // taken since then valid.
    if (!pending_) return;
    auto& list = pending_list();
    if (!list.empty() && list.back() == this) {
        list.pop_back();
    } else if (auto at = std::find(list.rbegin(), list.rend(), this); at != list.rend()) {
        *at = nullptr;
    }
}

String* Object::to_string() { return string_from_cstring(object_class().name); }

Int Object::compare(Object* other) {
    if (this == other) return 0;
    return this < other ? -1 : 1;
}

Int Object::send_message(Object*, Object*) { return 0; }

// A count fell to zero outside the pending list: the object waits there for
// the next flush.
void Object::become_pending() {
    pending_ = true;
    pending_list().push_back(this);
}

bool is_instance_of(const Object* object, const ObjectClass& cls) {
    if (object == NullObject) return false;
    for (const ObjectClass* c = &object->object_class(); c; c = c->super) {
        if (c == &cls) return true;
    }
    return false;
}

Int pending_mark() { return static_cast<Int>(pending_list().size()); }

void flush_pending(Int mark) {
    auto& list = pending_list();
    const std::size_t floor = mark < 0 ? 0 : static_cast<std::size_t>(mark);
    // Destroying an object can push the objects it released; they land above
    // `floor` and are taken in the same loop.
    while (list.size() > floor) {
        Object* object = list.back();
        list.pop_back();
        if (!object) continue;  // the hole of an object whose constructor threw
        object->pending_ = false;
        if (object->references_ == 0) delete object;
    }
}

void flush_pending_keep(Int mark, Int count, Object* const* keep) {
    for (Int i = 0; i < count; ++i) {
        if (keep[i]) keep[i]->retain();
    }
    flush_pending(mark);
    for (Int i = 0; i < count; ++i) {
        if (keep[i]) keep[i]->release();
    }
}
