// Handle numbering from a fresh process: nothing else here converts objects.
#include <gtest/gtest.h>

#include "runtime/handle.h"
#include "runtime/string.h"

TEST(Handles, IssuedOneTwoThreeInOrderOfFirstConversion) {
    Object* a = string_from_int(10);
    Object* b = "literal"_s;
    Object* c = string_from_int(30);

    EXPECT_EQ(handle_from_object(NullObject), 0);  // issues nothing
    EXPECT_EQ(handle_from_object(b), 1);
    EXPECT_EQ(handle_from_object(a), 2);
    EXPECT_EQ(handle_from_object(b), 1);
    EXPECT_EQ(handle_from_object(c), 3);
    EXPECT_EQ(object_from_handle(1), b);
    EXPECT_EQ(object_from_handle(2), a);
    EXPECT_EQ(object_from_handle(3), c);
    EXPECT_EQ(object_from_handle(4), NullObject);
}
