// `String`: an immutable sequence of 16-bit code units.
//
// Strings are objects like any other (counted, destroyed by flushes). Three
// kinds never go away: the shared `EmptyString`, returned by every operation
// whose result has length 0, and literals written `"text"_s`, one static
// object per distinct literal. An empty literal `""_s` is its own static
// string, not the `EmptyString`.
//
// Text crosses every C-level interface as 8-bit characters: outgoing text keeps
// the low byte of each code unit, incoming bytes become code units 0..255 one
// for one. No character set is decoded or encoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/object.h"

class String : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // A new string of these code units (the EmptyString when there are none).
    static String* make(std::u16string_view units);

    Int length() const { return static_cast<Int>(units_.size()); }
    char16_t at(Int index) const { return units_[static_cast<std::size_t>(index)]; }
    std::u16string_view units() const { return units_; }

    String* to_string() override { return this; }
    Int compare(Object* other) override;  // by code units; non-strings by address

    // For literals and the EmptyString.
    String(StaticStorage tag, std::u16string_view units) : Object(tag), units_(units) {}

private:
    explicit String(std::u16string_view units) : units_(units) {}
    std::u16string units_;
};

// The shared string of length 0.
String* empty_string();
#define EmptyString (empty_string())

String* string_concat(String* a, String* b);
// Plain signed decimal: "-" for negative values, no leading zeros, "0" for 0.
String* string_from_int(Int value);
// Bytes up to the first zero byte, one code unit each; null gives the EmptyString.
String* string_from_cstring(const char* bytes);
// The low byte of each code unit and a terminating zero, in a temporary block
// that lives until the next flush. The empty string gives a shared static "".
const char* string_to_cstring(String* text);

// Literals: "T-"_s is a static String that is never freed. Only for source
// text of bytes, each byte one code unit.
template <std::size_t N>
struct StringLiteralText {
    char16_t units[N]{};
    constexpr StringLiteralText(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) units[i] = static_cast<unsigned char>(text[i]);
    }
};

// Made once and never destroyed, so a literal stays valid in exit handlers
// and static destructors that run after its first use.
template <StringLiteralText text>
String* operator""_s() {
    static String* const literal =
        new String(String::StaticStorage{}, std::u16string_view(text.units, sizeof(text.units) / sizeof(char16_t) - 1));
    return literal;
}
