/*
 * Pairs a vector with a hash map to translate both ways between objects and numbers. Entries are
 * not removed, and the counted references keep each address from being reused, so a raw pointer is
 * a sound key.
 */
#include "runtime/handle.h"

#include <unordered_map>
#include <vector>

namespace {

struct HandleTable {
    std::vector<Ref<Object>> objects;  // handle h is objects[h - 1]
    std::unordered_map<Object*, Int> handles;
};

HandleTable& table() {
    static auto* handles = new HandleTable();  // lives to exit, like its objects
    return *handles;
}

}  // namespace

Int handle_from_object(Object* object) {
    if (object == NullObject) return 0;
    auto& t = table();
    // One lookup serves both cases: a new object gets a placeholder 0, replaced by the vector's
    // size after the append, so the third object gets 3.
    auto [entry, added] = t.handles.try_emplace(object, 0);
    if (added) {
        t.objects.emplace_back(object);
        entry->second = static_cast<Int>(t.objects.size());
    }
    return entry->second;
}

Object* object_from_handle(Int handle) {
    auto& t = table();
    if (handle <= 0 || static_cast<std::size_t>(handle) > t.objects.size()) return NullObject;
    return t.objects[static_cast<std::size_t>(handle) - 1];
}
