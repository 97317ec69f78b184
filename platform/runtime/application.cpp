/*
 * Brings the process from `main` to the program's main unit. The executable's path comes first,
 * the directory is derived from it by plain string work, and both are stored with the arguments in
 * one function-local object before `main_unit` runs. The accessors return references into that
 * object, so before `start_runtime` they give empty values.
 */
#include "runtime/application.h"

#include <unistd.h>

#include <climits>

#include "runtime/error.h"

namespace {

struct Startup {
    std::vector<std::string> arguments;
    std::string directory;
    std::string path;
};

Startup& startup() {
    static Startup values;
    return values;
}

std::string executable_path(char** argv) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned size. A failed
    // call gives -1 and falls through to argv[0].
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (size > 0) return std::string(buffer, static_cast<std::size_t>(size));
    return argv && argv[0] ? argv[0] : "";
}

void start_runtime(int argc, char** argv, const std::string& directory, const std::string& path) {
    auto& s = startup();
    // Copies every argument, so the program's own name stays as element 0.
    s.arguments.assign(argv, argv + argc);
    s.directory = directory;
    s.path = path;
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
        // Staying in the current directory is the only sensible fallback.
    }
    runtime_unit_init();
}

}  // namespace

Int runtime_unit_init() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    install_uncaught_error_handler();
    return 0;
}

Int stub_unit_init() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    return 0;
}

std::string application_directory_for(const std::string& executable_path) {
    static const std::string bundle_tail = ".app/Contents/MacOS/";
    std::string::size_type bundle = executable_path.rfind(bundle_tail);
    if (bundle != std::string::npos) {
        // The folder that holds "<name>.app".
        std::string::size_type slash = executable_path.rfind('/', bundle);
        // For "/games/X.app/Contents/MacOS/X" the tail starts at index 8 and the slash before it
        // is at 6, which gives "/games". A slash at index 0 keeps one character, so the root stays
        // "/" and does not become an empty string.
        return slash == std::string::npos ? "." : executable_path.substr(0, slash == 0 ? 1 : slash);
    }
    std::string::size_type slash = executable_path.rfind('/');
    if (slash == std::string::npos) return ".";
    return executable_path.substr(0, slash == 0 ? 1 : slash);
}

const std::vector<std::string>& application_arguments() { return startup().arguments; }
const std::string& application_directory() { return startup().directory; }
const std::string& application_path() { return startup().path; }

Int application_main(int argc, char** argv, UnitInitialiser main_unit) {
    const std::string path = executable_path(argv);
    start_runtime(argc, argv, application_directory_for(path), path);
    stub_unit_init();
    main_unit();
    return 0;
}
