/*
 * Checks the conversions between String objects, C text and integers, along with concatenation,
 * literals and comparison. The shared fixture notes the pending mark before a test and flushes
 * back to it afterwards, and some tests compare the mark again to show that an operation made no
 * new object. Two value-parameterised suites run tables of cases, one for outgoing bytes and one
 * for decimal text.
 */
#include "runtime/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

class Strings : public testing::Test {
protected:
    void TearDown() override { flush_pending(base); }
    // Set while the fixture is being built, before the test body runs, so the flush in TearDown
    // reaches back past whatever the body made.
    Int base = pending_mark();
};

struct OutgoingCase {
    std::string name;
    std::u16string units;
    std::string bytes;  // what string_to_cstring yields, up to its terminating zero
};

class OutgoingText : public Strings, public testing::WithParamInterface<OutgoingCase> {};

TEST_P(OutgoingText, KeepsTheLowByteOfEachCodeUnit) {
    const OutgoingCase& c = GetParam();
    const char* text = string_to_cstring(String::make(c.units));
    EXPECT_EQ(std::string(text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Runtime, OutgoingText, testing::Values(
    OutgoingCase{"ascii", u"T-1999", "T-1999"},
    OutgoingCase{"high_byte_dropped", u"\u0141", "A"},
    OutgoingCase{"bytes_above_ascii", u"\u00e9\u00ff\u0080", "\xe9\xff\x80"},
    OutgoingCase{"zero_low_byte_ends_text", u"ab\u0100cd", "ab"},
    OutgoingCase{"leading_zero_unit", u"\u0000z", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(Strings, BytesAboveAsciiRoundTrip) {
    std::string bytes;
    // Zero is left out because it would end the C text early.
    for (int b = 1; b <= 255; ++b) bytes.push_back(static_cast<char>(b));

    String* text = string_from_cstring(bytes.c_str());
    ASSERT_EQ(text->length(), 255);
    // Byte 0xE9 sits at index 232 and must come back as 0x00E9; a sign-extended char would give
    // 0xFFE9.
    for (Int i = 0; i < text->length(); ++i) EXPECT_EQ(text->at(i), char16_t(i + 1)) << "byte " << i + 1;
    EXPECT_EQ(std::string(string_to_cstring(text)), bytes);
}

TEST_F(Strings, IncomingTextStopsAtTheFirstZeroByte) {
    const char bytes[] = {'o', 'k', '\0', 'x', '\0'};
    EXPECT_EQ(string_from_cstring(bytes)->units(), u"ok");
}

TEST_F(Strings, EmptyOutgoingTextAllocatesNothing) {
    const char* from_empty = string_to_cstring(EmptyString);
    const char* from_literal = string_to_cstring(""_s);
    const char* from_null = string_to_cstring(NullObject);
    EXPECT_EQ(pending_mark(), base);
    EXPECT_STREQ(from_empty, "");
    // Comparing two const char* values compares addresses, so this asks for one shared empty block
    // and not merely equal text.
    EXPECT_EQ(from_literal, from_empty);
    EXPECT_EQ(from_null, from_empty);
}

TEST_F(Strings, OutgoingTextLivesUntilTheNextFlush) {
    const char* text = string_to_cstring(string_from_int(1234567));
    // Making more objects must not disturb the block.
    for (int i = 0; i < 100; ++i) string_to_cstring(string_from_int(i));
    EXPECT_STREQ(text, "1234567");
}

TEST_F(Strings, EveryEmptyResultIsTheEmptyString) {
    // These are pointer comparisons: an empty result has to be the EmptyString object itself, and
    // a null C pointer counts as empty text.
    EXPECT_EQ(string_from_cstring(nullptr), EmptyString);
    EXPECT_EQ(string_from_cstring(""), EmptyString);
    EXPECT_EQ(String::make(u""), EmptyString);
    EXPECT_EQ(string_concat(EmptyString, EmptyString), EmptyString);
    EXPECT_EQ(string_concat(""_s, ""_s), EmptyString);
    EXPECT_EQ(string_concat(EmptyString, ""_s), EmptyString);
    EXPECT_EQ(pending_mark(), base);
    EXPECT_EQ(EmptyString->length(), 0);
}

TEST_F(Strings, ConcatJoinsInOrder) {
    EXPECT_EQ(string_concat("T-"_s, string_from_int(1999))->units(), u"T-1999");
    EXPECT_EQ(string_concat(EmptyString, "Bye !"_s)->units(), u"Bye !");
    EXPECT_EQ(string_concat("Bye !"_s, ""_s)->units(), u"Bye !");
}

TEST_F(Strings, LiteralsAreStaticAndShared) {
    String* first = "x"_s;
    String* second = "x"_s;
    EXPECT_EQ(first, second);
    EXPECT_NE(first, "y"_s);
    // An empty literal is an object of its own, so emptiness has to be tested by length and not by
    // comparing with EmptyString.
    EXPECT_NE(""_s, EmptyString);
    EXPECT_EQ(""_s->length(), 0);
    EXPECT_EQ(pending_mark(), base);

    {
        // Takes a count and gives it back at the closing brace; neither that nor the flush after
        // it may destroy a literal.
        Ref<String> held = first;
    }
    flush_pending(base);
    EXPECT_EQ("x"_s, first);
    EXPECT_EQ(first->units(), u"x");
}

TEST_F(Strings, LiteralBytesAboveAsciiAreNotSignExtended) {
    EXPECT_EQ("\xe9t\xe9"_s->units(), u"\u00e9t\u00e9");
}

TEST_F(Strings, CompareOrdersByCodeUnits) {
    EXPECT_EQ("abc"_s->compare(String::make(u"abc")), 0);
    EXPECT_LT("abc"_s->compare("abd"_s), 0);
    EXPECT_GT("abc"_s->compare("ab"_s), 0);
    // 0x00FF sorts below 0x0100, though comparing low bytes alone would give the opposite order.
    EXPECT_LT("\xff"_s->compare(String::make(u"\u0100")), 0);
}

struct IntCase {
    Int value;
    std::u16string text;
};

class DecimalText : public Strings, public testing::WithParamInterface<IntCase> {};

TEST_P(DecimalText, IsPlainSignedDecimal) {
    EXPECT_EQ(string_from_int(GetParam().value)->units(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Runtime, DecimalText, testing::Values(
    IntCase{0, u"0"},
    IntCase{7, u"7"},
    IntCase{-7, u"-7"},
    IntCase{10, u"10"},
    IntCase{-1000, u"-1000"},
    IntCase{INT32_MAX, u"2147483647"},
    IntCase{INT32_MIN, u"-2147483648"}),
    [](const auto& info) {
        // Widened first, because INT32_MIN has no positive counterpart in 32 bits. Test names may
        // not contain a minus sign, so -7 becomes minus_7.
        const long long value = info.param.value;
        return value < 0 ? "minus_" + std::to_string(-value) : std::to_string(value);
    });

}  // namespace
