// Shared pieces of the script engine tests: an engine that lets a test look
// at its Lua stack, byte/String conversions, scratch files and allocators.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/object.h"
#include "runtime/string.h"
#include "script/lua_adapter.h"
#include "script/script_engine.h"

// The low byte of each code unit, so messages compare as plain strings.
std::string bytes_of(String* text);
// One code unit per byte, zero bytes included.
String* text_of(std::string_view bytes);

// An engine whose state a test may inspect (it never hands it to the engine).
class InspectableEngine : public ScriptEngine {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    lua_State* state() const { return lua_state; }
    int stack_size() const { return lua_gettop(lua_state); }
    String* loaded_text() const { return script_text; }
    Int pending_argument_count() const { return count_list(arguments); }

    // Lua type name of the value at `index` of the engine's stack.
    std::string type_at(int index) const { return luaL_typename(lua_state, index); }
    // A global as text (its tostring), "nil" when unset.
    std::string global_text(const char* name) const;
    // Loads and runs `chunk`, failing the test when either step fails.
    void run(const std::string& chunk);
};

// Every test gets a started engine; the objects it made are flushed after it.
class ScriptTest : public testing::Test {
protected:
    void TearDown() override;
    InspectableEngine* new_engine();

    Int mark = pending_mark();
    Ref<InspectableEngine> engine = new_engine();
};

// A file in a fresh scratch folder, written with `contents`.
std::string scratch_file(const std::string& name, const std::string& contents);
std::string scratch_folder();

// An allocator for lua50::set_allocator that counts live bytes and can refuse
// every request that would pass a budget.
struct CountingAllocator {
    long live_bytes = 0;
    long budget = -1;  // no limit
    static void* allocate(void* self, void* block, size_t old_size, size_t new_size);
};

// Makes states open with `allocator` for the life of the scope.
class AllocatorScope {
public:
    AllocatorScope(lua_Alloc allocator, void* data) { lua50::set_allocator(allocator, data); }
    explicit AllocatorScope(CountingAllocator& counting) : AllocatorScope(CountingAllocator::allocate, &counting) {}
    ~AllocatorScope() { lua50::set_allocator(nullptr, nullptr); }
};

// Refuses every allocation: no state can be opened.
void* refusing_allocator(void*, void* block, size_t, size_t new_size);
