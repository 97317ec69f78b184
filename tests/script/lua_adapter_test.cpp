// The Lua binding's own rules: 5.0's status numbers and the missing panic
// function.
#include "script_test_support.h"

namespace {

// Lua 5.1 uses 1 for a yield, so its run-time error is 2 and its file error 6; Lua 5.0 has them at
// 1 and 2. The other codes listed agree.
TEST(LuaBinding, StatusesAreRenumberedAsLua50NumbersThem) {
    const struct {
        int lua51;
        int lua50;
    } statuses[] = {{0, 0}, {LUA_ERRRUN, 1}, {LUA_ERRFILE, 2}, {LUA_ERRSYNTAX, 3}, {LUA_ERRMEM, 4}, {LUA_ERRERR, 5}};
    for (const auto& status : statuses) EXPECT_EQ(lua50::status_from_lua51(status.lua51), status.lua50) << status.lua51;
}

// The pattern ^$ matches empty standard error, so a panic function that prints a message would
// fail this.
TEST(LuaBindingDeathTest, ErrorOutsideEveryProtectedCallEndsTheProcessSilently) {
    EXPECT_EXIT(
        {
            lua_State* L = lua50::open();
            lua_pushstring(L, "unprotected");
            lua_error(L);
        },
        testing::ExitedWithCode(1), "^$");
}

// Nothing was called, so slot 1 is empty and the check's error finds no protected call to return
// to.
TEST(LuaBindingDeathTest, ArgumentCheckOutsideACallEndsTheProcessSilently) {
    EXPECT_EXIT(
        {
            Ref<ScriptEngine> engine = new ScriptEngine();
            lua_State* L = lua50::open();
            engine->check_number_argument(L, 1);
        },
        testing::ExitedWithCode(1), "^$");
}

}  // namespace
