/*
 * Checks the registry that maps names to embedded bytes: lookup by text, the order of entries,
 * ownership of names and stable addresses. Entries outlive the test that made them, so the entry
 * count is checked as a minimum.
 */
#include "streams/embedded.h"

#include <gtest/gtest.h>

namespace {

// The registry is process-wide: each test registers names of its own.
const unsigned char first_bytes[] = {1, 2, 3};
// Differs from first_bytes in length and content, so a replaced entry would show.
const unsigned char second_bytes[] = {9, 9, 9, 9, 9};

TEST(EmbeddedRegistry, FirstRegistrationOfANameWins) {
    EXPECT_EQ(register_embedded_file("duplicate.png"_s, first_bytes, 3), 1);
    // Equal text in another String object is the same name.
    EXPECT_EQ(register_embedded_file(String::make(u"duplicate.png"), second_bytes, 5), 0);

    const EmbeddedFile* file = find_embedded_file(String::make(u"duplicate.png"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->bytes, first_bytes);
    EXPECT_EQ(file->size, 3);
    EXPECT_EQ(find_embedded_file("Duplicate.png"_s), nullptr);
    EXPECT_EQ(find_embedded_file("missing.png"_s), nullptr);
}

TEST(EmbeddedRegistry, EntriesListNewestFirst) {
    register_embedded_file("older.ogg"_s, first_bytes, 3);
    register_embedded_file("newer.ogg"_s, second_bytes, 5);
    ASSERT_GE(embedded_file_count(), 2u);
    // Index 0 is the latest registration, so these two hold whatever earlier tests added.
    EXPECT_EQ(embedded_file(0).name->units(), u"newer.ogg");
    EXPECT_EQ(embedded_file(1).name->units(), u"older.ogg");
}

TEST(EmbeddedRegistry, HoldsItsNames) {
    const Int base = pending_mark();
    String* name = string_concat("held-"_s, "name.ttf"_s);  // pending, count 0
    register_embedded_file(name, first_bytes, 3);
    // The registry's own reference is what keeps name usable after this flush, and it accounts for
    // the count of 1 below.
    flush_pending(base);

    const EmbeddedFile* file = find_embedded_file(String::make(u"held-name.ttf"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, name);
    EXPECT_EQ(name->reference_count(), 1);
    flush_pending(base);
}

TEST(EmbeddedRegistry, EntriesStayPutAsTheRegistryGrows) {
    register_embedded_file("early.png"_s, first_bytes, 3);
    const EmbeddedFile* early = find_embedded_file("early.png"_s);
    // A hundred more entries would expose storage that moves its elements as it grows, since early
    // is a raw pointer.
    for (int i = 0; i < 100; ++i) {
        register_embedded_file(string_concat("growth-"_s, string_from_int(i)), second_bytes, 5);
    }
    EXPECT_EQ(find_embedded_file("early.png"_s), early);
    EXPECT_EQ(early->bytes, first_bytes);
    flush_pending(0);
}

}  // namespace
