#include "streams/embedded.h"

#include <deque>
#include <vector>

namespace {

// Entries in registration order; lookups walk it backwards (newest first).
// A deque, so the entries handed out stay where they are as the registry grows.
struct Registry {
    std::deque<EmbeddedFile> files;
    std::vector<Ref<String>> names;  // the counted references to the names
};

Registry& registry() {
    static auto* r = new Registry();  // lives to exit
    return *r;
}

}  // namespace

Int register_embedded_file(String* name, const unsigned char* bytes, Int size) {
    if (find_embedded_file(name)) return 0;
    auto& r = registry();
    r.names.emplace_back(name);
    r.files.push_back({name, bytes, size});
    return 1;
}

const EmbeddedFile* find_embedded_file(String* name) {
    auto& files = registry().files;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (it->name->compare(name) == 0) return &*it;
    }
    return nullptr;
}

std::size_t embedded_file_count() { return registry().files.size(); }

const EmbeddedFile& embedded_file(std::size_t newest_first_index) {
    auto& files = registry().files;
    return files[files.size() - 1 - newest_first_index];
}
