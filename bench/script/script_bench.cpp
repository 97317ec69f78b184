// The engine's round trips against the same work through the plain Lua C API
// on the same state. After the runs it prints engine time / plain time for
// each pair; the engine's round trip should stay within 1.5 times the plain one.
//
// Engine objects (argument records, string results, the 8-bit copies of long
// texts) are flushed every `flush_every` iterations, as a host would, so
// memory stays bounded and the flushes are part of the measured time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "runtime/object.h"
#include "runtime/string.h"
#include "script/script_engine.h"

namespace {

constexpr int flush_every = 256;

// An engine that lends its state to the plain-API side of each pair.
class BenchEngine : public ScriptEngine {
public:
    lua_State* state() const { return lua_state; }
};

const char* const functions =
    "function add(a, b) return a + b end\n"
    "function shout(s) return s .. '!' end\n";
const char* const small_chunk = "local t = {} for i = 1, 4 do t[i] = i * 2 end";

class Flusher {
public:
    void tick() {
        if (++count_ % flush_every == 0) flush_pending(mark_);
    }
    ~Flusher() { flush_pending(mark_); }

private:
    Int mark_ = pending_mark();
    int count_ = 0;
};

struct Fixture {
    Fixture() : engine(new BenchEngine()) {
        engine->load_script(string_from_cstring(functions));
        engine->run_script();
    }
    ~Fixture() { engine->stop(); }
    Ref<BenchEngine> engine;
};

std::string small_file() {
    static const std::string path = [] {
        std::string p = "/tmp/script_bench_small.lua";
        std::ofstream(p) << small_chunk << "\n";
        return p;
    }();
    return path;
}

void engine_load_and_run(benchmark::State& state) {
    Fixture f;
    Flusher flusher;
    Ref<String> chunk = string_from_cstring(small_chunk);  // counted: outlives the flushes
    for (auto _ : state) {
        f.engine->load_script(chunk);
        f.engine->run_script();
        flusher.tick();
    }
}

void plain_load_and_run(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.engine->state();
    const size_t size = std::char_traits<char>::length(small_chunk);
    for (auto _ : state) {
        luaL_loadbuffer(L, small_chunk, size, small_chunk);
        lua_pcall(L, 0, 0, 0);
    }
}

void engine_run_file(benchmark::State& state) {
    Fixture f;
    Flusher flusher;
    Ref<String> path = string_from_cstring(small_file().c_str());
    for (auto _ : state) {
        f.engine->run_file(path);
        flusher.tick();
    }
}

void plain_run_file(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.engine->state();
    const std::string path = small_file();
    for (auto _ : state) {
        luaL_loadfile(L, path.c_str());
        lua_pcall(L, 0, LUA_MULTRET, 0);
    }
}

void engine_call_numbers(benchmark::State& state) {
    Fixture f;
    Flusher flusher;
    String* name = "add"_s;
    double total = 0;
    for (auto _ : state) {
        f.engine->clear_arguments();
        f.engine->add_number_argument(2);
        f.engine->add_number_argument(3);
        f.engine->call_function(name, 1);
        total += f.engine->get_number_result();
        flusher.tick();
    }
    benchmark::DoNotOptimize(total);
}

void plain_call_numbers(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.engine->state();
    double total = 0;
    for (auto _ : state) {
        lua_getglobal(L, "add");
        lua_pushnumber(L, 2);
        lua_pushnumber(L, 3);
        lua_pcall(L, 2, 1, 0);
        total += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(total);
}

// call_function alone, its two arguments added once: what the call path costs
// without the per-call argument objects.
void engine_call_only(benchmark::State& state) {
    Fixture f;
    Flusher flusher;
    String* name = "add"_s;
    f.engine->add_number_argument(2);
    f.engine->add_number_argument(3);
    double total = 0;
    for (auto _ : state) {
        f.engine->call_function(name, 1);
        total += f.engine->get_number_result();
        flusher.tick();
    }
    benchmark::DoNotOptimize(total);
}

// The runtime's share of a call: the two argument records, made, listed and
// flushed. (The 8-bit copy of the name is made on the stack, not here.)
void runtime_call_objects(benchmark::State& state) {
    Fixture f;
    Flusher flusher;
    for (auto _ : state) {
        f.engine->clear_arguments();
        f.engine->add_number_argument(2);
        f.engine->add_number_argument(3);
        flusher.tick();
    }
}

void engine_call_string(benchmark::State& state) {
    Fixture f;
    Flusher flusher;
    String* name = "shout"_s;
    String* word = "hello"_s;
    for (auto _ : state) {
        f.engine->clear_arguments();
        f.engine->add_string_argument(word);
        f.engine->call_function(name, 1);
        benchmark::DoNotOptimize(f.engine->get_string_result());
        flusher.tick();
    }
}

void plain_call_string(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.engine->state();
    std::string result;
    for (auto _ : state) {
        lua_getglobal(L, "shout");
        lua_pushstring(L, "hello");
        lua_pcall(L, 1, 1, 0);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        result.assign(text, length);  // a host copies the text before popping it
        lua_pop(L, 1);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(engine_load_and_run);
BENCHMARK(plain_load_and_run);
BENCHMARK(engine_run_file);
BENCHMARK(plain_run_file);
BENCHMARK(engine_call_numbers);
BENCHMARK(plain_call_numbers);
BENCHMARK(engine_call_only);
BENCHMARK(runtime_call_objects);
BENCHMARK(engine_call_string);
BENCHMARK(plain_call_string);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median when repetitions are asked for, else the single run.
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / plain C API (target: at most 1.5 for the call round trips)\n");
    const struct {
        const char* label;
        const char* engine;
        const char* plain;
    } pairs[] = {
        {"load_and_run", "engine_load_and_run", "plain_load_and_run"},
        {"run_file", "engine_run_file", "plain_run_file"},
        {"call_numbers", "engine_call_numbers", "plain_call_numbers"},
        {"call_string", "engine_call_string", "plain_call_string"},
        {"call_only", "engine_call_only", "plain_call_numbers"},
        {"call_objects", "runtime_call_objects", "plain_call_numbers"},
    };
    for (const auto& pair : pairs) {
        const auto engine = reporter.times.find(pair.engine);
        const auto plain = reporter.times.find(pair.plain);
        if (engine == reporter.times.end() || plain == reporter.times.end()) continue;
        std::printf("  %-14s %.2f\n", pair.label, engine->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
