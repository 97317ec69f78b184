#include "script/script_engine.h"

#include <algorithm>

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
    lua_pushstring(L, string_to_cstring(text));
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
    lua_pushstring(lua_state, string_to_cstring(name));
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

Int ScriptEngine::add_string_argument(String* text) {
    auto* value = new ScriptValue();
    value->kind = kind_string;
    value->string_value = text;
    list_add_last(arguments, value);
    return 0;
}

Int ScriptEngine::add_number_argument(Double number) {
    auto* value = new ScriptValue();
    value->kind = kind_number;
    value->number_value = number;
    list_add_last(arguments, value);
    return 0;
}

Int ScriptEngine::add_boolean_argument(Int boolean) {
    auto* value = new ScriptValue();
    value->kind = kind_boolean;
    value->boolean_value = boolean;
    list_add_last(arguments, value);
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

    const int base = lua_gettop(lua_state);
    lua_getglobal(lua_state, string_to_cstring(name));
    for (auto each = object_enumerator(arguments); each.has_next();) {
        auto* value = downcast<ScriptValue>(each.next_object());
        switch (value->kind) {
        case kind_number: lua_pushnumber(lua_state, value->number_value); break;
        case kind_string: lua_pushstring(lua_state, string_to_cstring(value->string_value)); break;
        default: lua_pushboolean(lua_state, value->boolean_value != 0); break;
        }
    }

    const int status = lua50::pcall(lua_state, argument_count, result_count, 0);
    if (status != lua50::ok) {
        handle_error(status);
        return 0;
    }
    // With all results wanted the function may have returned none: then
    // the top is no result of this call and nothing is recorded.
    if (results_wanted != 0 && lua_gettop(lua_state) > base) {
        if (lua_isnumber(lua_state, -1)) {
            result_kind = kind_number;
            number_result = lua_tonumber(lua_state, -1);
            lua_pop(lua_state, 1);
        } else if (lua_isboolean(lua_state, -1)) {
            result_kind = kind_boolean;
            boolean_result = lua_toboolean(lua_state, -1);
            lua_pop(lua_state, 1);
        } else if (lua_isstring(lua_state, -1)) {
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
    const char* chunk_name = string_to_cstring(text);
    const char* buffer = string_to_cstring(text);
    const int status = lua50::load_buffer(lua_state, buffer, static_cast<size_t>(text->length()), chunk_name);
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
    const int status = lua50::dofile(lua_state, string_to_cstring(path));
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
