#include "runtime/object.h"

#include <algorithm>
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

Object::~Object() {
    // A flush unlists what it destroys. An object still listed here is dying
    // some other way, most often because its constructor threw. Unlist it so
    // no flush touches the freed memory; a hole (not an erase) keeps the marks
    // taken since then valid.
    if (!pending_) return;
    auto& list = pending_list();
    if (!list.empty() && list.back() == this) {
        list.pop_back();
    } else if (auto at = std::find(list.rbegin(), list.rend(), this); at != list.rend()) {
        *at = nullptr;
    }
}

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
        if (!object) continue;  // the hole of an object whose constructor threw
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
