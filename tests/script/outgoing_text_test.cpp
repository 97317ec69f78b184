// Text going to Lua in every length: short texts and long ones take different
// ways to their 8-bit copy, and each copy must hold until Lua has taken it.
#include <string>

#include "script_test_support.h"

namespace {

ScriptEngine* scripting = nullptr;
String* finalizer_text = nullptr;
int finalizer_runs = 0;

// A finalizer that sends text to Lua while the engine may be in the middle of
// handing over text of its own.
// Counts only the runs with no Lua function below: those the collector made
// while the host was calling into Lua.
int push_on_collection(lua_State* L) {
    lua_Debug caller;
    if (!scripting) return 0;  // the state closing after the test: nothing to check
    if (!lua_getstack(L, 1, &caller)) ++finalizer_runs;
    scripting->push_string(L, finalizer_text);
    return 0;
}

int echo_through_host(lua_State* L) {
    scripting->push_string(L, scripting->check_string_argument(L, 1));
    return 1;
}

// `length` code units whose low bytes run through 1..250 (never 0), with
// high bytes that must be dropped.
String* long_text(std::size_t length, char16_t high = 0x4100) {
    std::u16string units(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) units[i] = static_cast<char16_t>(high | (1 + i % 250));
    return String::make(units);
}

std::string low_bytes(String* text) { return bytes_of(text); }

std::size_t first_difference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return at;
}

class OutgoingText : public ScriptTest {
protected:
    void SetUp() override {
        scripting = engine;
        engine->register_function(echo_through_host, "echo_through_host"_s);
        engine->run("function echo(s) return s end\n");
    }
    void TearDown() override {
        scripting = nullptr;
        ScriptTest::TearDown();
    }
    std::string call_echo(const char* function, String* argument) {
        engine->clear_arguments();
        engine->add_string_argument(argument);
        EXPECT_EQ(engine->call_function(text_of(function), 1), 1) << bytes_of(engine->get_error_message());
        return bytes_of(engine->get_string_result());
    }
};

constexpr std::size_t lengths[] = {1, 254, 255, 256, 257, 1000, 70000};

TEST_F(OutgoingText, ArgumentsAndPushedStringsOfEveryLength) {
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        String* text = long_text(length);
        EXPECT_EQ(call_echo("echo", text), low_bytes(text));
        EXPECT_EQ(call_echo("echo_through_host", text), low_bytes(text));
    }
}

TEST_F(OutgoingText, AZeroLowByteCutsTextOfEveryLength) {
    const struct {
        std::size_t length, zero_at;
    } cases[] = {{300, 100}, {300, 280}, {256, 255}, {1000, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zero_at);
        std::u16string units(long_text(c.length)->units());
        units[c.zero_at] = u'\u0300';
        const std::string expected = low_bytes(long_text(c.zero_at));
        EXPECT_EQ(call_echo("echo", String::make(units)), expected);
        EXPECT_EQ(call_echo("echo_through_host", String::make(units)), expected);
    }
}

TEST_F(OutgoingText, FunctionNamesOfEveryLength) {
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        engine->run("_G[string.rep('n', " + std::to_string(length) + ")] = function() return 'named' end");
        engine->clear_arguments();
        ASSERT_EQ(engine->call_function(text_of(name), 1), 1) << bytes_of(engine->get_error_message());
        EXPECT_EQ(bytes_of(engine->get_string_result()), "named");
    }
}

TEST_F(OutgoingText, LongScriptsAndTheirChunkNames) {
    const std::string value(400, 'v');
    engine->run("long_value = '" + value + "'");
    EXPECT_EQ(engine->global_text("long_value"), value);

    // The chunk's own text names it in Lua's messages.
    const std::string padding(300, ' ');
    ASSERT_EQ(engine->load_script(text_of("x = = 1" + padding)), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()).rfind("[string \"x = = 1", 0), 0u)
        << bytes_of(engine->get_error_message());
}

// With a pause of 0 the collector works through the garbage in small steps
// taken as Lua allocates, pushes included, and its steps run finalizers that
// send text to Lua themselves. The engine's own texts, short and long, must
// come through whole.
TEST_F(OutgoingText, TextSurvivesFinalizersRunWhileItIsHandedOver) {
    finalizer_runs = 0;
    finalizer_text = text_of(std::string(1000, 'z'));  // other bytes than the arguments'
    engine->register_function(push_on_collection, "push_on_collection"_s);
    engine->run(
        "function join(...) return table.concat({...}) end\n"
        "function make_garbage()\n"
        "  for i = 1, 2000 do getmetatable(newproxy(true)).__gc = push_on_collection end\n"
        "end\n"
        "collectgarbage('setpause', 0)\n");

    String* parts[] = {long_text(10), long_text(300), long_text(40), long_text(3000), long_text(200)};
    std::string expected;
    for (String* part : parts) expected += low_bytes(part);
    int rounds_with_finalizers = 0;
    for (int round = 0; round < 100 && rounds_with_finalizers < 5; ++round) {
        SCOPED_TRACE(round);
        engine->clear_arguments();
        ASSERT_EQ(engine->call_function("make_garbage"_s, 0), 1) << bytes_of(engine->get_error_message());
        for (String* part : parts) engine->add_string_argument(part);
        const int runs_before = finalizer_runs;
        ASSERT_EQ(engine->call_function("join"_s, 1), 1) << bytes_of(engine->get_error_message());
        const std::string joined = bytes_of(engine->get_string_result());
        ASSERT_TRUE(joined == expected) << "first wrong byte at " << first_difference(joined, expected);
        if (finalizer_runs > runs_before) ++rounds_with_finalizers;
    }
    EXPECT_GT(rounds_with_finalizers, 0) << "no finalizer ran while the arguments were pushed";
}

}  // namespace
