/*
 * Builds fixed-length arrays and checks each element access before touching storage. One of two
 * vectors is filled, `ints_` for Int and `objects_` for the other two types, so `check` must pass
 * on both index and type before either is indexed.
 */
#include "runtime/array.h"

#include "runtime/error.h"
#include "runtime/string.h"

const ObjectClass Array::klass{"Array", &Object::klass};

Array::Array(ElementType type, Int length) : type_(type), length_(length) {
    if (type == ElementType::Int) {
        ints_.assign(static_cast<std::size_t>(length), 0);
    } else {
        objects_.resize(static_cast<std::size_t>(length));
        if (type == ElementType::String) {
            // A fresh Ref is null, so string elements are filled here; `set_string` keeps the same
            // rule by storing EmptyString for null.
            for (auto& element : objects_) element = EmptyString;
        }
    }
}

void Array::check(Int index, ElementType wanted) const {
    if (index < 0 || index >= length_) {
        throw_runtime_error("Attempt to index array element beyond array length"_s);
    }
    // A String array may be used through the object accessors, but an Object array may not be used
    // through the string ones. That keeps the static_cast in `string_at` valid.
    if (wanted != type_ && !(wanted == ElementType::Object && type_ == ElementType::String)) {
        throw_runtime_error("Array element type mismatch"_s);
    }
}

Int Array::int_at(Int index) const {
    check(index, ElementType::Int);
    return ints_[static_cast<std::size_t>(index)];
}

void Array::set_int(Int index, Int value) {
    check(index, ElementType::Int);
    ints_[static_cast<std::size_t>(index)] = value;
}

Object* Array::object_at(Int index) const {
    check(index, ElementType::Object);
    return objects_[static_cast<std::size_t>(index)];
}

void Array::set_object(Int index, Object* value) {
    check(index, ElementType::Object);
    // `downcast` also gives null for the NullObject, so storing null in a String array throws
    // here, unlike in `set_string`.
    if (type_ == ElementType::String && !downcast<String>(value)) {
        throw_runtime_error("Array element type mismatch"_s);
    }
    objects_[static_cast<std::size_t>(index)] = value;
}

String* Array::string_at(Int index) const {
    check(index, ElementType::String);
    return static_cast<String*>(objects_[static_cast<std::size_t>(index)].get());
}

void Array::set_string(Int index, String* value) {
    check(index, ElementType::String);
    objects_[static_cast<std::size_t>(index)] = value ? value : EmptyString;
}

Array* new_array(const char* tag, Int length) {
    // Must come before construction, where a negative length cast to size_t would become a huge
    // size.
    if (length < 0) throw_runtime_error("Array length cannot be negative"_s);
    // Only the first character decides, so ":Image" and ":Object" give the same kind of array. A
    // null tag reads as '\0' and ends in the throwing default case.
    const char first = tag ? tag[0] : '\0';
    switch (first) {
        case 'i': return new Array(Array::ElementType::Int, length);
        case '$': return new Array(Array::ElementType::String, length);
        case ':': return new Array(Array::ElementType::Object, length);
        default: throw_runtime_error(string_concat("Unknown array element type: "_s, string_from_cstring(tag)));
    }
}
