// The cost of the object life cycle: making a million small objects or
// Strings and destroying them with one flush. "per_object" is the time of one
// make plus its share of the flush.
#include <benchmark/benchmark.h>

#include "runtime/object.h"
#include "runtime/string.h"

namespace {

constexpr int object_count = 1'000'000;

class SmallObject : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
    explicit SmallObject(Int value) : value(value) {}
    Int value;
};
const ObjectClass SmallObject::klass{"SmallObject", &Object::klass};

void report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * object_count);
    state.counters["per_object"] = benchmark::Counter(
        object_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CreateAndFlushObjects(benchmark::State& state) {
    for (auto _ : state) {
        const Int mark = pending_mark();
        for (int i = 0; i < object_count; ++i) benchmark::DoNotOptimize(new SmallObject(i));
        flush_pending(mark);
    }
    report(state);
}
BENCHMARK(BM_CreateAndFlushObjects)->Unit(benchmark::kMillisecond);

// Short strings, like the countdown's "1999".."0".
void BM_CreateAndFlushStrings(benchmark::State& state) {
    for (auto _ : state) {
        const Int mark = pending_mark();
        for (int i = 0; i < object_count; ++i) benchmark::DoNotOptimize(string_from_int(i));
        flush_pending(mark);
    }
    report(state);
}
BENCHMARK(BM_CreateAndFlushStrings)->Unit(benchmark::kMillisecond);

// Strings longer than the standard string's inline buffer, so each one also
// allocates its code units.
void BM_CreateAndFlushLongStrings(benchmark::State& state) {
    for (auto _ : state) {
        const Int mark = pending_mark();
        for (int i = 0; i < object_count; ++i) {
            benchmark::DoNotOptimize(String::make(u"Support the Macintosh demo scene"));
        }
        flush_pending(mark);
    }
    report(state);
}
BENCHMARK(BM_CreateAndFlushLongStrings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
