/*
 * Moves text between byte strings and engine strings, runs Lua chunks on a test's engine, and
 * supplies scratch files and allocators that count or refuse memory. A test runs a chunk, then
 * reads the globals it set. At teardown the engine is stopped, released and its objects flushed,
 * in that order.
 */
#include "script_test_support.h"

#include <cstdlib>
#include <fstream>

const ObjectClass InspectableEngine::klass{"InspectableEngine", &ScriptEngine::klass};

std::string bytes_of(String* text) {
    std::string bytes;
    for (char16_t unit : text->units()) bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

String* text_of(std::string_view bytes) {
    std::u16string units;
    for (char byte : bytes) units.push_back(static_cast<unsigned char>(byte));
    return String::make(units);
}

std::string InspectableEngine::global_text(const char* name) const {
    lua_getglobal(lua_state, "tostring");
    lua_getglobal(lua_state, name);
    // The call replaces tostring and its argument with one result, so a single pop restores the
    // stack. The text is copied before that pop, while the stack still keeps the Lua string alive.
    lua_call(lua_state, 1, 1);
    std::string text = lua_tostring(lua_state, -1);
    lua_pop(lua_state, 1);
    return text;
}

void InspectableEngine::run(const std::string& chunk) {
    ASSERT_EQ(load_script(text_of(chunk)), 1) << bytes_of(get_error_message());
    ASSERT_EQ(run_script(), 1) << bytes_of(get_error_message());
}

void ScriptTest::TearDown() {
    engine->stop();  // destroying it would leave its state open
    engine = nullptr;
    flush_pending(mark);
}

InspectableEngine* ScriptTest::new_engine() { return new InspectableEngine(); }

std::string scratch_folder() {
    std::string pattern = testing::TempDir() + "script_test_XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a scratch folder";
    return pattern;
}

std::string scratch_file(const std::string& name, const std::string& contents) {
    const std::string path = scratch_folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

void* CountingAllocator::allocate(void* data, void* block, size_t old_size, size_t new_size) {
    auto* self = static_cast<CountingAllocator*>(data);
    if (!block) old_size = 0;  // a new block has no old size to count
    if (new_size == 0) {
        std::free(block);
        self->live_bytes -= static_cast<long>(old_size);
        return nullptr;
    }
    const long grown = static_cast<long>(new_size) - static_cast<long>(old_size);
    // Shrinking and freeing pass even over budget. With 90 bytes live and a budget of 100, growing
    // by 10 is allowed and by 11 refused.
    if (self->budget >= 0 && grown > 0 && self->live_bytes + grown > self->budget) return nullptr;
    void* moved = std::realloc(block, new_size);
    // A failed realloc leaves the old block in place, so the count stays too.
    if (moved) self->live_bytes += grown;
    return moved;
}

void* refusing_allocator(void*, void* block, size_t, size_t new_size) {
    if (new_size == 0) std::free(block);
    return nullptr;
}
