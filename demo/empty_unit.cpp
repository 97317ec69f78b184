// A program unit that holds nothing but its initialiser.
#include "runtime/unit.h"
#include "show.h"

Int init_empty_unit() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    return 0;
}
