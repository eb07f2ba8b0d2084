// SPDX-License-Identifier: MIT
// The printf-based forms of the float texts, which the browser build uses,
// held to std::to_chars and std::from_chars, which the native build uses.
#include "pc/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace glyph {
namespace {

std::string charconvText(float value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string printfText(float value) {
    char buffer[64];
    return std::string(buffer, printf_forms::writeShortestFloat(buffer, value));
}

TEST(FloatText, ShortestTextAsCharconvWritesIt) {
    // Whole numbers beyond the digits (exact in the plain form), the plain and
    // exponent forms' tie and turn, the extremes.
    for (const float value :
         {0.0f, -0.0f, 1.0f, 0.5f, 0.1f, 100.0f, 1e6f, 1e7f, 12345678.0f, 16777216.0f, 240823472.0f,
          1e-4f, 0.001f, 123456.7f, -1.5e-7f, 3.4028235e38f, 1e-45f, 1.17549435e-38f})
        EXPECT_EQ(printfText(value), charconvText(value)) << charconvText(value);
    std::mt19937 random(15);
    for (int i = 0; i < 200000; ++i) {
        const float value = std::bit_cast<float>(std::uint32_t(random()));
        if (value != value) continue; // NaN
        ASSERT_EQ(printfText(value), charconvText(value));
    }
}

TEST(FloatText, ReadAsCharconvReadsIt) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case c : {Case{"100", true},
                         {"1.5", true},
                         {".5", true},
                         {"5.", true},
                         {"1e+07", true},
                         {"1e-40", true},
                         {"1e-50", false},
                         {"1e39", false},
                         {"", false},
                         {"x", false},
                         {"12x", false}}) {
        const std::string text = c.text;
        float fromCharconv = -1, fromPrintf = -1;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), fromCharconv);
        const bool charconvOk = error == std::errc{} && end == text.data() + text.size();
        const bool printfOk =
            printf_forms::readFloat(text.data(), text.data() + text.size(), fromPrintf);
        EXPECT_EQ(printfOk, c.ok) << text;
        EXPECT_EQ(charconvOk, c.ok) << text;
        if (c.ok) {
            EXPECT_EQ(fromPrintf, fromCharconv) << text;
        }
    }
}

} // namespace
} // namespace glyph
