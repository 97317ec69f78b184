// Engine state and lifecycle: start, stop, restart, a state that cannot be
// opened, the error record and handle_error, destruction.
#include <cmath>

#include "script_test_support.h"

namespace {

using Lifecycle = ScriptTest;

TEST_F(Lifecycle, NewEngineIsStartedWithAnEmptyRecord) {
    EXPECT_EQ(engine->is_started(), 1);
    EXPECT_EQ(engine->get_error_message(), EmptyString);
    EXPECT_EQ(engine->get_error_code(), 0);
    EXPECT_EQ(engine->get_result_kind(), kind_none);
    EXPECT_EQ(engine->get_number_result(), 0.0);
    EXPECT_EQ(engine->get_boolean_result(), 0);
    EXPECT_EQ(engine->get_string_result()->length(), 0);
    EXPECT_EQ(engine->pending_argument_count(), 0);
    EXPECT_EQ(engine->loaded_text()->length(), 0);
}

TEST_F(Lifecycle, StartLeavesTheSevenLibraryTablesInOrder) {
    lua_State* L = engine->state();
    ASSERT_EQ(engine->stack_size(), 7);
    struct Expected {
        int index;
        const char* global;  // null: the file handles' metatable
    };
    // The indexes are absolute, so the value pushed for each comparison does not shift them.
    const Expected tables[] = {{1, "coroutine"}, {2, "table"}, {3, "os"}, {4, nullptr},
                               {5, "io"},        {6, "string"}, {7, "math"}};
    for (const auto& table : tables) {
        SCOPED_TRACE(table.global ? table.global : "FILE* metatable");
        EXPECT_EQ(engine->type_at(table.index), "table");
        if (table.global) {
            lua_getglobal(L, table.global);
        } else {
            lua_getfield(L, LUA_REGISTRYINDEX, LUA_FILEHANDLE);
        }
        // Raw equality compares identity without metamethods: the stacked value must be the very
        // table that scripts reach, not a copy.
        EXPECT_TRUE(lua_rawequal(L, -1, table.index));
        lua_pop(L, 1);
    }
}

// The first run uses up its chunk, which leaves the math table from index 7 on top for the second
// run to call. The text is not loaded again, so ran stays at 1, and the recorded failure clears
// the library tables off the stack as well.
TEST_F(Lifecycle, RepeatedRunMeetsTheMathTableBelowTheChunk) {
    engine->run("ran = (ran or 0) + 1");
    EXPECT_EQ(engine->run_script(), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "attempt to call a table value");
    EXPECT_EQ(engine->get_error_code(), 1);
    EXPECT_EQ(engine->stack_size(), 0);
    EXPECT_EQ(engine->global_text("ran"), "1");
}

TEST_F(Lifecycle, RestartGivesAFreshStateAndKeepsTheEngineFields) {
    engine->run("from_before = 1");
    engine->register_function([](lua_State*) { return 0; }, "host"_s);
    engine->load_script("x = = 1"_s);  // a failure for the record
    engine->load_script("kept = 1"_s);
    engine->add_number_argument(5);

    // Starting a running engine replaces its Lua state. Globals, registered functions and the
    // stacked chunk go with the old one, while the error record, the loaded text and the pending
    // arguments belong to the engine and survive.
    engine->start();

    EXPECT_EQ(engine->is_started(), 1);
    EXPECT_EQ(engine->global_text("from_before"), "nil");
    EXPECT_EQ(engine->global_text("host"), "nil");
    EXPECT_EQ(engine->stack_size(), 7);  // the loaded chunk went with the old state
    // Status 3 is the syntax error of "x = = 1"; neither the good load after it nor the restart
    // clears it.
    EXPECT_EQ(engine->get_error_code(), 3);
    EXPECT_EQ(bytes_of(engine->loaded_text()), "kept = 1");
    EXPECT_EQ(engine->pending_argument_count(), 1);
}

TEST_F(Lifecycle, StopTwiceAndStartAgain) {
    engine->stop();
    EXPECT_EQ(engine->is_started(), 0);
    EXPECT_EQ(engine->state(), nullptr);
    engine->stop();
    EXPECT_EQ(engine->is_started(), 0);
    engine->start();
    EXPECT_EQ(engine->is_started(), 1);
    EXPECT_EQ(engine->stack_size(), 7);
}

// The four script operations, each refused while the engine is not started.
struct ScriptOperation {
    const char* name;
    Int (*call)(ScriptEngine&);
};
const ScriptOperation script_operations[] = {
    {"load_script", [](ScriptEngine& e) { return e.load_script("x = 1"_s); }},
    {"run_file", [](ScriptEngine& e) { return e.run_file("missing.lua"_s); }},
    {"run_script", [](ScriptEngine& e) { return e.run_script(); }},
    {"call_function", [](ScriptEngine& e) { return e.call_function("print"_s, 0); }},
};

// Expects an engine without an open state. Each operation must return 0 and record code 0, which
// marks an error raised by the engine itself and not a status from Lua.
void expect_not_started_refusals(InspectableEngine& engine) {
    for (const auto& operation : script_operations) {
        SCOPED_TRACE(operation.name);
        engine.load_script("x = 1"_s);  // gives run_script a text when started, empties it when not
        EXPECT_EQ(operation.call(engine), 0);
        EXPECT_EQ(bytes_of(engine.get_error_message()), "ScriptEngine: Engine is not started");
        EXPECT_EQ(engine.get_error_code(), 0);
    }
}

TEST_F(Lifecycle, StoppedEngineRefusesTheScriptOperations) {
    engine->run("x = 1");
    engine->stop();
    expect_not_started_refusals(*engine);
    EXPECT_EQ(engine->loaded_text()->length(), 0);  // emptied by load_script before its test
}

TEST_F(Lifecycle, StateThatCannotBeOpenedLeavesTheEngineNotStarted) {
    Ref<InspectableEngine> refused;
    {
        // The scope has to surround the construction, because the constructor already starts the
        // engine.
        AllocatorScope no_memory(refusing_allocator, nullptr);
        refused = new InspectableEngine();
        EXPECT_EQ(refused->is_started(), 0);
        EXPECT_EQ(refused->state(), nullptr);
        // A failed start writes nothing to the error record, so is_started() is how a caller finds
        // out.
        EXPECT_EQ(refused->get_error_message(), EmptyString);
        EXPECT_EQ(refused->get_error_code(), 0);
        expect_not_started_refusals(*refused);
        refused->stop();  // nothing to close
        EXPECT_EQ(refused->is_started(), 0);
    }
    refused->start();  // memory again
    EXPECT_EQ(refused->is_started(), 1);
    // Destroying an engine does not close its state, so the test closes it here.
    refused->stop();
}

// Values that may lie on top when a Lua failure is recorded.
struct TopValue {
    const char* name;
    void (*push)(lua_State*);
    std::string expected_message;
};
// Strings and numbers become the message, and other kinds give an empty one. Numbers keep up to
// fourteen significant digits, so a third becomes 0.33333333333333. The text of five bytes with a
// zero in the middle is cut to "ab".
const TopValue top_values[] = {
    {"string", [](lua_State* L) { lua_pushstring(L, "boom"); }, "boom"},
    {"integer", [](lua_State* L) { lua_pushnumber(L, 42); }, "42"},
    {"fraction", [](lua_State* L) { lua_pushnumber(L, 0.1); }, "0.1"},
    {"fourteen digits", [](lua_State* L) { lua_pushnumber(L, 1.0 / 3.0); }, "0.33333333333333"},
    {"table", [](lua_State* L) { lua_newtable(L); }, ""},
    {"boolean", [](lua_State* L) { lua_pushboolean(L, 1); }, ""},
    {"nil", [](lua_State* L) { lua_pushnil(L); }, ""},
    {"zero byte", [](lua_State* L) { lua_pushlstring(L, "ab\0cd", 5); }, "ab"},
    {"high bytes", [](lua_State* L) { lua_pushstring(L, "\x80\xC3\xA9\xFF"); }, "\x80\xC3\xA9\xFF"},
};

TEST_F(Lifecycle, HandleErrorTakesTheTopAsTextAndEmptiesTheStack) {
    for (const auto& top : top_values) {
        SCOPED_TRACE(top.name);
        // Each case begins with the seven library tables below the pushed value, so a stack size
        // of 0 afterwards shows that everything was removed and not just the top.
        engine->start();
        top.push(engine->state());
        engine->handle_error(4);
        EXPECT_EQ(bytes_of(engine->get_error_message()), top.expected_message);
        EXPECT_EQ(engine->get_error_code(), 4);
        EXPECT_EQ(engine->stack_size(), 0);
    }
}

// The two bytes are the UTF-8 form of a single letter, yet they must arrive as two code units:
// text from Lua is widened byte by byte, not decoded.
TEST_F(Lifecycle, HandleErrorKeepsEachHighByteAsOneCodeUnit) {
    lua_pushstring(engine->state(), "\xC3\xA9");
    engine->handle_error(1);
    EXPECT_EQ(engine->get_error_message()->units(), u"\u00C3\u00A9");
}

TEST_F(Lifecycle, HandleErrorOnAnEmptyStackGivesNoText) {
    // Removes the library tables, so that handle_error finds no value at all to read.
    lua_settop(engine->state(), 0);
    engine->handle_error(2);
    EXPECT_EQ(engine->get_error_message(), EmptyString);
    EXPECT_EQ(engine->get_error_code(), 2);
}

TEST_F(Lifecycle, RecordDescribesTheLastFailureOnly) {
    engine->load_script("error('first')"_s);
    EXPECT_EQ(engine->run_script(), 0);
    EXPECT_EQ(engine->get_error_code(), 1);
    const std::string lua_failure = bytes_of(engine->get_error_message());

    engine->run("ok = 1");  // a success leaves the record
    EXPECT_EQ(bytes_of(engine->get_error_message()), lua_failure);
    EXPECT_EQ(engine->get_error_code(), 1);

    // The new failure replaces both message and code, taking the code from 1 back to 0. A code of
    // 0 therefore does not mean that nothing failed; the message has to be looked at too.
    engine->load_script(EmptyString);
    EXPECT_EQ(engine->run_script(), 0);  // an engine error replaces it
    EXPECT_EQ(bytes_of(engine->get_error_message()), "ScriptEngine: No script text to execute");
    EXPECT_EQ(engine->get_error_code(), 0);
}

// A derived engine decides how Lua failures are recorded; engine errors
// bypass it.
class RecordingEngine : public InspectableEngine {
public:
    // Counts the call and passes the status on to the base, which still writes the record.
    Int handle_error(Int status) override {
        ++calls;
        last_status = status;
        return InspectableEngine::handle_error(status);
    }
    int calls = 0;
    Int last_status = 0;
};

// The syntax error arrives with status 3 and the call of an undefined global with status 1, which
// makes two calls. The missing text and the stopped engine are engine errors, so the count stays
// at 2.
TEST_F(Lifecycle, LuaFailuresGoThroughTheOverriddenHandleError) {
    Ref<RecordingEngine> recording = new RecordingEngine();
    recording->load_script("x = = 1"_s);
    EXPECT_EQ(recording->last_status, 3);
    recording->call_function("undefined"_s, 1);
    EXPECT_EQ(recording->last_status, 1);
    EXPECT_EQ(recording->calls, 2);
    recording->run_script();  // no text: an engine error
    recording->stop();
    recording->call_function("undefined"_s, 1);
    EXPECT_EQ(recording->calls, 2);
}

TEST_F(Lifecycle, DestroyingAStartedEngineLeavesItsStateOpen) {
    CountingAllocator memory;
    lua_State* left_open = nullptr;
    {
        AllocatorScope counted(memory);
        // Dropping the Ref may leave the engine waiting for a flush. Flushing back to this mark
        // makes its destruction happen inside the block, before the bytes are counted.
        const Int inner = pending_mark();
        Ref<InspectableEngine> dropped = new InspectableEngine();
        left_open = dropped->state();
        dropped = nullptr;
        flush_pending(inner);
    }
    EXPECT_GT(memory.live_bytes, 0);
    // The state goes on using the allocator it was opened with after the scope has ended, so the
    // allocator has to outlive it. The count falls to 0 only if these frees reach it.
    lua_close(left_open);  // what stop() would have done
    EXPECT_EQ(memory.live_bytes, 0);
}

TEST(LifecycleDeathTest, MemoryRunningOutWhileTheLibrariesOpenEndsTheProcessSilently) {
    // A budget that holds a bare state but not its libraries.
    CountingAllocator probe;
    {
        AllocatorScope counted(probe);
        lua_State* bare = lua50::open();
        ASSERT_NE(bare, nullptr);
        // Measured while the bare state is open, since closing it brings the live bytes down
        // again. If the bare state took 3000 bytes, the budget would be 3256: enough to open it,
        // too little for the libraries.
        probe.budget = probe.live_bytes + 256;
        lua_close(bare);
    }
    // The statement runs in a child process, so the exit does not end the test program. The
    // pattern matches empty error output, which is the silence the test asks for.
    EXPECT_EXIT(
        {
            CountingAllocator tight;
            tight.budget = probe.budget;
            AllocatorScope counted(tight);
            new ScriptEngine();
        },
        testing::ExitedWithCode(1), "^$");
}

}  // namespace
