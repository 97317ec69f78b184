/*
 * Checks the two-way mapping between objects and integer handles. Other tests in the same process
 * may already have issued handles, so numbers are compared with a freshly issued one, not with
 * fixed values.
 */
#include "runtime/handle.h"

#include <gtest/gtest.h>

#include "runtime/string.h"
#include "tracked.h"

namespace {

using Names = std::vector<std::string>;

TEST(Handles, NullObjectIsHandleZero) {
    EXPECT_EQ(handle_from_object(NullObject), 0);
    EXPECT_EQ(object_from_handle(0), NullObject);
}

TEST(Handles, UnknownHandlesGiveTheNullObject) {
    const Int issued = handle_from_object(string_from_int(5));
    // Handles are numbered upwards one by one, so issued + 1 is the nearest one not yet given out.
    for (Int handle : {-1, issued + 1, issued + 1000, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(object_from_handle(handle), NullObject) << handle;
    }
}

TEST(Handles, RoundTripAndSameObjectSameHandle) {
    Object* first = string_from_int(1);
    Object* second = string_from_int(2);
    const Int h1 = handle_from_object(first);
    const Int h2 = handle_from_object(second);
    EXPECT_EQ(h2, h1 + 1);
    EXPECT_EQ(handle_from_object(first), h1);
    EXPECT_EQ(handle_from_object(second), h2);
    EXPECT_EQ(object_from_handle(h1), first);
    EXPECT_EQ(object_from_handle(h2), second);
}

TEST(Handles, HandleKeepsItsObjectAliveAcrossFlushes) {
    Names destroyed;
    const Int base = pending_mark();
    auto* object = new Tracked(destroyed, "handled");
    new Tracked(destroyed, "unhandled");
    const Int handle = handle_from_object(object);

    flush_pending(base);
    // Flushing from zero covers the whole pending list, so the object survives through the
    // handle's reference and not through its position below a mark.
    flush_pending(0);
    EXPECT_EQ(destroyed, Names{"unhandled"});
    EXPECT_EQ(object_from_handle(handle), object);
    EXPECT_EQ(object->reference_count(), 1);
}

}  // namespace
