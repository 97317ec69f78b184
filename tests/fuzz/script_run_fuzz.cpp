// Arbitrary bytes as a script: load_script, then run_script, on a fresh state
// with a step limit and a memory budget (fuzz_engine.h). Whatever the text,
// both report 1 or 0 and a failure leaves a status code and an empty stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "fuzz_input.h"

namespace {

FuzzEngine* engine = nullptr;

void check_outcome(Int result) {
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 0) {
        FUZZ_CHECK(engine->get_error_code() >= 0 && engine->get_error_code() <= 5);
        if (engine->get_error_code() != 0) FUZZ_CHECK(lua_gettop(engine->state()) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine = FuzzEngine::make_for_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    engine->restart();
    if (!engine->is_started()) return 0;
    const std::u16string units(data, data + size);
    const Int loaded = engine->load_script(String::make(units));
    check_outcome(loaded);
    if (loaded) check_outcome(engine->run_script());
    return 0;
}
