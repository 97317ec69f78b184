// Sequences of engine operations decoded from the input: arguments added and
// cleared, calls of script functions and of a host function that checks its
// arguments, registrations, restarts and stops. After each step the engine's
// record must make sense, and a call of `echo` with one result wanted must
// give back its first argument.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "fuzz_input.h"

namespace {

FuzzEngine* engine = nullptr;

// in_coroutine makes host_check run on a coroutine's own lua_State. spin ends only through the
// step limit, deep nests one call per level so that a huge n ends in an error, and many returns at
// most 299 values.
constexpr const char* prelude = R"lua(
function echo(...) return ... end
function count(...) return select('#', ...) end
function checked(...) return host_check(...) end
function fail(message) error(message) end
function fail_with_table() error({}) end
function spin() while true do end end
function deep(n) if type(n) ~= 'number' or n <= 0 then return 0 end return 1 + deep(n - 1) end
function many(n) local t = {} for i = 1, (tonumber(n) or 0) % 300 do t[i] = i end return unpack(t) end
function in_coroutine(...) return coroutine.resume(coroutine.create(host_check), ...) end
function concat(a, b) return a .. b end
)lua";

// Index 0 must stay echo: the calls and registrations below recognise it by which == 0. Names that
// start out as no function, such as missing and string, are there too, so calls that cannot
// succeed are tried.
const char* const function_names[] = {
    "echo", "count", "checked", "fail", "fail_with_table", "spin", "deep", "many",
    "in_coroutine", "concat", "host_check", "missing", "string", "print", "error", "pcall",
};

// How host_check reads each of its arguments, set from the input. Plain data:
// a failed check leaves host_check by longjmp.
unsigned char check_plan[16];

int host_check(lua_State* L) {
    const int count = lua_gettop(L);
    for (int index = 1; index <= count; ++index) {
        // Indices start at 1 and wrap at 16: argument 1 reads entry 1, argument 16 entry 0,
        // argument 17 entry 1 again.
        switch (check_plan[index % sizeof check_plan] % 4) {
        case 0: engine->push_string(L, engine->check_string_argument(L, index)); break;
        case 1: engine->push_number(L, engine->check_number_argument(L, index)); break;
        case 2: engine->push_number(L, engine->check_int_argument(L, index)); break;
        default: engine->push_boolean(L, lua_toboolean(L, index)); break;
        }
    }
    return count;
}

// What the test added, to know what `echo` must give back.
struct Added {
    Int kind;
    double number;
    std::string text;
    Int boolean;
};
// Must be pushed to and cleared together with the engine's own argument list. Calls, restarts and
// stops leave this list alone, and check_echo counts on the engine keeping its arguments across
// them as well.
std::vector<Added> added;
// Once `echo` is replaced by the host function, it no longer echoes.
bool echo_replaced = false;

void restart() {
    engine->restart();
    echo_replaced = false;
    if (!engine->is_started()) return;
    engine->register_function(host_check, string_from_cstring("host_check"));
    FUZZ_CHECK(engine->load_script(string_from_cstring(prelude)) == 1);
    FUZZ_CHECK(engine->run_script() == 1);
}

// Bytes as code units 0..255, one for one.
std::u16string units_of(const std::string& text) {
    std::u16string units;
    for (unsigned char byte : text) units.push_back(byte);
    return units;
}

String* text_string(const std::string& text) { return String::make(units_of(text)); }

void check_failure_record() {
    // A call may fail with code 0; the stack has to be empty only when an error was recorded.
    FUZZ_CHECK(engine->get_error_code() >= 0 && engine->get_error_code() <= 5);
    if (engine->get_error_code() != 0) FUZZ_CHECK(lua_gettop(engine->state()) == 0);
}

