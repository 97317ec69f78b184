// Loading and running script texts and files.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "script_test_support.h"

namespace {

using Loading = ScriptTest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A load compiles and puts the chunk above the seven values the libraries left, hence 8; the still
// missing count shows that it did not run. run_script takes the chunk off again, while the loaded
// text stays.
TEST_F(Loading, LoadLeavesTheChunkAndRunRunsItOnce) {
    EXPECT_EQ(engine->load_script("count = (count or 0) + 1"_s), 1);
    EXPECT_EQ(engine->global_text("count"), "nil");
    EXPECT_EQ(engine->stack_size(), 8);
    EXPECT_EQ(engine->run_script(), 1);
    EXPECT_EQ(engine->global_text("count"), "1");
    EXPECT_EQ(engine->stack_size(), 7);
    EXPECT_EQ(bytes_of(engine->loaded_text()), "count = (count or 0) + 1");
}

// run_script calls whatever lies on top. With the chunk used up that is the math table, a
// library's leftover; the failed call then empties the stack, so the third run finds nil. The
// loaded text is still there, so these runs get past the "No script text" refusal.
TEST_F(Loading, RunningAgainMeetsTheMathTableThenAnEmptyStack) {
    engine->load_script("count = (count or 0) + 1"_s);
    EXPECT_EQ(engine->run_script(), 1);
    EXPECT_EQ(engine->run_script(), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "attempt to call a table value");
    EXPECT_EQ(engine->get_error_code(), 1);
    EXPECT_EQ(engine->stack_size(), 0);

    EXPECT_EQ(engine->run_script(), 0);  // nothing left to call
    EXPECT_EQ(bytes_of(engine->get_error_message()), "attempt to call a nil value");
    EXPECT_EQ(engine->get_error_code(), 1);
    EXPECT_EQ(engine->stack_size(), 0);
    EXPECT_EQ(engine->global_text("count"), "1");
    EXPECT_EQ(bytes_of(engine->loaded_text()), "count = (count or 0) + 1");
}

// Chunks pile up on the stack, so B, loaded last, runs first and the text becomes "BA".
// loaded_text belongs to the latest load and does not follow which chunk runs.
TEST_F(Loading, TwoLoadsRunNewestFirst) {
    engine->load_script("order = (order or '') .. 'A'"_s);
    engine->load_script("order = (order or '') .. 'B'"_s);
    EXPECT_EQ(engine->run_script(), 1);
    EXPECT_EQ(engine->run_script(), 1);
    EXPECT_EQ(engine->global_text("order"), "BA");
    EXPECT_EQ(bytes_of(engine->loaded_text()), "order = (order or '') .. 'B'");
}

// run_script refuses for want of text although a compiled empty chunk lies on the stack. The code
// is 0 because the refusal is the engine's own and not a Lua status.
TEST_F(Loading, EmptyTextLoadsButLeavesNothingToRun) {
    EXPECT_EQ(engine->load_script(EmptyString), 1);
    EXPECT_EQ(engine->loaded_text()->length(), 0);
    EXPECT_EQ(engine->run_script(), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "ScriptEngine: No script text to execute");
    EXPECT_EQ(engine->get_error_code(), 0);
    EXPECT_EQ(engine->stack_size(), 8);  // the empty chunk stays
}

// The refusal to run goes by the text's length, not by whether there are statements in it.
TEST_F(Loading, WhiteSpaceAndCommentsLoadAndRun) {
    EXPECT_EQ(engine->load_script(text_of("  \n-- nothing here\n\t--[[ or here ]]\n")), 1);
    EXPECT_EQ(engine->run_script(), 1);
}

TEST_F(Loading, CodeUnitsReachLuaAsTheirLowByte) {
    EXPECT_EQ(engine->load_script(String::make(u"text = 'A\u0142'")), 1);
    EXPECT_EQ(engine->run_script(), 1);
    EXPECT_EQ(engine->global_text("text"), "AB");
}

struct SyntaxCase {
    const char* name;
    std::string text;
    std::string message;
};
// 70 characters, long enough to overrun the name limits. The cases below compute with that length,
// as in 140 - 72 for two copies.
const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123456789";
// A syntax error shows up to 63 characters of the first line: "x = = 1 -- " takes 11, so 52 digits
// follow before the dots. A text that starts with @ or = is named by what follows that sign, cut
// at the front (last 72 kept) or at the end (first 79 kept).
const SyntaxCase syntax_cases[] = {
    {"short text", "x = = 1", "[string \"x = = 1\"]:1: unexpected symbol near '='"},
    {"first line longer than 63", "x = = 1 -- " + digits,
     "[string \"x = = 1 -- " + digits.substr(0, 52) + "...\"]:1: unexpected symbol near '='"},
    {"first line of two", "y = 1\nx = = 1", "[string \"y = 1...\"]:2: unexpected symbol near '='"},
    {"name after =", "=shown x", "shown x:1: unexpected symbol near '='"},
    {"name after @", "@file.lua x", "file.lua x:1: unexpected symbol near '@'"},
    {"long name after @ keeps its last 72", "@" + digits + digits,
     "..." + (digits + digits).substr(140 - 72) + ":1: unexpected symbol near '@'"},
    {"long name after = keeps its first 79", "=" + digits + digits, (digits + digits).substr(0, 79) + ":1: unexpected symbol near '='"},
    // Lua 5.1 also ends the first line at a carriage return.
    {"first line ended by a carriage return", "x = = 1\r\ny = 2", "[string \"x = = 1...\"]:1: unexpected symbol near '='"},
};

TEST_F(Loading, SyntaxErrorsNameTheChunkByItsShortForm) {
    for (const auto& c : syntax_cases) {
        SCOPED_TRACE(c.name);
        engine->load_script("earlier = 1"_s);
        EXPECT_EQ(engine->load_script(text_of(c.text)), 0);
        EXPECT_EQ(bytes_of(engine->get_error_message()), c.message);
        EXPECT_EQ(engine->get_error_code(), 3);
        // A failed load also clears the loaded text, and that is why the next run_script reports
        // missing text and not a call error.
        EXPECT_EQ(engine->loaded_text()->length(), 0);
        EXPECT_EQ(engine->stack_size(), 0);  // the earlier chunk is gone too
        EXPECT_EQ(engine->run_script(), 0);
        EXPECT_EQ(bytes_of(engine->get_error_message()), "ScriptEngine: No script text to execute");
        // The failure emptied the stack, the libraries' values included, so the engine is started
        // again for the next case.
        engine->start();
    }
}

struct RunTimeCase {
    const char* name;
    std::string text;
    std::string message;
};
// Run-time positions have a shorter limit of 43: "error('boom') -- " takes 17, leaving 26 digits.
// A number as error value is turned into text, while a table gives an empty message.
const RunTimeCase run_time_cases[] = {
    {"position within 43", "error('boom') -- " + digits,
     "[string \"error('boom') -- " + digits.substr(0, 26) + "...\"]:1: boom"},
    {"second line", "local a = 1\nerror('late')", "[string \"local a = 1...\"]:2: late"},
    {"from a function defined in the chunk", "local function f()\n  local t = nil\n  return t.x\nend\nf()",
     "[string \"local function f()...\"]:3: attempt to index local 't' (a nil value)"},
    {"number as error value", "error(0.1, 0)", "0.1"},
    {"table as error value", "error({})", ""},
};

TEST_F(Loading, RunTimeErrorsAreReportedWithTheirPosition) {
    for (const auto& c : run_time_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(engine->load_script(text_of(c.text)), 1);
        EXPECT_EQ(engine->run_script(), 0);
        EXPECT_EQ(bytes_of(engine->get_error_message()), c.message);
        EXPECT_EQ(engine->get_error_code(), 1);
        EXPECT_EQ(engine->stack_size(), 0);
        // Unlike a failed load, a failed run keeps the loaded text.
        EXPECT_EQ(bytes_of(engine->loaded_text()), c.text);
        engine->start();
    }
}

// The code is 1, the run-time status, and not the 3 that a syntax error gives.
TEST_F(Loading, PrecompiledTextIsRefused) {
    EXPECT_EQ(engine->load_script(text_of("\x1bLua\x51\x00 anything")), 0);
    EXPECT_EQ(bytes_of(engine->get_error_message()), "binary string: precompiled chunks are refused");
    EXPECT_EQ(engine->get_error_code(), 1);
    EXPECT_EQ(engine->stack_size(), 0);
}

// run_file

TEST_F(Loading, FileRunsAndKeepsItsResults) {
    const std::string path = scratch_file("results.lua", "ran_file = true\nreturn 'first', function() called = 1 end");
    // Loaded first so that the loaded text is not empty; with an empty one run_script refuses and
    // would not call the file's result.
    engine->load_script("loaded = 1"_s);
    EXPECT_EQ(engine->run_file(text_of(path)), 1);
    EXPECT_EQ(engine->global_text("ran_file"), "true");
    ASSERT_EQ(engine->stack_size(), 10);  // libraries, the loaded chunk, two results
    EXPECT_EQ(engine->type_at(-2), "string");
    EXPECT_EQ(engine->run_script(), 1);  // calls the last result, not the chunk
    EXPECT_EQ(engine->global_text("called"), "1");
    EXPECT_EQ(engine->global_text("loaded"), "nil");
}

TEST_F(Loading, EmptyFileRuns) {
    EXPECT_EQ(engine->run_file(text_of(scratch_file("empty.lua", ""))), 1);
    EXPECT_EQ(engine->stack_size(), 7);
}

TEST_F(Loading, FileStartingWithAHashLineSkipsItAndKeepsLineNumbers) {
    const std::string path = scratch_file("script", "#!/usr/bin/lua\nerror('line two')");
    CaptureStderr();
    EXPECT_EQ(engine->run_file(text_of(path)), 0);
    EXPECT_EQ(GetCapturedStderr(), path + ":2: line two\n");
}

struct FileFailure {
    const char* name;
    std::string path;
    Int code;
    std::string reported;  // what goes to standard error or _ALERT
};

// The missing file must stay first, because other tests take front() and expect code 2. Paths
// appear whole in the expected positions, so the scratch folder must be short: run-time messages
// keep just the last 52 characters of a longer path.
std::vector<FileFailure> file_failures() {
    const std::string folder = scratch_folder();
    const std::string syntax = scratch_file("syntax.lua", "x = 1\ny = = 2\n");
    const std::string run_time = scratch_file("run.lua", "local a = 1\nerror('boom')\n");
    const std::string binary = scratch_file("binary.luac", "\x1bLua\x51");
    return {
        {"missing file", folder + "/missing.lua", 2, "cannot read " + folder + "/missing.lua: No such file or directory"},
        {"empty path", "", 2, "cannot read : No such file or directory"},
        {"folder", folder, 2, "cannot read " + folder + ": Is a directory"},
        {"syntax error", syntax, 3, syntax + ":2: unexpected symbol near '='"},
        {"run-time error", run_time, 1, run_time + ":2: boom"},
        {"precompiled file", binary, 1, binary + ": precompiled chunks are refused"},
    };
}

TEST_F(Loading, FailedFileWritesItsMessageToStandardError) {
    for (const auto& failure : file_failures()) {
        SCOPED_TRACE(failure.name);
        // The engine records the text that lay on top of the stack as its error message. A chunk
        // is not text, so that message stays empty and the real reason appears just in the report.
        engine->load_script("waiting = 1"_s);
        CaptureStderr();
        EXPECT_EQ(engine->run_file(text_of(failure.path)), 0);
        EXPECT_EQ(GetCapturedStderr(), failure.reported + "\n");
        EXPECT_EQ(engine->get_error_code(), failure.code);
        EXPECT_EQ(engine->get_error_message(), EmptyString);  // the waiting chunk lay on top
        EXPECT_EQ(engine->stack_size(), 0);
        engine->start();
    }
}

TEST_F(Loading, FailedFileHandsItsMessageToAlertInstead) {
    engine->run("function _ALERT(message) alerted = message end");
    const auto failure = file_failures().front();
    CaptureStderr();
    EXPECT_EQ(engine->run_file(text_of(failure.path)), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(engine->global_text("alerted"), failure.reported);
    EXPECT_EQ(engine->get_error_code(), 2);
}

// The code stays 2, the file's own failure, and is not replaced by the 1 of the error raised in
// _ALERT.
TEST_F(Loading, AlertThatFailsItselfFallsBackToStandardError) {
    engine->run("function _ALERT(message) error('alert broke') end");
    const auto failure = file_failures().front();
    CaptureStderr();
    EXPECT_EQ(engine->run_file(text_of(failure.path)), 0);
    EXPECT_EQ(GetCapturedStderr(), failure.reported + "\n");
    EXPECT_EQ(engine->get_error_code(), 2);
    EXPECT_EQ(engine->stack_size(), 0);
}

TEST_F(Loading, FailedFileRecordsTheTextThatLayOnTopBefore) {
    engine->run("function two() return 'left', 'taken' end");
    ASSERT_EQ(engine->call_function("two"_s, 2), 1);  // leaves 'left' on top
    CaptureStderr();
    EXPECT_EQ(engine->run_file(text_of(file_failures().front().path)), 0);
    GetCapturedStderr();
    EXPECT_EQ(bytes_of(engine->get_error_message()), "left");
}

TEST_F(Loading, LongPathIsShortenedFromTheFrontInPositions) {
    // Sixty letters and "/long.lua" exceed the 52 characters that a position keeps, whatever the
    // scratch folder is. The last 52 are the 9 of "/long.lua" and 43 of the d's.
    std::string folder = scratch_folder() + "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/long.lua";
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before run_file opens it.
    std::ofstream(path) << "error('deep')";
    engine->run("function _ALERT(message) alerted = message end");
    EXPECT_EQ(engine->run_file(text_of(path)), 0);
    EXPECT_EQ(engine->global_text("alerted"), "..." + path.substr(path.size() - 52) + ":1: deep");
}

// With the stack at Lua's limit for the host, nothing more can be pushed;
// every script operation refuses rather than write past the stack.
TEST_F(Loading, FullStackRefusesEveryScriptOperation) {
    engine->run("function many() local t = {} for i = 1, 7990 do t[i] = i end return unpack(t) end");
    engine->load_script("x = 1"_s);
    // The -1 asks for all results. One call leaves at most 7 + 1 + 7990 = 7998 values, still under
    // Lua's limit of 8000, so a second call is needed.
    ASSERT_EQ(engine->call_function("many"_s, -1), 1);
    ASSERT_EQ(engine->call_function("many"_s, -1), 1);
    const int height = engine->stack_size();
    ASSERT_GT(height, 8000);
    const struct {
        const char* name;
        Int (*call)(ScriptEngine&);
    } operations[] = {
        {"run_script", [](ScriptEngine& e) { return e.run_script(); }},
        {"call_function", [](ScriptEngine& e) { return e.call_function("many"_s, 0); }},
        {"run_file", [](ScriptEngine& e) { return e.run_file("whatever.lua"_s); }},
        {"load_script", [](ScriptEngine& e) { return e.load_script("x = 1"_s); }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(operation.call(*engine), 0);
        EXPECT_EQ(bytes_of(engine->get_error_message()), "ScriptEngine: Not enough stack space");
        EXPECT_EQ(engine->get_error_code(), 0);
        // The height must not change, so that each operation meets the same full stack. Failed
        // loads and runs empty the stack, but this refusal leaves it alone.
        EXPECT_EQ(engine->stack_size(), height);
    }
}

}  // namespace

// Scripts cannot reach Lua's bytecode loader either: the base library's
// loaders refuse what the engine's own refuse, and still load source.
TEST_F(Loading, ScriptLoadersRefusePrecompiledChunks) {
    // Created empty here and filled by the script below through string.dump, so the bytecode fits
    // the Lua in use and cannot be turned away for a foreign format.
    const std::string compiled = scratch_file("compiled.luac", "");
    const std::string source = scratch_file("source.lua", "return 7");
    // The paths are pasted between single quotes, so they must not contain a quote or a backslash.
    // f:close() writes the bytes out before the cases read them.
    engine->run("compiled_path = '" + compiled + "'; source_path = '" + source + "'\n"
                "local f = io.open(compiled_path, 'wb'); f:write(string.dump(function() return 7 end)); f:close()");
    const struct {
        const char* name;
        const char* chunk;    // sets `result`
        // Null stands for the message that begins with the compiled file's path, which is known
        // just at run time.
        const char* expected;
    } cases[] = {
        {"loadstring of bytecode", "local f, e = loadstring(string.dump(function() end)); result = e", "binary string: precompiled chunks are refused"},
        {"load of bytecode", "local s = string.dump(function() end)\n"
                             "local f, e = load(function() local p = s; s = nil; return p end, 'dumped'); result = e",
         "dumped: precompiled chunks are refused"},
        {"loadfile of bytecode", "local f, e = loadfile(compiled_path); result = e", nullptr},
        {"dofile of bytecode", "local ok, e = pcall(dofile, compiled_path); result = e", nullptr},
        {"loadstring of source", "result = loadstring('return 7')()", "7"},
        {"load of source in pieces", "local p = {'return ', '7'}\n"
                                     "result = load(function() return table.remove(p, 1) end)()", "7"},
        {"loadfile of source", "result = loadfile(source_path)()", "7"},
        {"dofile of source", "result = dofile(source_path)", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->run(c.chunk);
        const std::string expected = c.expected ? c.expected : compiled + ": precompiled chunks are refused";
        // Had a loader accepted the bytecode, e would be nil, or 7 for dofile, and not the
        // message.
        EXPECT_EQ(engine->global_text("result"), expected);
    }
}
