/*
 * Holds the list's class identity and its factory; new lists start empty.
 */
#include "runtime/list.h"

const ObjectClass LinkedList::klass{"LinkedList", &Object::klass};

LinkedList* create_list() { return new LinkedList(); }
