/*
 * Wraps error objects in a C++ exception and handles those that nothing catches. The terminate
 * handler rethrows the current exception to learn its type, then hands an object to the reporter,
 * which ends the process.
 */
#include "runtime/error.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

const ObjectClass RuntimeError::klass{"RuntimeError", &Object::klass};

// The Ref inside ThrownObject counts the error, so a flush during unwinding cannot destroy it.
void throw_object(Object* error) { throw ThrownObject{error}; }

void throw_runtime_error(String* message) { throw_object(new RuntimeError(message)); }

void report_uncaught_error(Object* error) {
    String* text = error ? error->to_string() : "Null object"_s;
    const char* bytes = string_to_cstring(text);
    std::fputs(bytes, stderr);
    std::fflush(stderr);
    std::exit(255);
}

namespace {

[[noreturn]] void on_terminate() {
    // Called with the uncaught exception still current: find out what it was.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const ThrownObject& thrown) {
            report_uncaught_error(thrown.object.get());
        } catch (const std::exception& e) {
            report_uncaught_error(string_from_cstring(e.what()));
        } catch (...) {
        }
    }
    // Reached for exceptions of other types and when terminate was called with no exception
    // current.
    report_uncaught_error("Unhandled exception"_s);
}

}  // namespace

void install_uncaught_error_handler() { std::set_terminate(on_terminate); }
