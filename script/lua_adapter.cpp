#include "script/lua_adapter.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/unit.h"

namespace lua50 {

namespace {

void* default_allocator(void*, void* block, size_t, size_t new_size) {
    if (new_size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, new_size);
}

lua_Alloc state_allocator = default_allocator;
void* state_allocator_data = nullptr;

void open_library(lua_State* L, lua_CFunction opener, const char* name) {
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

// How Lua's loader names a chunk in its own messages.
const char* chunk_display_name(const char* chunk_name) {
    if (!chunk_name) return "?";
    if (*chunk_name == '@' || *chunk_name == '=') return chunk_name + 1;
    if (*chunk_name == LUA_SIGNATURE[0]) return "binary string";
    return chunk_name;
}

int refuse_precompiled(lua_State* L, const char* display_name) {
    lua_pushfstring(L, "%s: precompiled chunks are refused", display_name);
    return errrun;
}

struct FileReader {
    FILE* file = nullptr;
    bool extra_line = false;  // gives back the line feed of a skipped "#" line
    int read_error = 0;
    char buffer[LUAL_BUFFERSIZE];
};

const char* read_file(lua_State*, void* data, size_t* size) {
    auto* reader = static_cast<FileReader*>(data);
    if (reader->extra_line) {
        reader->extra_line = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(reader->file)) return nullptr;
    *size = std::fread(reader->buffer, 1, sizeof reader->buffer, reader->file);
    if (*size == 0 && std::ferror(reader->file)) reader->read_error = errno;
    return *size > 0 ? reader->buffer : nullptr;
}

// Replaces the "@path" name at `name_index` with the file error message.
int file_error(lua_State* L, int name_index, int error_number) {
    const char* path = lua_tostring(L, name_index) + 1;
    lua_pushfstring(L, "cannot read %s: %s", path, std::strerror(error_number));
    lua_remove(L, name_index);
    return errfile;
}

void write_failure(const char* message) {
    std::fprintf(stderr, "%s\n", message ? message : "(error object is not a string)");
}

// The failed dofile's message is on top; it leaves the stack here.
void report_failure(lua_State* L) {
    lua_getglobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        if (lua_pcall(L, 1, 0, 0) == 0) {
            lua_pop(L, 1);
            return;
        }
        // The alert function failed: its own error goes, the original is written.
        lua_pop(L, 1);
        write_failure(lua_tostring(L, -1));
        lua_pop(L, 1);
        return;
    }
    write_failure(lua_tostring(L, -2));
    lua_pop(L, 2);
}

// Raises a Lua error: the caller's position (when it is a Lua function with
// line information) followed by the formatted text.
[[noreturn]] void raise_error(lua_State* L, const char* format, ...) {
    lua_Debug caller;
    if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "Sl", &caller) && caller.currentline > 0) {
        lua_pushfstring(L, "%s:%d: ", caller.short_src, caller.currentline);
    } else {
        lua_pushliteral(L, "");
    }
    va_list arguments;
    va_start(arguments, format);
    lua_pushvfstring(L, format, arguments);
    va_end(arguments);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();  // lua_error does not return
}

[[noreturn]] void argument_error(lua_State* L, int index, const char* detail) {
    lua_Debug self;
    const char* name = nullptr;
    if (lua_getstack(L, 0, &self) && lua_getinfo(L, "n", &self)) {
        name = self.name;
        if (self.namewhat && std::strcmp(self.namewhat, "method") == 0) {
            --index;  // the object itself is not counted
            if (index == 0) raise_error(L, "calling `%s' on bad self (%s)", name ? name : "?", detail);
        }
    }
    raise_error(L, "bad argument #%d to `%s' (%s)", index, name ? name : "?", detail);
}

[[noreturn]] void type_error(lua_State* L, int index, const char* expected) {
    const char* detail = lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, index));
    argument_error(L, index, detail);
}

// The base library's loaders, as scripts see them: they refuse precompiled
// chunks too, so no script can hand Lua bytecode (which 5.1 loads unverified).
int script_loadstring(lua_State* L);
int script_load(lua_State* L);
int script_loadfile(lua_State* L);
int script_dofile(lua_State* L);

}  // namespace

int status_from_lua51(int status) {
    switch (status) {
    case 0: return ok;
    case LUA_ERRRUN: return errrun;
    case LUA_ERRFILE: return errfile;
    case LUA_ERRSYNTAX: return errsyntax;
    case LUA_ERRMEM: return errmem;
    case LUA_ERRERR: return errerr;
    default: return errrun;  // a yield across the call: a run-time failure to the caller
    }
}

void set_allocator(lua_Alloc allocator, void* user_data) {
    state_allocator = allocator ? allocator : default_allocator;
    state_allocator_data = allocator ? user_data : nullptr;
}

lua_State* open() { return lua_newstate(state_allocator, state_allocator_data); }

