// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>

#include "pc/trace.h"

namespace glyph {
namespace {

TEST(TraceTest, NumbersPrintInTheirShortestSinglePrecisionForm) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.1f and 1.1f are the telling cases: widened to double, 0.1f would need 0.10000000149011612
    // to read back the same.
    const Case cases[] = {{6.5f, "6.5"},   {0.25f, "0.25"}, {7.75f, "7.75"}, {100, "100"},
                          {-0.5f, "-0.5"}, {0.1f, "0.1"},   {1.1f, "1.1"},   {0, "0"}};
    for (const Case& c : cases) EXPECT_EQ(formatFloat(c.value), c.text) << c.value;
}

// Whole numbers and quarters take a short way; it must agree with the general
// shortest form everywhere around and beyond where it applies.
TEST(TraceTest, TheShortWayForQuartersAgreesWithTheGeneralForm) {
    // to_chars writes no terminating zero, so the string ends at the pointer it returns.
    const auto general = [](float value) {
        char buffer[32];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    // Steps of a quarter from -10250 to 10250, each exact in a float; ASSERT stops at the first
    // mismatch instead of reporting thousands.
    for (int q = -41000; q <= 41000; ++q) {
        const float value = float(q) / 4;
        ASSERT_EQ(formatFloat(value), general(value)) << value;
    }
    // Negative zero must keep its sign, which a conversion to an integer would lose; 0.125 lies
    // between quarters.
    for (const float value : {-0.0f, 1e7f, 123456.f, 1e-3f, 0.125f, 16777216.f})
        EXPECT_EQ(formatFloat(value), general(value)) << value;
}

TEST(TraceTest, EventsAreOneJsonObjectPerLine) {
    std::ostringstream out;
    Trace trace(out);
    trace.event("pass", 12, {{"n", std::int64_t(3)}, {"player", Trace::Pair{6.5f, 1.5f}}});
    // The quotes and the backslash inside the name must each gain a backslash.
    trace.event("highscore", 40, {{"name", std::string_view("A \"B\"\\")}});
    EXPECT_EQ(out.str(), "{\"ev\":\"pass\",\"t\":12,\"n\":3,\"player\":[6.5,1.5]}\n"
                         "{\"ev\":\"highscore\",\"t\":40,\"name\":\"A \\\"B\\\"\\\\\"}\n");
}

// A line's room grows with what it holds: a long name of bytes that are
// escaped six times as long, after short lines and before them again.
TEST(TraceTest, LongLinesAreWrittenWhole) {
    std::ostringstream out;
    Trace trace(out);
    trace.event("tone", 1, {{"f", std::int64_t(40)}});
    const std::string name(3000, '\x01');
    trace.event("highscore", 2, {{"name", std::string_view(name)}, {"score", 100.0f}});
    trace.event("tone", 3, {{"f", std::int64_t(60)}});
    std::string escaped;
    for (std::size_t i = 0; i < name.size(); ++i) escaped += "\\u0001";
    EXPECT_EQ(out.str(), "{\"ev\":\"tone\",\"t\":1,\"f\":40}\n"
                         "{\"ev\":\"highscore\",\"t\":2,\"name\":\"" +
                             escaped +
                             "\",\"score\":100}\n"
                             "{\"ev\":\"tone\",\"t\":3,\"f\":60}\n");
}

} // namespace
} // namespace glyph
