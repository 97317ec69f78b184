// `Array`: a fixed-length, one-dimensional array of one element type.
//
// Made by `new_array(tag, length)` with the element type's tag: "i" for Int,
// "$" for String, anything starting with ":" for objects (":Object",
// ":Image", ...). Int elements start at 0, String elements at the EmptyString,
// object elements at the NullObject. An index outside 0..length-1 throws a
// runtime error instead of touching memory.
#pragma once

#include <vector>

#include "runtime/object.h"

class Array : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    enum class ElementType { Int, String, Object };

    Array(ElementType type, Int length);

    ElementType element_type() const { return type_; }
    Int length() const { return length_; }

    Int int_at(Int index) const;
    void set_int(Int index, Int value);
    // String arrays and object arrays; for a String array the stored object is a String.
    Object* object_at(Int index) const;
    void set_object(Int index, Object* value);
    String* string_at(Int index) const;
    void set_string(Int index, String* value);

private:
    void check(Int index, ElementType wanted) const;

    ElementType type_;
    Int length_;
    std::vector<Int> ints_;
    std::vector<Ref<Object>> objects_;
};

// A new array; a tag that names no element type, or a negative length, throws.
Array* new_array(const char* tag, Int length);
