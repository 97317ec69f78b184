// `LinkedList`: an ordered list of counted object references.
//
//     LinkedList* list = create_list();
//     list_add_last(list, value);
//     for (auto e = object_enumerator(list); e.has_next();) use(e.next_object());
#pragma once

#include <list>

#include "runtime/object.h"

class LinkedList : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    using Items = std::list<Ref<Object>>;
    const Items& items() const { return items_; }
    Items& items() { return items_; }

private:
    Items items_;
};

// Walks a list from first to last. The list must not change while it walks.
class ObjectEnumerator {
public:
    explicit ObjectEnumerator(const LinkedList* list);
    bool has_next() const { return at_ != end_; }
    Object* next_object() { return (at_++)->get(); }

private:
    LinkedList::Items::const_iterator at_, end_;
};

LinkedList* create_list();
// Removes every element, releasing the list's reference to each.
void clear_list(LinkedList* list);
Int count_list(const LinkedList* list);
// Appends after the last element, taking a counted reference.
void list_add_last(LinkedList* list, Object* value);
ObjectEnumerator object_enumerator(const LinkedList* list);
