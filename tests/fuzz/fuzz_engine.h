// A script engine fit for running arbitrary script text over and over:
//
//   * a memory budget: Lua's allocator refuses blocks beyond 32 MB in use, or
//     beyond 256 MB allocated in one run (a loop that grows a string by a byte
//     at a time allocates the square of its length), so a script that builds
//     huge strings or tables fails with a memory error;
//   * a step limit: a count hook raises "step limit reached" once a run has
//     taken its instructions, and from then on at every instruction, so a
//     loop that catches the error with pcall is ended all the same;
//   * no way out of the process or onto the disk: the io and os libraries,
//     dofile and loadfile are removed (dofile() would read standard input,
//     os.exit would end the fuzzer), and print writes nothing.
//
// The engine's Lua state is protected; this subclass reaches it for the hook.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "script/lua_adapter.h"
#include "script/script_engine.h"

class FuzzEngine : public ScriptEngine {
public:
    static constexpr std::size_t memory_budget = 32u << 20;
    static constexpr std::size_t allocation_budget = 256u << 20;
    static constexpr long step_budget = 200000;
    static constexpr int steps_per_hook = 1000;

    // Call once before the first engine is made.
    static void install_allocator() { lua50::set_allocator(budget_allocator, nullptr); }

    // The one engine of a fuzz target: brings the engine's unit up, installs
    // the allocator and makes an engine that lives as long as the process.
    static FuzzEngine* make_for_process() {
        script_engine_unit_init();
        install_allocator();
        static Ref<FuzzEngine> held = new FuzzEngine();
        return held.get();
    }

    lua_State* state() { return lua_state; }

    // Opens a fresh state with the limits above in place.
    void restart() {
        bytes_allocated = 0;  // the libraries open unprotected: they must not run out
        start();
        if (!is_started()) return;
        lua_State* L = lua_state;
        for (const char* name : {"io", "os", "dofile", "loadfile"}) {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        lua_register(L, "print", [](lua_State*) { return 0; });
        reset_budgets();
    }

    // New budgets of instructions and allocation for the next run.
    void reset_budgets() {
        steps_taken = 0;
        bytes_allocated = 0;
        if (lua_state) lua_sethook(lua_state, count_steps, LUA_MASKCOUNT, steps_per_hook);
    }

private:
    static inline std::size_t bytes_in_use = 0;
    static inline std::size_t bytes_allocated = 0;
    static inline long steps_taken = 0;

    static void* budget_allocator(void*, void* block, std::size_t old_size, std::size_t new_size) {
        if (new_size == 0) {
            std::free(block);
            bytes_in_use -= old_size;
            return nullptr;
        }
        if (new_size > old_size) {
            const std::size_t growth = new_size - old_size;
            if (bytes_in_use + growth > memory_budget || bytes_allocated + growth > allocation_budget) return nullptr;
        }
        void* moved = std::realloc(block, new_size);
        if (moved) {
            bytes_in_use = bytes_in_use - old_size + new_size;
            if (new_size > old_size) bytes_allocated += new_size - old_size;
        }
        return moved;
    }

    static void count_steps(lua_State* L, lua_Debug*) {
        steps_taken += steps_per_hook;
        if (steps_taken < step_budget) return;
        lua_sethook(L, count_steps, LUA_MASKCOUNT, 1);
        luaL_error(L, "step limit reached");
    }
};
