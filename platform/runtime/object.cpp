#include "runtime/object.h"

#include <vector>

#include "runtime/string.h"

const ObjectClass Object::klass{"Object", nullptr};

namespace {

// The pending list. A plain vector: objects are pushed when made or when their
// count falls to zero and popped by flushes, newest first.
std::vector<Object*>& pending_list() {
    static std::vector<Object*>* list = new std::vector<Object*>();  // lives to exit
    return *list;
}

}  // namespace

Object::Object() {
    pending_ = true;
    pending_list().push_back(this);
}

Object::Object(StaticStorage) : static_(true) {}

Object::~Object() = default;

String* Object::to_string() { return string_from_cstring(object_class().name); }

Int Object::compare(Object* other) {
    if (this == other) return 0;
    return this < other ? -1 : 1;
}

Int Object::send_message(Object*, Object*) { return 0; }

void Object::retain() {
    if (!static_) ++references_;
}

void Object::release() {
    if (static_) return;
    if (--references_ == 0 && !pending_) {
        pending_ = true;
        pending_list().push_back(this);
    }
}

bool is_instance_of(const Object* object, const ObjectClass& cls) {
    if (object == NullObject) return false;
    for (const ObjectClass* c = &object->object_class(); c; c = c->super) {
        if (c == &cls) return true;
    }
    return false;
}

Int pending_mark() { return static_cast<Int>(pending_list().size()); }

void flush_pending(Int mark) {
    auto& list = pending_list();
    const std::size_t floor = mark < 0 ? 0 : static_cast<std::size_t>(mark);
    // Destroying an object can push the objects it released; they land above
    // `floor` and are taken in the same loop.
    while (list.size() > floor) {
        Object* object = list.back();
        list.pop_back();
        object->pending_ = false;
        if (object->references_ == 0) delete object;
    }
}

void flush_pending_keep(Int mark, Int count, Object* const* keep) {
    for (Int i = 0; i < count; ++i) {
        if (keep[i]) keep[i]->retain();
    }
    flush_pending(mark);
    for (Int i = 0; i < count; ++i) {
        if (keep[i]) keep[i]->release();
    }
}
