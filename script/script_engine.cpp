#include "script/script_engine.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "runtime/unit.h"
#include "script/lua_adapter.h"
#include "streams/stream.h"

const ObjectClass ScriptValue::klass{"ScriptValue", &Object::klass};
const ObjectClass ScriptEngine::klass{"ScriptEngine", &Object::klass};

namespace {

String* not_started_message() { return "ScriptEngine: Engine is not started"_s; }
String* no_script_message() { return "ScriptEngine: No script text to execute"_s; }
String* no_room_message() { return "ScriptEngine: Not enough stack space"_s; }

// What the file loader and a failed run's report push at most at once.
constexpr int run_file_slots = 4;

// The argument records the add operations make: ScriptValues by class (this
// adds and overrides nothing), with their memory from the runtime's block
// pool, since a host makes and flushes a few with every call.
class PooledScriptValue final : public ScriptValue {
public:
    static void* operator new(std::size_t size) { return allocate_object_block(size); }
    static void operator delete(void* block, std::size_t size) noexcept { free_object_block(block, size); }
};
static_assert(alignof(PooledScriptValue) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

// Outgoing text as 8-bit text (the low byte of each code unit) for the one Lua
// call that takes it: Lua copies what it keeps, so the copy is done with once
// that call returns. A short text is copied into the object itself, which
// lives in the caller's frame: it has no destructor for a Lua error's longjmp
// to skip, and an engine call that comes back in during the Lua call (a
// finalizer run by the collector before Lua has copied the text) converts in
// its own frame. A longer text becomes a runtime temporary, reclaimed at the
// host's next flush.
class LuaText {
public:
    explicit LuaText(String* text) {
        const auto units = text ? text->units() : std::u16string_view();
        if (units.size() >= sizeof inline_bytes_) {
            bytes_ = string_to_cstring(text);
            return;
        }
        for (std::size_t i = 0; i < units.size(); ++i) inline_bytes_[i] = static_cast<char>(units[i] & 0xFF);
        inline_bytes_[units.size()] = '\0';
        bytes_ = inline_bytes_;
    }
    LuaText(const LuaText&) = delete;
    LuaText& operator=(const LuaText&) = delete;

    // All the units' bytes and a terminating zero; Lua reads a name or a
    // string value up to the first zero byte.
    const char* bytes() const { return bytes_; }

private:
    const char* bytes_;
    char inline_bytes_[256];  // names, words and short lines fit
};

}  // namespace

// The fields take their initial values in declaration order (`arguments` a
// new empty list); then the engine starts itself.
ScriptEngine::ScriptEngine() { start(); }

// The counted fields release in reverse order of declaration: string_result,
// arguments, error_message, script_text. An open state is left open: ending
// it is the work of stop().
ScriptEngine::~ScriptEngine() = default;

Int ScriptEngine::start() {
    if (lua_state) lua_close(lua_state);
    lua_state = lua50::open();
    if (lua_state) {
        lua50::open_libraries(lua_state);
        started = 1;
    } else {
        started = 0;
    }
    return 0;
}

Int ScriptEngine::push_string(lua_State* L, String* text) {
    if (!started) return 0;
    luaL_checkstack(L, 1, "too many results");
    LuaText bytes(text);
    lua_pushstring(L, bytes.bytes());
    return 0;
}

Int ScriptEngine::push_number(lua_State* L, Double value) {
    if (!started) return 0;
    luaL_checkstack(L, 1, "too many results");
    lua_pushnumber(L, value);
    return 0;
}

Int ScriptEngine::push_boolean(lua_State* L, Int value) {
    if (!started) return 0;
    luaL_checkstack(L, 1, "too many results");
    lua_pushboolean(L, value != 0);
    return 0;
}

Int ScriptEngine::register_function(lua_CFunction function, String* name) {
    if (!started) return 0;
    // Only reachable with thousands of values left on the stack; there is no
    // error record for registration, so it is skipped rather than overrun.
    if (!lua_checkstack(lua_state, 2)) return 0;
    LuaText bytes(name);
    lua_pushstring(lua_state, bytes.bytes());
    lua_pushcfunction(lua_state, function);
    lua_settable(lua_state, LUA_GLOBALSINDEX);
    return 0;
}

Int ScriptEngine::clear_arguments() {
    clear_list(arguments);
    result_kind = kind_none;
    string_result = EmptyString;
    number_result = 0.0;
    boolean_result = 0;
    return 0;
}

String* ScriptEngine::check_string_argument(lua_State* L, Int index) {
    // The check may longjmp out; the String is made only once it has returned.
    const char* text = lua50::check_string(L, index);
    return string_from_cstring(text);
}

Double ScriptEngine::check_number_argument(lua_State* L, Int index) { return lua50::check_number(L, index); }

Int ScriptEngine::check_int_argument(lua_State* L, Int index) { return lua50::check_int(L, index); }

namespace {

// A new argument record of `kind`, appended to the pending arguments; the
// caller sets the one value field of that kind.
ScriptValue* append_argument(LinkedList* arguments, Int kind) {
    auto* value = new PooledScriptValue();
    value->kind = kind;
    list_add_last(arguments, value);
    return value;
}

}  // namespace

Int ScriptEngine::add_string_argument(String* text) {
    append_argument(arguments, kind_string)->string_value = text;
    return 0;
}

Int ScriptEngine::add_number_argument(Double number) {
    append_argument(arguments, kind_number)->number_value = number;
    return 0;
}

Int ScriptEngine::add_boolean_argument(Int boolean) {
    append_argument(arguments, kind_boolean)->boolean_value = boolean;
    return 0;
}

Int ScriptEngine::call_function(String* name, Int results_wanted) {
    if (!started) return engine_error(not_started_message());

    const Int argument_count = count_list(arguments);
    // Every negative count means "all results"; Lua knows only LUA_MULTRET.
    const int result_count = results_wanted < 0 ? LUA_MULTRET : results_wanted;
    // Room for the function and its arguments, and for the results that Lua
    // writes in their place, before anything is pushed.
    if (!make_room(std::max(argument_count + 1, result_count))) return 0;

    // Only a call for all results needs to know where its results begin.
    const int base = results_wanted < 0 ? lua_gettop(lua_state) : 0;
    {
        LuaText bytes(name);
        lua_getglobal(lua_state, bytes.bytes());
    }
    for (auto each = object_enumerator(arguments); each.has_next();) {
        auto* value = downcast<ScriptValue>(each.next_object());
        switch (value->kind) {
        case kind_number: lua_pushnumber(lua_state, value->number_value); break;
        case kind_string: {
            LuaText bytes(value->string_value);
            lua_pushstring(lua_state, bytes.bytes());
            break;
        }
        default: lua_pushboolean(lua_state, value->boolean_value != 0); break;
        }
    }

    const int status = lua50::pcall(lua_state, argument_count, result_count, 0);
    if (status != lua50::ok) {
        handle_error(status);
        return 0;
    }
    // A count of n leaves exactly n results. With all results wanted the
    // function may have returned none: then the top is no result of this call
    // and nothing is recorded.
    if (results_wanted > 0 || (results_wanted < 0 && lua_gettop(lua_state) > base)) {
        // By type first: a number is taken without a second test, and only a
        // string is tried as a numeral.
        const int type = lua_type(lua_state, -1);
        if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(lua_state, -1))) {
            result_kind = kind_number;
            number_result = lua_tonumber(lua_state, -1);
            lua_pop(lua_state, 1);
        } else if (type == LUA_TBOOLEAN) {
            result_kind = kind_boolean;
            boolean_result = lua_toboolean(lua_state, -1);
            lua_pop(lua_state, 1);
        } else if (type == LUA_TSTRING) {
            result_kind = kind_string;
            string_result = string_from_cstring(lua_tostring(lua_state, -1));
            lua_pop(lua_state, 1);
        }
    }
    return 1;
}

