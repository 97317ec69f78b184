/*
 * Collects handlers in one list that a single atexit hook empties from the back.
 */
#include "runtime/exit_handlers.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<ExitHandler>& handlers() {
    static auto* list = new std::vector<ExitHandler>();  // must outlive static destructors
    return *list;
}

void run_exit_handlers() {
    auto& list = handlers();
    while (!list.empty()) {
        ExitHandler handler = list.back();
        // Removed before the call, so a handler that registers another one has it run by this same
        // loop.
        list.pop_back();
        handler();
    }
}

}  // namespace

void register_exit_handler(ExitHandler handler) {
    static const bool hooked = (std::atexit(run_exit_handlers), true);
    (void)hooked;
    handlers().push_back(handler);
}
