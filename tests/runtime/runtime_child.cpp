// A small program for the tests that need a process of their own: uncaught
// errors, exit handlers and the application entry. The first argument picks
// what it does.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "runtime/application.h"
#include "runtime/array.h"
#include "runtime/error.h"
#include "runtime/exit_handlers.h"
#include "runtime/string.h"
#include "runtime/unit.h"

namespace {

String* farewell = NullObject;

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void handler_one() { say("1"); }
void handler_two() { say("2"); }
void handler_three() { say("3"); }
void say_farewell() { say(string_to_cstring(farewell)); }

std::terminate_handler default_terminate = nullptr;

Int main_unit_reports() {
    char directory[4096];
    if (!getcwd(directory, sizeof directory)) directory[0] = '\0';
    std::printf("cwd=%s\n", directory);
    std::printf("runtime started=%d\n", std::get_terminate() != default_terminate ? 1 : 0);
    std::printf("directory=%s\n", application_directory().c_str());
    std::printf("path=%s\n", application_path().c_str());
    for (const std::string& argument : application_arguments()) std::printf("argument=%s\n", argument.c_str());
    return 0;
}

Int main_unit_throws() { throw_object("thrown by the main unit"_s); }

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    default_terminate = std::get_terminate();

    if (mode == "application") return application_main(argc, argv, main_unit_reports);
    if (mode == "application-throws") return application_main(argc, argv, main_unit_throws);

    runtime_unit_init();
    if (mode == "throw-object") throw_object("some text"_s);
    if (mode == "throw-runtime-error") throw_runtime_error("No display mode of 800x600"_s);
    if (mode == "array-index") new_array("i", 2)->int_at(2);
    if (mode == "exit-handlers") {
        register_exit_handler(handler_one);
        register_exit_handler(handler_two);
        register_exit_handler(handler_three);
        if (argc > 2 && std::strcmp(argv[2], "then-throw") == 0) throw_object("after handlers"_s);
        return 0;
    }
    if (mode == "exit-handler-uses-literal") {
        // The literal is first used after the handler is registered, so a
        // literal destroyed at exit would be gone before the handler runs.
        register_exit_handler(say_farewell);
        farewell = "Static literals outlive the exit handlers."_s;
        return 0;
    }
    std::fputs("unknown mode", stderr);
    return 2;
}