void open_libraries(lua_State* L) {
    // 5.1's openers must be called as Lua functions (io sets its function's
    // environment) and each leaves different values, so they are called for
    // their effect and the tables are then pushed in 5.0's order.
    open_library(L, luaopen_base, "");
    lua_register(L, "loadstring", script_loadstring);
    lua_register(L, "load", script_load);
    lua_register(L, "loadfile", script_loadfile);
    lua_register(L, "dofile", script_dofile);
    open_library(L, luaopen_table, LUA_TABLIBNAME);
    open_library(L, luaopen_io, LUA_IOLIBNAME);
    open_library(L, luaopen_os, LUA_OSLIBNAME);
    open_library(L, luaopen_string, LUA_STRLIBNAME);
    open_library(L, luaopen_math, LUA_MATHLIBNAME);

    lua_getglobal(L, LUA_COLIBNAME);
    lua_getglobal(L, LUA_TABLIBNAME);
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_FILEHANDLE);
    lua_getglobal(L, LUA_IOLIBNAME);
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getglobal(L, LUA_MATHLIBNAME);
}

int load_buffer(lua_State* L, const char* buffer, size_t size, const char* chunk_name) {
    if (size > 0 && buffer[0] == LUA_SIGNATURE[0]) return refuse_precompiled(L, chunk_display_name(chunk_name));
    return status_from_lua51(luaL_loadbuffer(L, buffer, size, chunk_name));
}

int load_file(lua_State* L, const char* path) {
    const int name_index = lua_gettop(L) + 1;
    if (path) {
        lua_pushfstring(L, "@%s", path);
    } else {
        lua_pushliteral(L, "=stdin");
    }
    FileReader reader;
    reader.file = path ? std::fopen(path, "r") : stdin;
    if (!reader.file) return file_error(L, name_index, errno);
    // Standard input is read, never closed.
    auto close_file = [&reader] {
        if (reader.file != stdin) std::fclose(reader.file);
    };

    int first = std::getc(reader.file);
    if (first == '#') {  // a "#!" line: skipped, its line feed kept for the line count
        reader.extra_line = true;
        while ((first = std::getc(reader.file)) != EOF && first != '\n') {
        }
        if (first == '\n') first = std::getc(reader.file);
    }
    if (std::ferror(reader.file)) {
        const int error_number = errno;
        close_file();
        return file_error(L, name_index, error_number);
    }
    if (first == LUA_SIGNATURE[0]) {
        close_file();
        lua_remove(L, name_index);
        return refuse_precompiled(L, path ? path : "stdin");
    }
    if (first != EOF) std::ungetc(first, reader.file);

    const int status = lua_load(L, read_file, &reader, lua_tostring(L, name_index));
    const bool read_failed = std::ferror(reader.file) != 0;
    close_file();
    if (read_failed) {
        lua_settop(L, name_index);  // whatever lua_load left goes
        return file_error(L, name_index, reader.read_error);
    }
    lua_remove(L, name_index);
    return status_from_lua51(status);
}

int dofile(lua_State* L, const char* path) {
    int status = load_file(L, path);
    if (status == ok) status = pcall(L, 0, LUA_MULTRET, 0);
    if (status != ok) report_failure(L);
    return status;
}

const char* check_string(lua_State* L, int index) {
    const char* text = lua_tostring(L, index);
    if (!text) type_error(L, index, lua_typename(L, LUA_TSTRING));
    return text;
}

lua_Number check_number(lua_State* L, int index) {
    const lua_Number value = lua_tonumber(L, index);
    if (value == 0 && !lua_isnumber(L, index)) type_error(L, index, lua_typename(L, LUA_TNUMBER));
    return value;
}

Int check_int(lua_State* L, int index) { return saturating_int(check_number(L, index)); }

Int saturating_int(lua_Number value) {
    if (std::isnan(value)) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<Int>(value);  // in range: truncates toward zero
}

}  // namespace lua50

namespace lua50 {
namespace {

// A failed load gives nil and the message, as the base library's loaders do.
int loaded_or_nil(lua_State* L, int status) {
    if (status == ok) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int script_loadstring(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* chunk_name = luaL_optstring(L, 2, text);
    return loaded_or_nil(L, load_buffer(L, text, size, chunk_name));
}

// Feeds load() the pieces its function returns, refusing a chunk whose first
// byte marks it precompiled.
struct PieceReader {
    const char* chunk_name;
    bool started = false;
};

const char* read_piece(lua_State* L, void* data, size_t* size) {
    auto* reader = static_cast<PieceReader*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);  // keeps the piece alive while Lua reads it
    const char* piece = lua_tolstring(L, 3, size);
    if (!reader->started && *size > 0) {
        reader->started = true;
        if (piece[0] == LUA_SIGNATURE[0]) {
            refuse_precompiled(L, chunk_display_name(reader->chunk_name));
            lua_error(L);  // with no position, as the engine's own loaders say it
        }
    }
    return piece;
}

int script_load(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    PieceReader reader{luaL_optstring(L, 2, "=(load)")};
    lua_settop(L, 3);
    return loaded_or_nil(L, status_from_lua51(lua_load(L, read_piece, &reader, reader.chunk_name)));
}

int script_loadfile(lua_State* L) {
    return loaded_or_nil(L, load_file(L, luaL_optstring(L, 1, nullptr)));
}

int script_dofile(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    const int base = lua_gettop(L);
    if (load_file(L, path) != ok) lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

}  // namespace
}  // namespace lua50

Int unit_init_lua_binding() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    return 0;
}
