// The script engine: one Lua 5.0 state hosted on behalf of the program.
//
//     Ref<ScriptEngine> engine = new ScriptEngine();   // starts itself
//     if (engine->is_started()) {
//         engine->register_function(host_greet, "greet"_s);
//         if (!engine->load_script(text) || !engine->run_script())
//             report(engine->get_error_message(), engine->get_error_code());
//         engine->clear_arguments();
//         engine->add_number_argument(2);
//         engine->add_string_argument("two"_s);
//         if (engine->call_function("describe"_s, 1) && engine->get_result_kind() == kind_string)
//             show(engine->get_string_result());
//         engine->stop();                              // the destructor does not close the state
//     }
//
// Failures
//   The engine never throws and never prints. `load_script`, `run_script`,
//   `run_file` and `call_function` return 1 on success and 0 on failure and
//   then leave a message and a code (`get_error_message`, `get_error_code`):
//   Lua's status 1 run-time error, 2 file error, 3 syntax error, 4 memory,
//   5 error in error handling, each with Lua's message, recorded by the
//   virtual `handle_error`, which also empties the Lua stack; or code 0 for
//   the engine's own refusals:
//       "ScriptEngine: Engine is not started"
//       "ScriptEngine: No script text to execute"
//       "ScriptEngine: Not enough stack space"   (Lua cannot give the room an
//                                                 operation needs; nothing is pushed)
//   A success leaves the last failure's record as it was. A state that cannot
//   be opened shows only in `is_started`; the push and register operations
//   then do nothing. No panic function is installed: a Lua error outside every
//   protected call (memory running out while the libraries open, an argument
//   check used outside a call from Lua) ends the process with status 1.
//
// The Lua stack
//   `start` leaves seven library tables on the fresh stack (coroutine, table,
//   os, the file handles' metatable, io, string, math). `load_script` leaves
//   its compiled chunk on top, and `run_script` calls whatever is on top; on
//   an empty stack it reports "attempt to call a nil value" with code 1.
//   `run_file` keeps the file's results on the stack, and `call_function`
//   keeps the results that it does not take. Precompiled chunks are refused
//   (code 1, "binary string: precompiled chunks are refused", or the path for
//   a file).
//
// Host functions
//   A host function is a `lua_CFunction`. It receives the state of the calling
//   Lua thread (a coroutine's own state when called from one) and must pass
//   that state, never another, to the check and push operations. The engine
//   keeps no link from a state back to itself, so the host provides it; the
//   recommended way is a pointer kept by the host next to its host functions,
//   set while the engine is alive:
//
//       static ScriptEngine* scripting;          // the host's engine
//
//       static int host_add(lua_State* L) {
//           Double a = scripting->check_number_argument(L, 1);
//           Double b = scripting->check_number_argument(L, 2);
//           scripting->push_number(L, a + b);
//           return 1;                             // the number of results pushed
//       }
//
//   A failed check raises a Lua error, which in this Lua leaves the host
//   function by longjmp: no C++ object with a destructor (std::string, a
//   Ref<>, a vector...) may be alive in the host function when it calls a
//   check or push operation, since it would not be destroyed. Keep runtime
//   objects as plain pointers there (they live until the host's next flush).
//   The push operations make room on the stack as they go; when Lua cannot
//   give it (thousands of results) they raise "stack overflow (too many
//   results)" the same way.
//
// Text
//   Text goes to Lua as 8-bit text, the low byte of each code unit, and Lua
//   takes a name or a string value up to its first zero byte. The 8-bit copy
//   is done with once the Lua call that takes it returns: a short one lives in
//   the engine call's own frame, a long one (256 units or more) is made by
//   `string_to_cstring` and lives until the host's next flush of pending
//   objects, which the engine never does itself. Text from Lua becomes code
//   units 0..255, one per byte, cut at the first zero byte.
//
// One thread at a time: nothing here is synchronised.
#pragma once

