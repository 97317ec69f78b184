#include "runtime/list.h"

const ObjectClass LinkedList::klass{"LinkedList", &Object::klass};

ObjectEnumerator::ObjectEnumerator(const LinkedList* list)
    : at_(list->items().begin()), end_(list->items().end()) {}

LinkedList* create_list() { return new LinkedList(); }

void clear_list(LinkedList* list) { list->items().clear(); }

Int count_list(const LinkedList* list) { return static_cast<Int>(list->items().size()); }

void list_add_last(LinkedList* list, Object* value) { list->items().emplace_back(value); }

ObjectEnumerator object_enumerator(const LinkedList* list) { return ObjectEnumerator(list); }