Int ScriptEngine::get_result_kind() { return result_kind; }

Double ScriptEngine::get_number_result() { return number_result; }

Int ScriptEngine::get_boolean_result() { return boolean_result; }

String* ScriptEngine::get_string_result() { return string_result; }

Int ScriptEngine::handle_error(Int status) {
    // A number on top becomes its "%.14g" text; other values give no text.
    const char* text = lua_gettop(lua_state) > 0 ? lua_tostring(lua_state, -1) : nullptr;
    error_message = string_from_cstring(text);
    error_code = status;
    lua_settop(lua_state, 0);
    return 0;
}

Int ScriptEngine::load_script(String* text) {
    script_text = EmptyString;
    if (!started) return engine_error(not_started_message());
    if (!make_room(1)) return 0;
    // One copy serves as the chunk (every byte) and as its name (up to the
    // first zero byte).
    LuaText bytes(text);
    const int status = lua50::load_buffer(lua_state, bytes.bytes(), static_cast<size_t>(text->length()), bytes.bytes());
    if (status != lua50::ok) {
        handle_error(status);
        return 0;
    }
    script_text = text;
    return 1;
}

Int ScriptEngine::run_file(String* path) {
    if (!started) return engine_error(not_started_message());
    if (!make_room(run_file_slots)) return 0;
    LuaText bytes(path);
    const int status = lua50::dofile(lua_state, bytes.bytes());
    if (status != lua50::ok) {
        handle_error(status);
        return 0;
    }
    return 1;
}

Int ScriptEngine::run_script() {
    if (!started) return engine_error(not_started_message());
    if (script_text->length() <= 0) return engine_error(no_script_message());
    if (!make_room(1)) return 0;
    // Nothing left to run: Lua is given a nil to call, which it reports as
    // "attempt to call a nil value", rather than an empty stack.
    if (lua_gettop(lua_state) == 0) lua_pushnil(lua_state);
    const int status = lua50::pcall(lua_state, 0, 0, 0);
    if (status != lua50::ok) {
        handle_error(status);
        return 0;
    }
    return 1;
}

String* ScriptEngine::get_error_message() { return error_message; }

Int ScriptEngine::get_error_code() { return error_code; }

Int ScriptEngine::stop() {
    if (lua_state) {
        lua_close(lua_state);
        lua_state = nullptr;
    }
    started = 0;
    return 0;
}

Int ScriptEngine::is_started() { return started; }

Int ScriptEngine::engine_error(String* message) {
    error_message = message;
    error_code = 0;
    return 0;
}

bool ScriptEngine::make_room(int slots) {
    if (lua_checkstack(lua_state, slots)) return true;
    engine_error(no_room_message());
    return false;
}

Int script_engine_unit_init() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    unit_init_lua_binding();
    // The linked list belongs to the runtime: nothing further to initialise.
    unit_init_stream_protocols();
    return 0;
}
