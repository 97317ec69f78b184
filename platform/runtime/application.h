// The application entry: from `main` to the program's main unit.
//
// `application_main` finds the application directory (the folder that holds a
// ".app" bundle when the executable lies at "<dir>/X.app/Contents/MacOS/",
// otherwise the executable's own folder), starts the runtime with the
// arguments and that directory (which becomes the working directory), runs the
// stub unit's initialiser, then the main unit's initialiser, and returns 0.
#pragma once

#include <string>
#include <vector>

#include "runtime/unit.h"

Int application_main(int argc, char** argv, UnitInitialiser main_unit);

// The application directory for an executable path, by the rule above.
std::string application_directory_for(const std::string& executable_path);

// What the runtime was started with.
const std::vector<std::string>& application_arguments();
const std::string& application_directory();
const std::string& application_path();

// The application stub's unit: nothing of its own beyond the runtime.
Int stub_unit_init();
