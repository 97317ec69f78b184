// Calling script functions by name with typed arguments and one typed result.
#include <string>

#include "script_test_support.h"

namespace {

// The helpers make calls observable from one result: describe lists kind and value of its
// arguments, as in "number:1,string:a", and bytes lists byte values. They are globals of the Lua
// state, so a restart discards them and they must be defined again before use.
class Calls : public ScriptTest {
protected:
    void SetUp() override {
        engine->run(
            "function describe(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do\n"
            "    local v = select(i, ...)\n"
            "    parts[i] = type(v) .. ':' .. tostring(v)\n"
            "  end\n"
            "  return table.concat(parts, ',')\n"
            "end\n"
            "function give(...) return ... end\n"
            "function bytes(s) local t = {} for i = 1, #s do t[i] = s:byte(i) end return '[' .. table.concat(t, ' ') .. ']' end\n"
            "function sum(...) local n = 0 for i = 1, select('#', ...) do n = n + select(i, ...) end return n end\n");
    }
    std::string string_result() { return bytes_of(engine->get_string_result()); }
};

TEST_F(Calls, ArgumentsArriveInOrderWithTheirKinds) {
    engine->clear_arguments();
    engine->add_number_argument(1);
    engine->add_string_argument("a"_s);
    // Any value other than zero becomes true, negative ones included, so 7, 2 and -1 arrive as
    // true and 0 as false.
    engine->add_boolean_argument(7);
    engine->add_boolean_argument(0);
    engine->add_boolean_argument(2);
    engine->add_boolean_argument(-1);
    EXPECT_EQ(engine->call_function("describe"_s, 1), 1);
    EXPECT_EQ(engine->get_result_kind(), kind_string);
    EXPECT_EQ(string_result(), "number:1,string:a,boolean:true,boolean:false,boolean:true,boolean:true");
    // The function, its arguments and the recorded result have all left the stack; only the seven
    // library tables remain.
    EXPECT_EQ(engine->stack_size(), 7);
}

// `give` returns the case's expression list, after a call that recorded the
// text "earlier"; a result that is not recorded leaves that one in place.
struct ResultCase {
    const char* name;
    const char* returns;  // a Lua expression list
    // How many results the call should keep: missing ones are filled with nil, surplus ones
    // dropped, and a negative count keeps them all.
    Int results_wanted;
    Int kind;
    double number;
    Int boolean;
    std::string text;
    // Results still lying above the seven library tables after the call.
    int left_on_stack;
};
// The kind left behind by the call of earlier(), expected wherever the last result of give is not
// recorded.
constexpr Int earlier = kind_string;
// Only the topmost result is looked at. It is tried as a number first, so '42' is recorded as 42,
// and it leaves the stack once recorded. With "'first', 5" the 5 is taken and 'first' stays. With
// "1" and three wanted, the stack holds 1, nil, nil; the nil on top is not recorded, so all three
// stay.
const ResultCase result_cases[] = {
    {"number", "12.5", 1, kind_number, 12.5, 0, "earlier", 0},
    {"numeric string is a number", "'42'", 1, kind_number, 42, 0, "earlier", 0},
    {"true", "true", 1, kind_boolean, 0, 1, "earlier", 0},
    {"false", "false", 1, kind_boolean, 0, 0, "earlier", 0},
    {"text", "'hello'", 1, kind_string, 0, 0, "hello", 0},
    {"text cut at a zero byte", "'ab\\0cd'", 1, kind_string, 0, 0, "ab", 0},
    {"high bytes one unit each", "'\\128\\195\\169\\255'", 1, kind_string, 0, 0, "\x80\xC3\xA9\xFF", 0},
    {"nil stays", "nil", 1, earlier, 0, 0, "earlier", 1},
    {"table stays", "{}", 1, earlier, 0, 0, "earlier", 1},
    {"function stays", "print", 1, earlier, 0, 0, "earlier", 1},
    {"nothing gives nil", "", 1, earlier, 0, 0, "earlier", 1},
    {"last of two", "'first', 5", 2, kind_number, 5, 0, "earlier", 1},
    {"none wanted", "'x', 5", 0, earlier, 0, 0, "earlier", 0},
    {"all of three", "'x', 'y', true", -1, kind_boolean, 0, 1, "earlier", 2},
    {"all of none", "", -1, earlier, 0, 0, "earlier", 0},
    {"any negative is all", "1, 2, 3", -7, kind_number, 3, 0, "earlier", 2},
    {"missing ones are nil", "1", 3, earlier, 0, 0, "earlier", 3},
};

TEST_F(Calls, LastResultIsRecordedByTheFirstTestThatHolds) {
    for (const auto& c : result_cases) {
        SCOPED_TRACE(c.name);
        // Results that were not recorded pile up on the stack, so each case needs a new one for
        // its count to hold.
        engine->start();
        engine->run(std::string("function earlier() return 'earlier' end function give() return ") + c.returns +
                    " end");
        // The result fields outlive a restart. Without this reset, the 42 of one case would still
        // be there when the next expects 0.
        engine->clear_arguments();
        ASSERT_EQ(engine->call_function("earlier"_s, 1), 1);

        EXPECT_EQ(engine->call_function("give"_s, c.results_wanted), 1);
        EXPECT_EQ(engine->get_result_kind(), c.kind);
        EXPECT_EQ(engine->get_number_result(), c.number);
        EXPECT_EQ(engine->get_boolean_result(), c.boolean);
        EXPECT_EQ(string_result(), c.text);
        EXPECT_EQ(engine->stack_size(), 7 + c.left_on_stack);
        if (c.left_on_stack == 1 && c.results_wanted == 2) {
            EXPECT_EQ(engine->type_at(-1), "string");  // the first of the two
        }
    }
}

TEST_F(Calls, ClearArgumentsResetsTheResult) {
    engine->add_number_argument(3);
    ASSERT_EQ(engine->call_function("give"_s, 1), 1);
    ASSERT_EQ(engine->get_result_kind(), kind_number);
    // The argument list and the recorded result are reset together, so a caller has to read a
    // result before clearing for the next call.
    engine->clear_arguments();
    EXPECT_EQ(engine->pending_argument_count(), 0);
    EXPECT_EQ(engine->get_result_kind(), kind_none);
    EXPECT_EQ(engine->get_number_result(), 0.0);
    EXPECT_EQ(engine->get_string_result(), EmptyString);
    ASSERT_EQ(engine->call_function("give"_s, 1), 1);  // returns nothing: nil stays
    EXPECT_EQ(engine->get_result_kind(), kind_none);
}

// Each kind has a field of its own, and a new result writes only the one for its kind. The getters
// can therefore return older values, and the kind tells which of them is current.
TEST_F(Calls, NumberAfterTextKeepsTheText) {
    engine->run("function text() return 'kept' end function number() return 8 end");
    engine->call_function("text"_s, 1);
    engine->call_function("number"_s, 1);
    EXPECT_EQ(engine->get_result_kind(), kind_number);
    EXPECT_EQ(engine->get_number_result(), 8.0);
    EXPECT_EQ(string_result(), "kept");
}

TEST_F(Calls, NamesThatDoNotCallFail) {
    const struct {
        const char* name;
        String* function;
        std::string message;
    } cases[] = {
        {"undefined", "undefined_function"_s, "attempt to call a nil value"},
        {"empty name", EmptyString, "attempt to call a nil value"},
        {"not a function", "answer"_s, "attempt to call a number value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Defined anew in every pass, because the restart at the end of the loop drops the
        // globals.
        engine->run("answer = 42");
        // Leaves a compiled chunk on the stack, to show that a failing call clears more than its
        // own values.
        engine->load_script("waiting = 1"_s);
        engine->add_number_argument(1);
        EXPECT_EQ(engine->call_function(c.function, 1), 0);
        EXPECT_EQ(bytes_of(engine->get_error_message()), c.message);
        EXPECT_EQ(engine->get_error_code(), 1);
        EXPECT_EQ(engine->stack_size(), 0);  // the waiting chunk went too
        EXPECT_EQ(engine->pending_argument_count(), 1);
        // A failed call keeps its arguments, so without this the next case would count two. The
        // restart then brings back the library tables that the failure cleared away.
        engine->clear_arguments();
        engine->start();
    }
}

TEST_F(Calls, ErrorInTheFunctionIsReportedWithItsPosition) {
    engine->run("function fails(x)\n  error('no ' .. x)\nend");
    engine->add_string_argument("luck"_s);
    EXPECT_EQ(engine->call_function("fails"_s, 1), 0);
    // Lua names the chunk after the first line of its text, with dots for the rest; the 2 is the
    // line on which error is called.
    EXPECT_EQ(bytes_of(engine->get_error_message()), "[string \"function fails(x)...\"]:2: no luck");
    EXPECT_EQ(engine->get_error_code(), 1);

    // Otherwise "luck" would still be the first argument, and sum would fail on adding it to a
    // number.
    engine->clear_arguments();
    engine->add_number_argument(2);
    EXPECT_EQ(engine->call_function("sum"_s, 1), 1);  // a success leaves the record
    EXPECT_EQ(engine->get_error_code(), 1);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "[string \"function fails(x)...\"]:2: no luck");
}

// A call does not use up the argument list, so the second call passes both the 1 and the "b".
// Callers who want a new list have to clear it first.
TEST_F(Calls, ArgumentsStayForTheNextCall) {
    engine->add_number_argument(1);
    engine->call_function("describe"_s, 1);
    engine->add_string_argument("b"_s);
    EXPECT_EQ(engine->call_function("describe"_s, 1), 1);
    EXPECT_EQ(string_result(), "number:1,string:b");
}

// The argument list belongs to the engine and not to the Lua state, so it can be filled while
// stopped and is kept through both the refused call and the start.
TEST_F(Calls, ArgumentsAddedBeforeStartWaitForIt) {
    engine->stop();
    engine->add_number_argument(4);
    engine->add_string_argument("x"_s);
    EXPECT_EQ(engine->call_function("describe"_s, 1), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "ScriptEngine: Engine is not started");
    EXPECT_EQ(engine->get_error_code(), 0);
    EXPECT_EQ(engine->pending_argument_count(), 2);
    EXPECT_EQ(engine->get_result_kind(), kind_none);

    engine->start();
    // The new state knows nothing of describe, so the helpers have to be defined again.
    SetUp();
    EXPECT_EQ(engine->call_function("describe"_s, 1), 1);
    EXPECT_EQ(string_result(), "number:4,string:x");
}

TEST_F(Calls, TextCrossesAsBytes) {
    // The first case passes its length of 5, since a plain literal would already end at the zero
    // when the string is built. In the third, U+0141 keeps only its low byte 0x41, which is 65,
    // while 0xE9 and 0xFF arrive as 233 and 255.
    const struct {
        const char* name;
        String* argument;
        std::string bytes;
    } cases[] = {
        {"cut at a zero unit", String::make(std::u16string(u"ab\0cd", 5)), "[97 98]"},
        {"cut at a unit whose low byte is zero", String::make(u"a\u0100b"), "[97]"},
        {"low byte of each unit", String::make(u"\u0141\u00E9\u00FF"), "[65 233 255]"},
        {"empty", EmptyString, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->clear_arguments();
        engine->add_string_argument(c.argument);
        ASSERT_EQ(engine->call_function("bytes"_s, 1), 1);
        EXPECT_EQ(string_result(), c.bytes);
    }
}

// The metatable's __index supplies a function for a name that has no entry; a raw lookup in the
// globals table would find nil and the call would fail.
TEST_F(Calls, GlobalsAreLookedUpTheOrdinaryWay) {
    engine->run("setmetatable(_G, {__index = function(_, name) return function() return 'found ' .. name end end})");
    EXPECT_EQ(engine->call_function("anything"_s, 1), 1);
    EXPECT_EQ(string_result(), "found anything");
}

TEST_F(Calls, LongArgumentListsGetRoomOrFailCleanly) {
    // The numbers from 1 to 100 add up to 100 * 101 / 2 = 5050, so a lost or repeated argument
    // would show in the sum.
    for (int i = 1; i <= 100; ++i) engine->add_number_argument(i);
    EXPECT_EQ(engine->call_function("sum"_s, 1), 1);
    EXPECT_EQ(engine->get_number_result(), 5050.0);

    engine->clear_arguments();
    for (int i = 0; i < 10000; ++i) engine->add_number_argument(1);
    // A list too long for the stack is refused as an engine error with code 0. The library tables
    // stay in place, unlike after a Lua failure, and the arguments are kept.
    EXPECT_EQ(engine->call_function("sum"_s, 1), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "ScriptEngine: Not enough stack space");
    EXPECT_EQ(engine->get_error_code(), 0);
    EXPECT_EQ(engine->stack_size(), 7);
    EXPECT_EQ(engine->pending_argument_count(), 10000);
}

// With no arguments give returns nothing, so the 500 results are all nil. None is recorded or
// removed, which leaves 507 values, and the stack must have grown to hold them.
TEST_F(Calls, ManyResultsWantedGetRoom) {
    EXPECT_EQ(engine->call_function("give"_s, 500), 1);
    EXPECT_EQ(engine->stack_size(), 7 + 500);
}

TEST_F(Calls, GettersReadTheFieldsInEveryState) {
    // Called without arguments, describe returns an empty text. The kind is then the only sign
    // that a result was recorded, and it must still be readable after the stop.
    engine->call_function("describe"_s, 1);
    engine->stop();
    EXPECT_EQ(engine->get_result_kind(), kind_string);
    EXPECT_EQ(string_result(), "");
    Ref<InspectableEngine> fresh = new InspectableEngine();
    fresh->stop();
    EXPECT_EQ(fresh->get_result_kind(), kind_none);
    EXPECT_EQ(fresh->get_number_result(), 0.0);
    EXPECT_EQ(fresh->get_boolean_result(), 0);
    EXPECT_EQ(fresh->get_string_result()->length(), 0);
}

}  // namespace