#include <lua.hpp>

#include "runtime/list.h"
#include "runtime/object.h"
#include "runtime/string.h"
#include "runtime/types.h"

// The kind of an argument or of a call's result.
enum ScriptValueKind : Int {
    kind_none = -1,  // no result recorded (results only)
    kind_number = 0,
    kind_string = 1,
    kind_boolean = 2,
};

// One pending argument of `call_function`: a plain record.
class ScriptValue : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Int kind = kind_number;
    Double number_value = 0.0;
    Ref<String> string_value = EmptyString;
    Int boolean_value = 0;  // as the caller gave it: 0 false, anything else true
};

class ScriptEngine : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // Opens a state at once; `is_started` tells whether it could.
    ScriptEngine();
    ~ScriptEngine() override;

    // Closes the state held, if any, and opens a new one with its libraries.
    // Globals and registered functions of the old state are gone. Returns 0.
    virtual Int start();

    // For host functions, on the state they were given; nothing while not started.
    virtual Int push_string(lua_State* L, String* text);
    virtual Int push_number(lua_State* L, Double value);
    virtual Int push_boolean(lua_State* L, Int value);  // non-zero is true

    // Makes `function` the global `name` of the engine's state, replacing what
    // was there (a library function included). Nothing while not started.
    virtual Int register_function(lua_CFunction function, String* name);

    // Empties the pending arguments and resets the result to kind_none.
    virtual Int clear_arguments();

    // A host function's argument at `index` (1 is the first), or a Lua
    // argument error that does not return. A number given to the string
    // check becomes its "%.14g" text, in its stack slot too; the Int check
    // truncates toward zero and saturates (NaN gives -2147483648).
    virtual String* check_string_argument(lua_State* L, Int index);
    virtual Double check_number_argument(lua_State* L, Int index);
    virtual Int check_int_argument(lua_State* L, Int index);

    // Append to the pending arguments; usable before `start`.
    virtual Int add_string_argument(String* text);
    virtual Int add_number_argument(Double value);
    virtual Int add_boolean_argument(Int value);

    // Calls the global function `name` with the pending arguments (which stay
    // pending) and `results_wanted` results (negative: all of them). On success
    // the last result is recorded when it is a number (or a numeric string), a
    // boolean or a string, and popped; other results stay on the stack.
    virtual Int call_function(String* name, Int results_wanted);

    virtual Int get_result_kind();
    virtual Double get_number_result();
    virtual Int get_boolean_result();  // 0 or 1
    virtual String* get_string_result();

    // Records a failed Lua operation's status and the text on top of the
    // stack, then empties the stack. Called for every Lua failure; override
    // it to record failures differently. Needs an open state.
    virtual Int handle_error(Int status);

    // Compiles `text` (its own chunk name) and leaves the chunk for `run_script`.
    virtual Int load_script(String* text);
    // Runs a script file; its message on failure also goes to `_ALERT` or
    // standard error, and the record then holds the text of the value that
    // lay on top before the call.
    virtual Int run_file(String* path);
    // Runs the value on top of the stack: the chunk of the last `load_script`.
    virtual Int run_script();

    virtual String* get_error_message();
    virtual Int get_error_code();

    // Closes the state, if any.
    virtual Int stop();
    virtual Int is_started();

protected:
    // The engine's own refusal: message, code 0, result 0; the stack is untouched.
    Int engine_error(String* message);
    // Room for `slots` more values on the engine's stack, or an engine error.
    bool make_room(int slots);

    Int started = 0;
    Ref<String> script_text = EmptyString;
    Ref<String> error_message = EmptyString;
    Int error_code = 0;
    lua_State* lua_state = nullptr;
    Ref<LinkedList> arguments = create_list();
    Ref<String> string_result = EmptyString;
    Double number_result = 0.0;
    Int boolean_result = 0;
    Int result_kind = kind_none;
};

// The script engine's unit.
Int script_engine_unit_init();
