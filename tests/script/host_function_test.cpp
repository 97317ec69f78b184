// Host functions: registration, the push operations and the argument checks.
#include <cmath>
#include <limits>
#include <string>

#include "script_test_support.h"

namespace {

// The link from host functions to their engine, kept by the host as the
// engine's header recommends.
ScriptEngine* scripting = nullptr;

// What the last host function saw; plain values, set after the checks returned.
String* checked_text = nullptr;
int checked_slot_type = LUA_TNONE;
// Compared by address and not used as a state: a coroutine's state may already be collected when
// the test looks at it.
lua_State* calling_state = nullptr;
int print_calls = 0;

// A failing check leaves by raising a Lua error, so the lines after it run with a converted
// argument. The slot is read after the check because the check rewrites a number there as a
// string.
int probe_string(lua_State* L) {
    String* text = scripting->check_string_argument(L, 1);
    checked_text = text;
    checked_slot_type = lua_type(L, 1);
    scripting->push_string(L, text);
    return 1;
}

int probe_second_string(lua_State* L) {
    scripting->push_string(L, scripting->check_string_argument(L, 2));
    return 1;
}

int probe_number(lua_State* L) {
    scripting->push_number(L, scripting->check_number_argument(L, 1));
    return 1;
}

int probe_int(lua_State* L) {
    scripting->push_number(L, scripting->check_int_argument(L, 1));
    return 1;
}

// Asks for no stack room itself and relies on push_number to grow the stack. The returned count
// tells Lua how many values from the top are results.
int push_many(lua_State* L) {
    const Int count = scripting->check_int_argument(L, 1);
    for (Int i = 1; i <= count; ++i) scripting->push_number(L, i);
    return count;
}

int where_am_i(lua_State* L) {
    calling_state = L;
    scripting->push_boolean(L, 1);
    return 1;
}

int counting_print(lua_State*) {
    ++print_calls;
    return 0;
}

int first_version(lua_State* L) {
    scripting->push_string(L, "first"_s);
    return 1;
}

int second_version(lua_State* L) {
    scripting->push_string(L, "second"_s);
    return 1;
}

class HostFunctions : public ScriptTest {
protected:
    void SetUp() override {
        scripting = engine;
        register_probes();
    }
    void TearDown() override {
        scripting = nullptr;
        ScriptTest::TearDown();
    }
    // Kept apart from SetUp because a restarted engine has lost its globals and the restart test
    // must register the probes again.
    void register_probes() {
        engine->register_function(probe_string, "probe_string"_s);
        engine->register_function(probe_second_string, "probe_second_string"_s);
        engine->register_function(probe_number, "probe_number"_s);
        engine->register_function(probe_int, "probe_int"_s);
        engine->register_function(push_many, "push_many"_s);
        engine->register_function(where_am_i, "where_am_i"_s);
    }
    // Runs `result = <probe>(<argument>)` and gives tostring(result).
    std::string probe(const std::string& function, const std::string& argument) {
        // Both parts are pasted in as Lua source: a string argument needs its own quotes, an empty
        // one makes a call without arguments, and the function may be any expression that can
        // stand before the parenthesis.
        engine->run("result = " + function + "(" + argument + ")");
        return engine->global_text("result");
    }
};

// Results pass through Lua's tostring, which keeps 14 significant digits, so 1e15 turns to
// exponent form. check_int_argument drops the fraction towards zero (-3.9 gives -3), holds values
// beyond 32 bits at the nearer limit (3e9 gives 2147483647) and turns NaN into the lowest value.
TEST_F(HostFunctions, ChecksAcceptAndConvert) {
    const struct {
        const char* function;
        const char* argument;
        std::string result;
    } cases[] = {
        {"probe_string", "10", "10"},
        {"probe_string", "0.1", "0.1"},
        {"probe_string", "1e15", "1e+15"},
        {"probe_string", "1/3", "0.33333333333333"},
        {"probe_string", "'a\\0b'", "a"},
        {"probe_number", "10", "10"},
        {"probe_number", "'12'", "12"},
        {"probe_number", "'0'", "0"},
        {"probe_number", "' 0x10 '", "16"},
        {"probe_int", "3.9", "3"},
        {"probe_int", "-3.9", "-3"},
        {"probe_int", "'7.5'", "7"},
        {"probe_int", "3e9", "2147483647"},
        {"probe_int", "-3e9", "-2147483648"},
        {"probe_int", "math.huge", "2147483647"},
        {"probe_int", "-math.huge", "-2147483648"},
        {"probe_int", "0/0", "-2147483648"},
        {"probe_int", "2147483647.5", "2147483647"},
        {"probe_int", "-2147483648.5", "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "(" + c.argument + ")");
        EXPECT_EQ(probe(c.function, c.argument), c.result);
    }
}

TEST_F(HostFunctions, StringCheckLeavesTheNumbersTextInItsSlot) {
    probe("probe_string", "1/3");
    EXPECT_EQ(checked_slot_type, LUA_TSTRING);
}

// Lua's decimal escapes give the bytes 0x80, 0xE9 and 0xFF. The units are inspected on the host
// side because an echo would drop the high byte again and hide a sign-extended unit such as
// 0xFF80.
TEST_F(HostFunctions, StringCheckKeepsEachHighByteAsOneCodeUnit) {
    probe("probe_string", "'\\128\\233\\255'");
    EXPECT_EQ(checked_text->units(), u"\u0080\u00E9\u00FF");
}

// The position is the line of the Lua call, and the name is the one used at the call, so
// probe_string reached through local f is reported as `f'. In a method call the object is not
// counted: slot 2 is reported as #1, and a bad slot 1 as a bad self.
TEST_F(HostFunctions, FailedChecksRaiseLua50Messages) {
    const struct {
        const char* name;
        std::string chunk;
        std::string message;
    } cases[] = {
        {"global name, third line", "local x = 1\n\nprobe_string({})",
         "[string \"local x = 1...\"]:3: bad argument #1 to `probe_string' (string expected, got table)"},
        {"non-number string", "probe_number('twelve')",
         "[string \"probe_number('twelve')\"]:1: bad argument #1 to `probe_number' (number expected, got string)"},
        {"boolean", "probe_int(false)",
         "[string \"probe_int(false)\"]:1: bad argument #1 to `probe_int' (number expected, got boolean)"},
        {"missing argument", "probe_number()",
         "[string \"probe_number()\"]:1: bad argument #1 to `probe_number' (number expected, got no value)"},
        {"nil", "probe_string(nil)",
         "[string \"probe_string(nil)\"]:1: bad argument #1 to `probe_string' (string expected, got nil)"},
        {"local name", "local f = probe_string\nf(print)",
         "[string \"local f = probe_string...\"]:2: bad argument #1 to `f' (string expected, got function)"},
        {"field name", "t = {g = probe_string}\nt.g(true)",
         "[string \"t = {g = probe_string}...\"]:2: bad argument #1 to `g' (string expected, got boolean)"},
        {"method, second argument", "t = {m = probe_second_string}\nt:m({})",
         "[string \"t = {m = probe_second_string}...\"]:2: bad argument #1 to `m' (string expected, got table)"},
        {"method, the object itself", "t = {m = probe_string}\nt:m('x')",
         "[string \"t = {m = probe_string}...\"]:2: calling `m' on bad self (string expected, got table)"},
        {"thread", "c = coroutine.create(function() end)\nprobe_string(c)",
         "[string \"c = coroutine.create(function() end)...\"]:2: bad argument #1 to `probe_string' (string expected, "
         "got thread)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(engine->load_script(text_of(c.chunk)), 1);
        EXPECT_EQ(engine->run_script(), 0);
        EXPECT_EQ(bytes_of(engine->get_error_message()), c.message);
        EXPECT_EQ(engine->get_error_code(), 1);
    }
}

// pcall is a C function, so there is no Lua call instruction to take a name from and no current
// line for a position. The message therefore starts without a chunk name and shows `?'.
TEST_F(HostFunctions, ScriptsOwnPcallSeesTheErrorWithNoName) {
    engine->run("ok, message = pcall(probe_string, {})");
    EXPECT_EQ(engine->global_text("ok"), "false");
    EXPECT_EQ(engine->global_text("message"), "bad argument #1 to `?' (string expected, got table)");
}

// No arguments were added, so slot 1 is empty and reported as "no value", which differs from the
// "nil" of an explicit nil argument.
TEST_F(HostFunctions, CalledDirectlyTheErrorHasNoPositionAndNoName) {
    EXPECT_EQ(engine->call_function("probe_string"_s, 1), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "bad argument #1 to `?' (string expected, got no value)");
    EXPECT_EQ(engine->get_error_code(), 1);
}

TEST_F(HostFunctions, ChecksDoNotDependOnTheEnginesState) {
    Ref<ScriptEngine> stopped = new ScriptEngine();
    stopped->stop();
    // A lambda that is to serve as a C function pointer cannot capture, so the stopped engine
    // reaches it through a static. The Ref above keeps that engine alive during the call.
    static ScriptEngine* checker;
    checker = stopped;
    engine->register_function(
        [](lua_State* L) {
            const Int value = checker->check_int_argument(L, 1);
            // The push goes through the running engine because a stopped one pushes nothing, which
            // would leave the argument itself, -3.9, as the result.
            scripting->push_number(L, value);
            return 1;
        },
        "checked_by_stopped"_s);
    EXPECT_EQ(probe("checked_by_stopped", "-3.9"), "-3");
}

TEST_F(HostFunctions, CoroutineCallsGetTheCoroutinesState) {
    // The text becomes coroutine.wrap(...)() and so runs the probe inside a coroutine. Getting
    // "true" back needs the push to land on the coroutine's own stack, not the engine's.
    EXPECT_EQ(probe("coroutine.wrap(function() return where_am_i() end)", ""), "true");
    EXPECT_NE(calling_state, nullptr);
    EXPECT_NE(calling_state, engine->state());
    EXPECT_EQ(probe("where_am_i", ""), "true");
    EXPECT_EQ(calling_state, engine->state());
}

TEST_F(HostFunctions, PushesMakeRoomForManyResults) {
    // Lua promises a C function 20 free slots, so the larger counts work only if the pushes extend
    // the stack.
    for (int count : {20, 200, 5000}) {
        SCOPED_TRACE(count);
        engine->run("local r = {push_many(" + std::to_string(count) + ")} n, last = #r, r[#r]");
        EXPECT_EQ(engine->global_text("n"), std::to_string(count));
        EXPECT_EQ(engine->global_text("last"), std::to_string(count));
    }
    // 9000 results exceed the 8000 slots Lua 5.1 allows a C function by default; the push must
    // raise an error instead of writing past the end.
    ASSERT_EQ(engine->load_script("push_many(9000)"_s), 1);
    EXPECT_EQ(engine->run_script(), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "[string \"push_many(9000)\"]:1: stack overflow (too many results)");
}

TEST_F(HostFunctions, PushedValues) {
    lua_State* L = engine->state();
    // The low byte of a code unit is what Lua gets: U+0141 becomes 0x41, "A", and U+0100 becomes
    // 0, which ends the text.
    const struct {
        const char* name;
        void (*push)(ScriptEngine&, lua_State*);
        int type;
        std::string text;  // for strings and booleans
    } cases[] = {
        {"empty string", [](ScriptEngine& e, lua_State* s) { e.push_string(s, EmptyString); }, LUA_TSTRING, ""},
        {"low byte", [](ScriptEngine& e, lua_State* s) { e.push_string(s, String::make(u"\u0141\u00E9")); },
         LUA_TSTRING, "A\xE9"},
        {"cut at a zero low byte", [](ScriptEngine& e, lua_State* s) { e.push_string(s, String::make(u"a\u0100b")); },
         LUA_TSTRING, "a"},
        {"boolean 2", [](ScriptEngine& e, lua_State* s) { e.push_boolean(s, 2); }, LUA_TBOOLEAN, "true"},
        {"boolean -1", [](ScriptEngine& e, lua_State* s) { e.push_boolean(s, -1); }, LUA_TBOOLEAN, "true"},
        {"boolean 0", [](ScriptEngine& e, lua_State* s) { e.push_boolean(s, 0); }, LUA_TBOOLEAN, "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.push(*engine, L);
        ASSERT_EQ(lua_type(L, -1), c.type);
        if (c.type == LUA_TSTRING) {
            size_t length = 0;
            const char* bytes = lua_tolstring(L, -1, &length);
            EXPECT_EQ(std::string(bytes, length), c.text);
        } else {
            EXPECT_EQ(lua_toboolean(L, -1) ? "true" : "false", c.text);
        }
        lua_pop(L, 1);
    }
    engine->push_number(L, std::numeric_limits<Double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(lua_tonumber(L, -1)));
}

TEST_F(HostFunctions, NotStartedEnginePushesAndRegistersNothing) {
    // An open state that does not belong to the engine: a push that went through would show in its
    // stack height. The test must also close it itself.
    lua_State* other = lua50::open();
    engine->stop();
    engine->push_string(other, "x"_s);
    engine->push_number(other, 1);
    engine->push_boolean(other, 1);
    EXPECT_EQ(lua_gettop(other), 0);
    EXPECT_EQ(engine->register_function(counting_print, "print"_s), 0);
    lua_close(other);
}

TEST_F(HostFunctions, RegistrationReplacesGlobalsIncludingLibraryFunctions) {
    print_calls = 0;
    engine->register_function(counting_print, "print"_s);
    engine->run("print('not written')");
    EXPECT_EQ(print_calls, 1);

    engine->register_function(first_version, "version"_s);
    engine->register_function(second_version, "version"_s);
    EXPECT_EQ(probe("version", ""), "second");
}

TEST_F(HostFunctions, RegistrationsDoNotSurviveARestart) {
    engine->stop();
    engine->start();
    EXPECT_EQ(engine->global_text("probe_string"), "nil");
    EXPECT_EQ(engine->global_text("print").rfind("function", 0), 0u);  // the library's again
    register_probes();
    EXPECT_EQ(probe("probe_int", "5"), "5");
}

// Globals are looked up when the chunk runs, so a function registered after compiling is found.
// Registering must also leave the stack as it was, since run_script calls the value on top. The 7
// values left are the libraries' own.
TEST_F(HostFunctions, RegistrationBetweenLoadAndRunLeavesTheChunk) {
    ASSERT_EQ(engine->load_script("result = late(4)"_s), 1);
    engine->register_function(probe_number, "late"_s);
    EXPECT_EQ(engine->run_script(), 1);
    EXPECT_EQ(engine->global_text("result"), "4");
    EXPECT_EQ(engine->stack_size(), 7);
}

}  // namespace
