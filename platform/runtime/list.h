// `LinkedList`: an ordered list of counted object references.
//
//     LinkedList* list = create_list();
//     list_add_last(list, value);
//     for (auto e = object_enumerator(list); e.has_next();) use(e.next_object());
//
// The elements sit in one block that keeps its size when the list is cleared,
// so a list that is filled and cleared over and over allocates only while it
// grows past its largest length so far.
#pragma once

#include <vector>

#include "runtime/object.h"

class LinkedList : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    using Items = std::vector<Ref<Object>>;
    const Items& items() const { return items_; }
    Items& items() { return items_; }

private:
    Items items_;
};

// Walks a list from first to last. The list must not change while it walks.
class ObjectEnumerator {
public:
    explicit ObjectEnumerator(const LinkedList* list) : at_(list->items().begin()), end_(list->items().end()) {}
    bool has_next() const { return at_ != end_; }
    Object* next_object() { return (at_++)->get(); }

private:
    LinkedList::Items::const_iterator at_, end_;
};

LinkedList* create_list();

// Removes every element, first to last, releasing the list's reference to each.
inline void clear_list(LinkedList* list) {
    auto& items = list->items();
    for (auto& item : items) item = nullptr;
    items.clear();  // keeps the block for the next filling
}

inline Int count_list(const LinkedList* list) { return static_cast<Int>(list->items().size()); }

// Appends after the last element, taking a counted reference.
inline void list_add_last(LinkedList* list, Object* value) { list->items().emplace_back(value); }

inline ObjectEnumerator object_enumerator(const LinkedList* list) { return ObjectEnumerator(list); }
