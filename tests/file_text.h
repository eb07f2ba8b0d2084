// SPDX-License-Identifier: MIT
// A file's whole contents as text, for the tests that look into what the
// program wrote.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace glyph::test {

// Empty text when the file cannot be read.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace glyph::test
