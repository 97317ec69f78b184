// The Lua binding: Lua 5.0's interface over Debian's Lua 5.1.
//
// The script engine is written against Lua 5.0. This module is the one place
// that knows it runs on 5.1; everything here behaves as 5.0 did, and every
// status it returns is numbered as 5.0 numbers them:
//
//     lua50::ok 0, errrun 1, errfile 2, errsyntax 3, errmem 4, errerr 5
//
// States
//   `lua50::open()` is 5.0's `lua_open`: a new state with no panic function,
//   so a Lua error raised outside every protected call ends the process with
//   exit status 1 and no message. It returns null when memory for the state
//   cannot be had. `lua50::open_libraries(L)` opens base (with coroutines),
//   table, io (with os), string and math, and leaves seven tables on the stack
//   as 5.0's openers did, from the bottom:
//
//       coroutine, table, os, the file handles' metatable, io, string, math
//
//   The openers run unprotected: memory running out there ends the process.
//
// Loading and running
//   `load_buffer` and `dofile` refuse precompiled chunks (text or file whose
//   first byte is 27): 5.1 loads bytecode without verifying it, so crafted
//   bytecode could corrupt memory. The refusal is status 1 with the message
//   "<chunk>: precompiled chunks are refused", where <chunk> is "binary
//   string" for a text and the path for a file.
//
//   `dofile` is 5.0's `lua_dofile`: the chunk name is "@" + path, a file that
//   cannot be opened or read gives status 2 and "cannot read <path>: <reason>",
//   the chunk's results stay on the stack (LUA_MULTRET), and a failure's
//   message goes to the global function `_ALERT` when there is one, else to
//   standard error followed by a line feed; either way it leaves the stack, so
//   after a failure the stack is as it was. Unlike 5.0, `_ALERT` is called
//   protected: when it raises an error itself, the original message goes to
//   standard error instead and the process goes on.
//
//   Lua's own messages (syntax and run-time errors) are 5.1's and quote with
//   '...' where 5.0 wrote `...'.
//
// Argument checks for host functions
//   `check_string`, `check_number` and `check_int` are 5.0's `luaL_checkstring`,
//   `luaL_checknumber` and `luaL_checkint`. A failed check raises a Lua error
//   with 5.0's messages:
//
//       "bad argument #<n> to `<name>' (<type> expected, got <type>)"
//       "calling `<name>' on bad self (<type> expected, got <type>)"
//
//   preceded by "<source>:<line>: " when a Lua function with line information
//   made the call. The name is "?" when Lua finds none; under method syntax
//   the index counts without the object. The raise is a longjmp: nothing with
//   a destructor may live in the calling C++ frames at that point.
#pragma once

#include <lua.hpp>

#include "runtime/types.h"

namespace lua50 {

inline constexpr int ok = 0;
inline constexpr int errrun = 1;
inline constexpr int errfile = 2;
inline constexpr int errsyntax = 3;
inline constexpr int errmem = 4;
inline constexpr int errerr = 5;

// A Lua 5.1 status (including 5.1's LUA_ERRFILE) in 5.0's numbering.
int status_from_lua51(int status);

// The allocator of every state opened from now on; null restores the default
// (realloc and free). Tests use it to make opening fail or to count memory.
void set_allocator(lua_Alloc allocator, void* user_data);

lua_State* open();
void open_libraries(lua_State* L);

int load_buffer(lua_State* L, const char* buffer, size_t size, const char* chunk_name);
int load_file(lua_State* L, const char* path);
// Inline: it lies on the path of every engine call.
inline int pcall(lua_State* L, int argument_count, int result_count, int handler_index) {
    const int status = lua_pcall(L, argument_count, result_count, handler_index);
    return status == 0 ? ok : status_from_lua51(status);
}
int dofile(lua_State* L, const char* path);

const char* check_string(lua_State* L, int index);
lua_Number check_number(lua_State* L, int index);
// Truncates toward zero and saturates at the Int range; NaN gives the minimum.
Int check_int(lua_State* L, int index);

// Double to Int as check_int converts it.
Int saturating_int(lua_Number value);

}  // namespace lua50

// The Lua binding's unit.
Int unit_init_lua_binding();
