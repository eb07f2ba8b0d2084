// SPDX-License-Identifier: MIT
// Trace lines as a long headless game writes them: a pass and a tone, into a
// stream that takes the bytes and keeps none.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "pc/trace.h"

namespace glyph {
namespace {

// Both overrides report success and store nothing. No put area is ever set, so a character put
// singly goes through overflow each time.
class Discard : public std::streambuf {
  protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    // A returned eof would mean failure and make the stream set badbit, after which later output
    // is skipped; not_eof gives another value even when c is eof.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void tracePassLine(benchmark::State& state) {
    Discard sink;
    std::ostream out(&sink);
    Trace trace(out);
    std::int64_t n = 0;
    for (auto _ : state) {
        // Times step by 6 (n = 2 gives 12), so the numbers gain digits as the run goes on.
        trace.event("pass", std::uint64_t(6 * n),
                    {{"n", n},
                     {"level", 3.0f},
                     {"score", 12340.0f},
                     {"lives", 3.0f},
                     {"filled", 11.0f},
                     {"player", Trace::Pair{4.5f, 3.5f}},
                     {"ghost", Trace::Pair{2.25f, 5.0f}},
                     {"cobra", Trace::Pair{6.0f, 6.0f}},
                     {"urnTimer", std::int64_t(87)},
                     {"urnPresent", 0.0f},
                     {"urnDone", std::int64_t(1)},
                     {"scorpionOn", std::int64_t(0)}});
        ++n;
    }
}
BENCHMARK(tracePassLine);

void traceToneLine(benchmark::State& state) {
    Discard sink;
    std::ostream out(&sink);
    Trace trace(out);
    std::uint64_t t = 0;
    // Only the time changes between lines here, with two fields against the pass line's twelve.
    for (auto _ : state)
        trace.event("tone", t++, {{"f", std::int64_t(440)}, {"units", std::int64_t(3)}});
}
BENCHMARK(traceToneLine);

} // namespace
} // namespace glyph
