// SPDX-License-Identifier: MIT
// A scratch folder of each test's own, and the program itself run in one as
// a player starts it, for the tests that go through the whole program.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_text.h"

namespace glyph::test {

// An empty folder named for the running test, under the test output: a test
// run again starts from nothing, and tests run side by side never share one.
inline std::filesystem::path scratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir = std::filesystem::path(GLYPH_TEST_OUTPUT) / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct ProgramRun {
    int status = -1;     // the exit status (the shell gives 128 + N for signal N)
    std::string printed; // its standard output and error, as printed.txt keeps them
};

// Runs the program with `arguments` (shell words) in `dir`, its current folder,
// where relative names in the arguments and an old SCORE.DAT are looked for.
// `prefix` goes before it in the shell: variables, `timeout 60`, `ulimit -f 1;`.
// A player's own folders (home, settings, data, the caches of the libraries
// it loads) are `dir`/home unless the prefix names others: a test never
// writes into the home of whoever runs it.
#ifdef _WIN32
// Under cmd.exe: the shell words' single quotes become double ones; a prefix
// is the POSIX shell's alone, and such a test is skipped (GLYPH_POSIX_ONLY).
inline ProgramRun runProgram(const std::filesystem::path& dir, const std::string& arguments,
                             const std::string& prefix = "") {
    ProgramRun run;
    if (!prefix.empty()) {
        ADD_FAILURE() << "a POSIX shell's prefix: " << prefix;
        return run;
    }
    std::string words = arguments;
    std::replace(words.begin(), words.end(), '\'', '"');
    const std::filesystem::path program = std::filesystem::absolute(GLYPH_PROGRAM).make_preferred();
    const std::filesystem::path folder = std::filesystem::absolute(dir).make_preferred();
    // cmd /c takes away the outer quotes.
    const std::string command = "\"cd /d \"" + folder.string() + "\" && \"" + program.string() +
                                "\" " + words + " > printed.txt 2>&1\"";
    run.status = std::system(command.c_str());
    run.printed = readText(dir / "printed.txt");
    return run;
}
#else
inline ProgramRun runProgram(const std::filesystem::path& dir, const std::string& arguments,
                             const std::string& prefix = "") {
    const std::string home = (std::filesystem::absolute(dir) / "home").string();
    const std::string command = "cd '" + dir.string() + "' && export HOME='" + home +
                                "' XDG_CONFIG_HOME='" + home + "/.config' XDG_CACHE_HOME='" + home +
                                "/.cache' XDG_DATA_HOME='" + home + "/.local/share' && { " +
                                prefix + " '" + GLYPH_PROGRAM + "' " + arguments +
                                " > printed.txt 2>&1; }";
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.printed = readText(dir / "printed.txt");
    return run;
}
#endif

} // namespace glyph::test
