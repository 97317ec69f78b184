/*
 * Exercises arrays and linked lists: starting values, bounds, element order and how long they keep
 * their elements alive. Dropping the last reference does not destroy an object; it waits on the
 * pending list until a flush. The tests therefore flush back to the fixture's mark at chosen
 * points and read the names of destroyed objects to see which references were still held.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/list.h"
#include "runtime/string.h"
#include "tracked.h"

namespace {

using Names = std::vector<std::string>;

class Containers : public testing::Test {
protected:
    // Runs while the fixture's members still exist, so objects destroyed here can still write
    // their names to the list below.
    void TearDown() override { flush_pending(base); }
    Int base = pending_mark();
    Names destroyed;
};

// The RuntimeError that `action` throws, or the NullObject when it throws none.
RuntimeError* runtime_error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const ThrownObject& thrown) {
        // The raw pointer outlives the caught exception because an unreferenced object stays until
        // the next flush. A thrown object of another class also gives the NullObject.
        return downcast<RuntimeError>(thrown.object.get());
    }
    return NullObject;
}

TEST_F(Containers, ArrayElementsStartEmpty) {
    Array* ints = new_array("i", 3);
    Array* strings = new_array("$", 3);
    Array* objects = new_array(":Object", 3);
    for (Int i = 0; i < 3; ++i) {
        EXPECT_EQ(ints->int_at(i), 0);
        EXPECT_EQ(strings->string_at(i), EmptyString);
        EXPECT_EQ(objects->object_at(i), NullObject);
    }
    EXPECT_EQ(new_array("i", 0)->length(), 0);
}

TEST_F(Containers, ArrayIndexOutsideTheBoundsThrows) {
    Array* ints = new_array("i", 4);
    Array* objects = new_array(":Image", 4);
    ints->set_int(3, 42);
    // With length 4 the valid indexes are 0 to 3, so -1 and 4 are the nearest misses. The two
    // extremes catch a bounds check that overflows or ignores the sign.
    for (Int index : {-1, 4, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        RuntimeError* error = runtime_error_of([&] { ints->int_at(index); });
        ASSERT_NE(error, NullObject);
        EXPECT_EQ(error->to_string()->units(), u"Attempt to index array element beyond array length");
        EXPECT_NE(runtime_error_of([&] { ints->set_int(index, 7); }), NullObject);
        EXPECT_NE(runtime_error_of([&] { objects->object_at(index); }), NullObject);
        EXPECT_NE(runtime_error_of([&] { objects->set_object(index, NullObject); }), NullObject);
    }
    // The rejected writes of 7 must not have landed in the last valid element.
    EXPECT_EQ(ints->int_at(3), 42);
}

// Covers a negative length, an unknown element type, a null type and reading an int array through
// the string accessor.
TEST_F(Containers, BadArrayRequestsThrow) {
    EXPECT_NE(runtime_error_of([] { new_array("i", -1); }), NullObject);
    EXPECT_NE(runtime_error_of([] { new_array("q", 1); }), NullObject);
    EXPECT_NE(runtime_error_of([] { new_array(nullptr, 1); }), NullObject);
    EXPECT_NE(runtime_error_of([] { new_array("i", 1)->string_at(0); }), NullObject);
}

TEST_F(Containers, ArrayElementsHoldTheirObjects) {
    // The arrays need references of their own, or the flush below would destroy them along with
    // their elements.
    Ref<Array> objects = new_array(":Object", 2);
    Ref<Array> strings = new_array("$", 1);
    objects->set_object(0, new Tracked(destroyed, "element"));
    strings->set_string(0, string_from_int(99));
    flush_pending(base);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(strings->string_at(0)->units(), u"99");

    // Overwriting the element drops the array's reference, but "element" is logged only after the
    // next flush.
    objects->set_object(0, NullObject);
    strings->set_string(0, NullObject);  // a String element is never the NullObject
    EXPECT_EQ(strings->string_at(0), EmptyString);
    flush_pending(base);
    EXPECT_EQ(destroyed, Names{"element"});
}

TEST_F(Containers, ListKeepsOrderAndCount) {
    LinkedList* list = create_list();
    EXPECT_EQ(count_list(list), 0);
    EXPECT_FALSE(object_enumerator(list).has_next());

    // The repeated text checks that equal elements are not merged. The enumeration is compared by
    // pointer, so it must return the very objects that were added.
    String* items[] = {"one"_s, string_from_int(2), "one"_s};
    for (String* item : items) list_add_last(list, item);
    EXPECT_EQ(count_list(list), 3);

    std::vector<Object*> seen;
    for (auto e = object_enumerator(list); e.has_next();) seen.push_back(e.next_object());
    EXPECT_EQ(seen, (std::vector<Object*>{items[0], items[1], items[2]}));
}

TEST_F(Containers, ListHoldsReferencesUntilCleared) {
    Ref<LinkedList> list = create_list();
    list_add_last(list, new Tracked(destroyed, "first"));
    list_add_last(list, new Tracked(destroyed, "second"));
    // A NullObject entry must pass through both the flush and the clearing without trouble.
    list_add_last(list, NullObject);
    flush_pending(base);
    EXPECT_TRUE(destroyed.empty());

    clear_list(list);
    EXPECT_EQ(count_list(list), 0);
    EXPECT_TRUE(destroyed.empty());  // released, destroyed only by the flush
    flush_pending(base);
    EXPECT_EQ(destroyed.size(), 2u);
}

// The way the engine uses its argument list: filled, cleared, filled again.
TEST_F(Containers, ListFilledAgainAfterClearingHoldsOnlyTheNewElements) {
    Ref<LinkedList> list = create_list();
    for (const char* name : {"a1", "a2", "a3"}) list_add_last(list, new Tracked(destroyed, name));
    flush_pending(base);  // the list's references keep them
    // Remembers where the storage for three elements lies, to compare after the list is cleared
    // and refilled with two.
    const auto* block = list->items().data();

    clear_list(list);
    String* refill[] = {"b1"_s, "b2"_s};
    for (String* item : refill) list_add_last(list, item);
    EXPECT_EQ(count_list(list), 2);
    std::vector<Object*> seen;
    for (auto e = object_enumerator(list); e.has_next();) seen.push_back(e.next_object());
    EXPECT_EQ(seen, (std::vector<Object*>{refill[0], refill[1]}));
    EXPECT_EQ(list->items().data(), block);  // no new allocation for a shorter filling

    // Released first to last, so the flush (newest first) destroys the last first.
    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"a3", "a2", "a1"}));
}

}  // namespace
