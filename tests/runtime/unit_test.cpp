/*
 * Checks the guard that lets a unit initialiser run its body once even when imports form a circle.
 * Each initialiser tests its own static flag, calls its imports and then adds its name to a shared
 * list, whose order the test compares.
 */
#include "runtime/unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ran;

// Two units that import each other, and one that imports itself: each must
// run its statements once, after its imports, without recursing for ever.
Int unit_init_left();

Int unit_init_right() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    unit_init_left();
    ran.push_back("right");
    return 0;
}

Int unit_init_left() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    unit_init_right();
    ran.push_back("left");
    return 0;
}

Int unit_init_self() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    unit_init_self();
    ran.push_back("self");
    return 0;
}

Int unit_init_top() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    unit_init_self();
    unit_init_left();
    ran.push_back("top");
    return 0;
}

TEST(Units, EachInitialiserRunsOnceAfterItsImports) {
    ran.clear();
    EXPECT_EQ(unit_init_top(), 0);
    EXPECT_EQ(unit_init_top(), 0);
    EXPECT_EQ(unit_init_left(), 0);
    EXPECT_EQ(unit_init_self(), 0);
    // The nested call in self returns at once, so "self" comes first. Then left calls right, whose
    // call back to left finds the flag set, so "right" is recorded before "left", and "top" comes
    // last.
    EXPECT_EQ(ran, (std::vector<std::string>{"self", "right", "left", "top"}));
}

TEST(Units, FlagIsSetBeforeTheBodyRuns) {
    Int flag = 0;
    EXPECT_TRUE(first_unit_call(flag));
    EXPECT_NE(flag, 0);
    EXPECT_FALSE(first_unit_call(flag));
}

}  // namespace
