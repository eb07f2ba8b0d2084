// SPDX-License-Identifier: MIT
// Any command line: the input split into arguments at NUL bytes. The parser
// answers with options to run or an exit status, and nothing else escapes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Help, version and error texts are written and dropped.
class Discard : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::string argument;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += char(data[i]);
        }
    }
    if (size > 0) arguments.push_back(argument);

    Discard discard;
    std::ostream out(&discard);
    const glyph::ParsedCommandLine parsed = glyph::parseCommandLine(arguments, out, out);
    // Options to run with are options the program can use.
    if (parsed.run) {
        const glyph::Options& o = parsed.options;
        if (parsed.exitCode != 0) std::abort();
        if (o.untilTick && !o.headless) std::abort();
        if (o.skill && (*o.skill < 1 || *o.skill > 3)) std::abort();
        if (o.window.scale < 1 || o.window.scale > 16) std::abort();
        if (o.window.volume < 0 || o.window.volume > 100) std::abort();
    } else if (parsed.exitCode != 0 && parsed.exitCode != 2) {
        std::abort();
    }
    return 0;
}
