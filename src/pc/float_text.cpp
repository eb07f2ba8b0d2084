// SPDX-License-Identifier: MIT
#include "pc/float_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace glyph {

#if defined(__cpp_lib_to_chars)
#define GLYPH_CHARCONV_FLOATS 1
#endif

namespace printf_forms {

namespace {

// The fewest significant digits (1-9) that read back to `value`, as a digit
// string without a point and the decimal exponent of its first digit.
int shortestDigits(float value, char* digits, int& exponent) {
    char text[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision - 1, double(value));
        if (std::strtof(text, nullptr) != value && precision < 9) continue;
        int n = 0;
        const char* p = text;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits[n++] = *p;
        exponent = std::atoi(p + 1);
        while (n > 1 && digits[n - 1] == '0') --n;
        return n;
    }
    return 0; // not reached: nine digits always read back
}

} // namespace

char* writeShortestFloat(char* at, float value) {
    if (std::isnan(value)) {
        std::memcpy(at, "nan", 3);
        return at + 3;
    }
    if (std::signbit(value)) {
        *at++ = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        std::memcpy(at, "inf", 3);
        return at + 3;
    }
    if (value == 0) {
        *at = '0';
        return at + 1;
    }
    char digits[16];
    int exponent = 0;
    const int n = shortestDigits(value, digits, exponent);

    // The exponent form: d[.ddd]e+XX, at least two exponent digits.
    std::string scientific(1, digits[0]);
    if (n > 1) {
        scientific += '.';
        scientific.append(digits + 1, std::size_t(n - 1));
    }
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += exponentText;

    // The plain form of the same digits.
    std::string plain;
    if (exponent >= n - 1) {
        // A whole number: its exact value, as long as the digits and zeros.
        char whole[48];
        std::snprintf(whole, sizeof whole, "%.0f", double(value));
        plain = whole;
    } else if (exponent >= 0) {
        plain.assign(digits, std::size_t(exponent + 1));
        plain += '.';
        plain.append(digits + exponent + 1, std::size_t(n - exponent - 1));
    } else {
        plain = "0.";
        plain.append(std::size_t(-exponent - 1), '0');
        plain.append(digits, std::size_t(n));
    }
    const std::string& chosen = plain.size() <= scientific.size() ? plain : scientific;
    std::memcpy(at, chosen.data(), chosen.size());
    return at + chosen.size();
}

bool readFloat(const char* first, const char* last, float& value) {
    const std::string text(first, last);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    errno = 0;
    const float read = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    // Too large, or too small even for the smallest subnormal: out of range.
    if (errno == ERANGE && (std::isinf(read) || read == 0)) return false;
    value = read;
    return true;
}

} // namespace printf_forms

#if GLYPH_CHARCONV_FLOATS

char* writeShortestFloat(char* at, float value) {
    return std::to_chars(at, at + floatTextRoom, value).ptr;
}

bool readFloat(const char* first, const char* last, float& value) {
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc{} && end == last;
}

#else

char* writeShortestFloat(char* at, float value) {
    return printf_forms::writeShortestFloat(at, value);
}

bool readFloat(const char* first, const char* last, float& value) {
    return printf_forms::readFloat(first, last, value);
}

#endif

} // namespace glyph
