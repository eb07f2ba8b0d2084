// SPDX-License-Identifier: MIT
// make_shapes <srcdir> <outdir>: turns the six pictures drawn as text art in
// <srcdir> into the shape files GSHP1.BAS ... GSHP6.BAS the game loads.
//
// Text art: one character per pixel, one symbol per colour index:
//   '.' 0 (background; left alone by an exclusive-or put)
//   '+' 1   '*' 2   '@' 3
// Lines starting with '#' are comments. Every row must have the same length.
// A picture whose bytes (4-byte size header plus rows) do not fit in the
// game's store for it is refused, and so is anything else malformed.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/video/shape_image.h"

namespace {

struct Picture {
    const char* source;
    const char* output;
    std::size_t room; // bytes of the game's store for it
};

constexpr Picture pictures[] = {
    {"ghost.txt", "GSHP1.BAS", 362}, {"cobra.txt", "GSHP2.BAS", 362},
    {"side.txt", "GSHP3.BAS", 2526}, {"carpet.txt", "GSHP4.BAS", 324},
    {"urn.txt", "GSHP5.BAS", 324},   {"scorpion.txt", "GSHP6.BAS", 162},
};

int colourOf(char symbol) {
    switch (symbol) {
    case '.':
        return 0;
    case '+':
        return 1;
    case '*':
        return 2;
    case '@':
        return 3;
    default:
        return -1;
    }
}

struct Art {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

bool fail(const std::filesystem::path& file, int line, const std::string& message) {
    if (line > 0)
        std::fprintf(stderr, "make_shapes: %s:%d: %s\n", file.string().c_str(), line,
                     message.c_str());
    else
        std::fprintf(stderr, "make_shapes: %s: %s\n", file.string().c_str(), message.c_str());
    return false;
}

bool readArt(const std::filesystem::path& file, Art& art) {
    std::ifstream in(file);
    if (!in) return fail(file, 0, "cannot open");
    std::string text;
    int lineNumber = 0;
    int blankLine = 0; // first empty line seen after the picture began
    while (std::getline(in, text)) {
        ++lineNumber;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!text.empty() && text.front() == '#') continue;
        if (text.empty()) {
            if (art.height > 0 && blankLine == 0) blankLine = lineNumber;
            continue;
        }
        if (blankLine != 0) return fail(file, blankLine, "empty row inside the picture");
        if (art.height == 0) art.width = int(text.size());
        if (int(text.size()) != art.width)
            return fail(file, lineNumber,
                        "ragged row: " + std::to_string(text.size()) +
                            " pixels, the first row has " + std::to_string(art.width));
        for (std::size_t x = 0; x < text.size(); ++x) {
            const int colour = colourOf(text[x]);
            if (colour < 0)
                return fail(file, lineNumber,
                            "unknown symbol '" + std::string(1, text[x]) + "' in column " +
                                std::to_string(x + 1) + " (use . + * @)");
            art.pixels.push_back(std::uint8_t(colour));
        }
        ++art.height;
    }
    if (art.height == 0) return fail(file, 0, "no picture rows");
    return true;
}

bool makeOne(const std::filesystem::path& srcDir, const std::filesystem::path& outDir,
             const Picture& picture) {
    const std::filesystem::path source = srcDir / picture.source;
    const std::filesystem::path target = outDir / picture.output;
    // A refused picture leaves no file behind from an earlier run.
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    Art art;
    if (!readArt(source, art)) return false;
    const std::size_t rowBytes = (std::size_t(2 * art.width) + 7) / 8;
    const std::size_t bytes = 4 + rowBytes * std::size_t(art.height);
    if (bytes > picture.room)
        return fail(source, 0,
                    std::to_string(art.width) + " x " + std::to_string(art.height) + " needs " +
                        std::to_string(bytes) + " bytes, its store holds " +
                        std::to_string(picture.room));
    const std::vector<std::uint8_t> file = glyph::makeShapeFile(art.width, art.height, art.pixels);
    if (file.empty()) return fail(source, 0, "cannot be stored as a shape image");

    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out) return fail(target, 0, "cannot write");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_shapes <srcdir> <outdir>\n");
        return 2;
    }
    bool ok = true;
    for (const Picture& picture : pictures) ok = makeOne(argv[1], argv[2], picture) && ok;
    return ok ? 0 : 1;
}
