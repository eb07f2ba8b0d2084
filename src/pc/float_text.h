// SPDX-License-Identifier: MIT
// Single-precision numbers to and from decimal text, the same on every
// standard library: the shortest text that reads back to the same value, and
// a correctly rounded read. Where the library lacks the floating-point forms
// of std::to_chars and std::from_chars (the one that comes with emscripten),
// they are made from the C library's printf and strtof.
#pragma once

#include <cstddef>

namespace glyph {

// Room enough for any single-precision value in its shortest form.
constexpr std::size_t floatTextRoom = 24;

// Writes the shortest decimal text of `value` that reads back to it, in the
// plain form or the exponent form, whichever is shorter (the plain one when
// they tie), as std::to_chars(first, last, value) does. Returns the end.
char* writeShortestFloat(char* at, float value);

// Reads a decimal number (digits, an optional point and exponent; no sign, no
// blanks) from [first, last) into `value`. False when it is malformed or
// beyond the range of single precision.
bool readFloat(const char* first, const char* last, float& value);

// The forms built on printf and strtof, used where the library has no
// floating-point charconv; always built, so that tests hold them to it.
namespace printf_forms {
char* writeShortestFloat(char* at, float value);
bool readFloat(const char* first, const char* last, float& value);
} // namespace printf_forms

} // namespace glyph