void check_echo(Int kind_before) {
    if (added.empty()) {
        // For example, after a call of count has left a number result, an echo without arguments
        // must leave the kind at number.
        FUZZ_CHECK(engine->get_result_kind() == kind_before);  // a nil result records nothing
        return;
    }
    const Added& first = added.front();
    switch (first.kind) {
    case kind_number: {
        FUZZ_CHECK(engine->get_result_kind() == kind_number);
        const double got = engine->get_number_result();
        // take_double can produce a NaN, which equals nothing, itself included, so two NaNs count
        // as a match.
        FUZZ_CHECK(got == first.number || (std::isnan(got) && std::isnan(first.number)));
        break;
    }
    case kind_boolean:
        FUZZ_CHECK(engine->get_result_kind() == kind_boolean);
        FUZZ_CHECK(engine->get_boolean_result() == (first.boolean != 0 ? 1 : 0));
        break;
    default: {
        // Text goes to Lua cut at its first zero byte; a numeric text comes back as a number.
        const std::string sent = first.text.substr(0, first.text.find('\0'));
        // The bytes "ab", zero, "cd" must come back as "ab". When "12" comes back as a number,
        // only the kind is checked, not the value.
        if (engine->get_result_kind() == kind_string) {
            FUZZ_CHECK(engine->get_string_result()->units() == units_of(sent));
        } else {
            FUZZ_CHECK(engine->get_result_kind() == kind_number);
        }
        break;
    }
    }
}

void call(String* name, bool is_echo, Int results_wanted) {
    const Int kind_before = engine->get_result_kind();
    // Once the step limit is hit, the hook fires at every instruction. Without new budgets, one
    // call of spin would make the script calls after it fail as well.
    engine->reset_budgets();
    const Int result = engine->call_function(name, results_wanted);
    FUZZ_CHECK(result == 0 || result == 1);
    const Int kind = engine->get_result_kind();
    FUZZ_CHECK(kind >= kind_none && kind <= kind_boolean);
    FUZZ_CHECK(engine->get_boolean_result() == 0 || engine->get_boolean_result() == 1);
    // A stopped engine must refuse the call without an error code. Returning here also keeps the
    // checks below from using a Lua state that is not open.
    if (!engine->is_started()) {
        FUZZ_CHECK(result == 0 && engine->get_error_code() == 0);
        return;
    }
    if (result == 0) {
        check_failure_record();
    } else if (is_echo && !echo_replaced && results_wanted == 1) {
        check_echo(kind_before);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = FuzzEngine::make_for_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    FuzzInput in(data, size);
    // The engine and these globals outlive each input, so plan, state and arguments are reset
    // first; otherwise an outcome could depend on earlier inputs.
    std::memset(check_plan, 0, sizeof check_plan);
    restart();
    engine->clear_arguments();
    added.clear();
    while (!in.empty()) {
        switch (in.take_byte() % 11) {
        case 0:
            engine->clear_arguments();
            added.clear();
            FUZZ_CHECK(engine->get_result_kind() == kind_none);
            break;
        case 1: {
            const double value = in.take_double();
            engine->add_number_argument(value);
            added.push_back({kind_number, value, {}, 0});
            break;
        }
        case 2: {
            const std::string text = in.take_text();
            engine->add_string_argument(text_string(text));
            added.push_back({kind_string, 0, text, 0});
            break;
        }
        case 3: {
            // Bytes 0 to 255 become -128 to 127; only byte 128 gives 0, the one value that must
            // come back as false.
            const Int value = static_cast<Int>(in.take_byte()) - 128;
            engine->add_boolean_argument(value);
            added.push_back({kind_boolean, 0, {}, value});
            break;
        }
        case 4:
        case 5: {
            const std::size_t which = in.take_byte() % std::size(function_names);
            // Ranges from -2 to 9, so negative counts are tried too. A remainder of 3 gives 1, the
            // only count for which echo's result is compared.
            const Int results_wanted = static_cast<Int>(in.take_byte() % 12) - 2;
            call(string_from_cstring(function_names[which]), which == 0, results_wanted);
            break;
        }
        // The text may happen to spell echo, but false is passed, so such a call gets only the
        // general checks.
        case 6: call(text_string(in.take_text(32)), false, static_cast<Int>(in.take_byte() % 4) - 1); break;
        case 7: restart(); break;
        case 8: engine->stop(); break;
        case 9: {
            const std::size_t which = in.take_byte() % std::size(function_names);
            engine->register_function(host_check, string_from_cstring(function_names[which]));
            // With the engine stopped the flag can stay as it is, since the next restart loads the
            // prelude's echo and clears it.
            if (which == 0 && engine->is_started()) echo_replaced = true;
            break;
        }
        case 10:
            for (unsigned char& step : check_plan) step = in.take_byte();
            break;
        }
    }
    return 0;
}
