// Runtime errors. The runtime and the platform report errors by throwing an
// object (`ThrownObject`); nothing in the program catches them. An error that
// nothing catches writes the object's text to standard error, without a line
// feed, and ends the process with exit status 255 (the handler is installed by
// `runtime_unit_init`).
#pragma once

#include "runtime/object.h"
#include "runtime/string.h"

// What the runtime throws: one counted reference to the error object.
struct ThrownObject {
    Ref<Object> object;
};

// An error raised by the runtime itself, with its message.
class RuntimeError : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    explicit RuntimeError(String* message) : message_(message) {}
    String* to_string() override { return message_; }

private:
    Ref<String> message_;
};

[[noreturn]] void throw_object(Object* error);
[[noreturn]] void throw_runtime_error(String* message);

// Writes the error's text to standard error without a line feed and exits
// with status 255, running the exit handlers.
[[noreturn]] void report_uncaught_error(Object* error);
// Makes report_uncaught_error the fate of every exception that nothing catches.
void install_uncaught_error_handler();
