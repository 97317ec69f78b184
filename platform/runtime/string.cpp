/*
 * Creates strings of 16-bit units and converts them to and from integers and 8-bit text. Results
 * pass through `String::make`, which answers empty input with the shared EmptyString instead of a
 * new object. Conversions map one byte to one unit without decoding any multi-byte encoding.
 */
#include "runtime/string.h"

#include <cstring>
#include <vector>

const ObjectClass String::klass{"String", &Object::klass};

namespace {

// A temporary 8-bit copy made by string_to_cstring, freed by the next flush.
class CStringBlock : public Object {
public:
    // The extra zero byte is the terminator that C callers rely on.
    explicit CStringBlock(std::size_t size) : bytes(size + 1, '\0') {}
    std::vector<char> bytes;
};

}  // namespace

String* String::make(std::u16string_view units) {
    if (units.empty()) return EmptyString;
    return new String(units);
}

// Orders strings by code unit, reduced to -1, 0 or 1; anything that is not a String falls back to
// address order.
Int String::compare(Object* other) {
    auto* text = downcast<String>(other);
    if (!text) return Object::compare(other);
    int order = units_.compare(text->units_);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

String* empty_string() {
    static String* const empty = new String(Object::StaticStorage{}, u"");  // never destroyed, like literals
    return empty;
}

String* string_concat(String* a, String* b) {
    std::u16string joined;
    // Each length is widened before adding, so the sum is not computed in Int.
    joined.reserve(static_cast<std::size_t>(a->length()) + static_cast<std::size_t>(b->length()));
    joined.append(a->units()).append(b->units());
    return String::make(joined);
}

String* string_from_int(Int value) {
    // Through a 64-bit magnitude, so the most negative Int has no overflow.
    char16_t digits[12];
    int at = 12;
    long long magnitude = value;
    const bool negative = magnitude < 0;
    if (negative) magnitude = -magnitude;
    // Fills the buffer from its end. For -42, '2' goes to index 11, '4' to 10 and '-' to 9,
    // leaving 3 units. The body runs once even for 0, which gives "0".
    do {
        digits[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = u'-';
    return String::make(std::u16string_view(digits + at, static_cast<std::size_t>(12 - at)));
}

String* string_from_cstring(const char* bytes) {
    if (!bytes || !*bytes) return EmptyString;
    const std::size_t size = std::strlen(bytes);
    std::u16string units(size, u'\0');
    // Going through unsigned char keeps byte 0xE9 as unit 0x00E9; a signed char would extend to
    // 0xFFE9.
    for (std::size_t i = 0; i < size; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
    return String::make(units);
}

const char* string_to_cstring(String* text) {
    static const char empty_text[1] = {'\0'};
    if (!text || text->length() == 0) return empty_text;
    auto units = text->units();
    // The block starts pending with no references, so the returned pointer is valid only until a
    // flush reaches it; copy the bytes to keep them longer.
    auto* block = new CStringBlock(units.size());
    // Only the low byte survives: 0x20AC becomes 0xAC, while units up to 0xFF pass unchanged.
    for (std::size_t i = 0; i < units.size(); ++i) block->bytes[i] = static_cast<char>(units[i] & 0xFF);
    return block->bytes.data();
}
