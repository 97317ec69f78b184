// Units and their one-shot initialisers.
//
// Every unit (a module of the program or of the platform) has an initialiser
// guarded by its own Int flag. The initialiser tests the flag first and
// returns 0 at once when it is set; otherwise it sets the flag and only then
// runs the initialisers of the units it imports, in a fixed order, and its own
// statements:
//
//     Int unit_init_png_loader() {
//         static Int initialised = 0;
//         if (!first_unit_call(initialised)) return 0;
//         runtime_unit_init();            // imports, one line each, in order
//         unit_init_image_base();
//         register_image_loader(...);     // the unit's own statements
//         return 0;
//     }
#pragma once

#include "runtime/types.h"

using UnitInitialiser = Int (*)();

// True on the first call with this flag, which it sets before returning.
inline bool first_unit_call(Int& flag) {
    if (flag != 0) return false;
    flag = 1;
    return true;
}

// The object runtime's own unit: installs the uncaught-error handler.
Int runtime_unit_init();
